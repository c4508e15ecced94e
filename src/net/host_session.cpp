#include "net/host_session.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "boundary/boundary_error.h"
#include "boundary/dispatch.h"
#include "boundary/people.h"
#include "models/timestamp.h"
#include "net/computer_name.h"
#include "net/frame.h"
#include "net/paired_computers.h"
#include "net/protocol.h"

namespace vk::net::host {
namespace {

using namespace protocol;

constexpr const char* kAlreadyConnected = "This computer is already connected.";
constexpr const char* kNotAccepting =
    "This computer is not accepting new connections right now. Ask whoever hosts the budget to "
    "start pairing.";
constexpr const char* kPairingClosed =
    "That code did not match, and pairing has now closed. Ask whoever hosts the budget to start it "
    "again.";
constexpr const char* kTooMany = "Too many sign-in attempts. Please wait a moment and try again.";
constexpr const char* kTooManyPasswords =
    "Too many wrong passwords. Please wait a moment and try again.";
constexpr const char* kUnknownComputer =
    "This computer is not connected to that budget any more. It will need to be paired again.";
constexpr const char* kSignInFirst = "Please sign in first.";
constexpr const char* kAlreadySignedIn = "This connection is already signed in.";
constexpr const char* kSessionEnded =
    "That session has ended. Sign in again to hear about changes.";

Refused refused(std::string sentence) { return Refused{std::move(sentence), std::nullopt}; }

std::string mismatch_sentence(uint32_t left) {
  return "That code did not match. " + std::to_string(left) + " more " +
         (left == 1 ? "try" : "tries") + " before pairing closes.";
}

std::string too_large_sentence(uint64_t size, uint64_t limit) {
  return "That answer is too large to send to this computer (" + std::to_string(size) +
         " bytes, where at most " + std::to_string(limit) +
         " can be sent). Ask for less at a time, or open it on the computer hosting the budget.";
}

std::string now_text() { return models::Timestamp::now().to_stored_string(); }

// Sleeps until `until`, or until the socket is shut down (hosting stops,
// the watchdog or a newcomer's eviction cuts it) or its peer goes. Nothing
// is read: whatever the peer sends meanwhile waits in the socket.
void sleep_on(int fd, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLRDHUP, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r > 0 || (r < 0 && errno != EINTR)) return;
  }
}

}  // namespace

// The TLS stream of a connection, its writes in pieces of at most 256 KiB
// (a frame's header and first 64 KiB stay one write, as frame.h has them),
// each of which must be taken by the socket within send_stall, or the
// watchdog shuts the socket down and the write fails. The socket's own send
// time-out is set too, but a blocked send was seen to wait past it (the
// queue unchanged for over 45 s with a 30 s time-out).
class WatchedWrites final : public ByteStream {
 public:
  WatchedWrites(tls::TlsStream& stream, Watchdog* watchdog, uint64_t id, int fd,
                Clock::duration stall)
      : stream_(stream), watchdog_(watchdog), id_(id), fd_(fd), stall_(stall) {}
  size_t read_some(char* buffer, size_t size) override { return stream_.read_some(buffer, size); }
  size_t write_some(const char* data, size_t size) override {
    size = std::min<size_t>(size, 256 * 1024);
    if (!watchdog_) return stream_.write_some(data, size);
    watchdog_->arm(id_, fd_, Clock::now() + stall_);
    try {
      size = stream_.write_some(data, size);
    } catch (...) {
      watchdog_->disarm(id_);
      throw;
    }
    watchdog_->disarm(id_);
    return size;
  }
  void flush() override { stream_.flush(); }

 private:
  tls::TlsStream& stream_;
  Watchdog* watchdog_;
  uint64_t id_;
  int fd_;
  Clock::duration stall_;
};

// One connection's state and its handling of each message. Friend of
// HostState for the seats, tickets, throttles and counters. It is also where
// the signed-in person's operations run their password work.
class HostConnection final : public boundary::PasswordWork {
 public:
  HostConnection(std::shared_ptr<HostState> host, base::Fd fd, ConnectionHelpers helpers)
      : host_(std::move(host)), h_(*host_), fd_(std::move(fd)), helpers_(std::move(helpers)) {
    unsigned_until_ = helpers_.accepted + h_.options().quiet_limit;
  }

  void run(const tls::ServerConfig& config) {
    try {
      tls::TlsStream stream = tls::TlsStream::server(config, fd_.get());
      arm();
      stream.handshake();
      disarm();
      loop(stream);
    } catch (const std::exception&) {
      // A session that cannot be made, or any failure past the replies'
      // own refusals: the connection ends without a word.
    }
    finish();
  }

 private:
  // ---- the main loop ----

  void loop(tls::TlsStream& stream) {
    for (;;) {
      std::string text;
      try {
        arm();
        hold_back();
        stream.set_read_spin(signed_in() ? h_.options().request_spin
                                         : std::chrono::microseconds{0});
        // Waiting from here, and idle unless a request came in with what
        // was read before: one still in the socket places.h sees, one the
        // library read ahead (often the first, with the handshake's end)
        // it cannot. Before a pairing or a sign-in only: those stay last.
        if (counted_unsigned_ && !asked_ && !stream.has_buffered())
          h_.unsigned_.set_stage(helpers_.id, Places::Stage::Shaken);
        text = read_frame(stream);
        disarm();
      } catch (const FrameError&) {
        disarm();
        told_why(stream);
        return;
      } catch (const StreamError&) {
        disarm();
        told_why(stream);
        return;
      }
      // One being answered is not evicted for a newcomer: it may be a
      // sign-in on its way.
      Answering answering(*this);
      std::optional<ServerMessage> reply;
      std::optional<OutgoingText> written;  // an invoke's reply, as text
      Charge charge(h_.sending_);
      std::optional<uint64_t> watch_seat;
      try {
        ClientMessage message = decode_client(text);
        // A pairing or a sign-in under way is the last to give way to a
        // newcomer; a request before signing in is answered, and no more.
        if (counted_unsigned_ && (std::holds_alternative<Pair>(message) ||
                                  std::holds_alternative<Authenticate>(message))) {
          h_.unsigned_.set_stage(helpers_.id, Places::Stage::Heard);
          asked_ = true;
        }
        heard_ = true;
        if (auto* w = std::get_if<Watch>(&message)) {
          auto accepted = watch(*w);
          if (accepted)
            watch_seat = *accepted;
          else
            reply = refused(signed_in() ? kAlreadySignedIn : kSessionEnded);
        } else if (auto* p = std::get_if<Pair>(&message)) {
          reply = pair(*p);
        } else if (auto* a = std::get_if<Authenticate>(&message)) {
          reply = authenticate(*a);
        } else {
          written = invoke_text(std::get<Invoke>(message), charge);
          if (!written) return;  // hosting stops
        }
      } catch (const models::DecodeError& e) {
        reply = refused(std::string("That message could not be read: ") + e.what());
      }
      if (watch_seat) {
        watch_loop(stream, *watch_seat);
        return;
      }
      try {
        send(stream, written ? std::move(*written) : OutgoingText(encode(*reply)));
      } catch (const std::exception&) {
        return;
      }
    }
  }

  // Writes a reply, in pieces to a computer that reads them. One that is
  // too large for this connection is answered with a refusal the person can
  // read instead, and the connection goes on.
  void send(tls::TlsStream& tls, OutgoingText text) {
    WatchedWrites stream = watched(tls);
    const uint64_t limit = long_replies_ ? kMaxPieced : kMaxFrame;
    if (text.size() > limit)
      text = OutgoingText(encode(ServerMessage{Reply{boundary::Response::err(
          boundary::BoundaryError::invalid(too_large_sentence(text.size(), limit)))}}));
    const std::array<std::string_view, 3> parts = text.parts();
    if (long_replies_)
      write_pieced(stream, parts);
    else
      write_frame(stream, parts[0]);  // within a frame, so in one part
  }

  // ---- pair ----

  ServerMessage pair(const Pair& m) {
    if (signed_in()) return refused(kAlreadyConnected);
    std::optional<pairing::Attempt> attempt;
    std::string code;
    {
      base::MutexLock lock(h_.pairing_mu_);
      if (!h_.pairing_) return refused(kNotAccepting);
      pairing::PairingWindow window = std::move(*h_.pairing_);
      h_.pairing_.reset();
      code = window.code;
      attempt = pairing::attempt_pairing(std::move(window), m.proof,
                                         h_.identity().certificate_der(), h_.now());
      h_.pairing_ = std::move(attempt->keep);
    }
    switch (attempt->outcome) {
      case pairing::Outcome::Mismatch:
        return refused(mismatch_sentence(attempt->tries_left));
      case pairing::Outcome::Closed:
        return refused(kPairingClosed);
      case pairing::Outcome::Match:
        break;
    }
    try {
      auto [device, token] = h_.database().with_connection([&](database::Connection& c) {
        return pairing::register_device(c, m.label, m.replaces);
      });
      return Paired{std::move(token), pairing::host_proof(code, h_.identity().certificate_der())};
    } catch (const boundary::BoundaryError& e) {
      return refused(e.sentence());
    }
  }

  // ---- authenticate ----

  // The longest wait any throttle still asks of this sign-in: the login's,
  // this peer address's and, once the token is known, the computer's.
  std::optional<Clock::duration> wait_for(const std::string& login, const std::string* device_id,
                                          Clock::time_point now) {
    std::optional<Clock::duration> wait;
    auto longest = [&](std::optional<Clock::duration> w) {
      if (w) wait = wait ? std::max(*wait, *w) : *w;
    };
    longest(h_.throttle_.retry_after(login, now));
    longest(h_.peer_throttle_.retry_after(helpers_.peer, now));
    if (device_id) longest(h_.device_throttle_.retry_after(*device_id, now));
    return wait;
  }

  static ServerMessage too_many(Clock::duration wait) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return Refused{kTooMany, static_cast<uint64_t>(std::max<int64_t>(secs, 1))};
  }

  ServerMessage authenticate(const Authenticate& m) {
    auto now = h_.now();
    if (auto wait = wait_for(m.login, nullptr, now)) return refused_check(too_many(*wait));

    std::optional<pairing::Device> device;
    try {
      device = h_.database().with_connection(
          [&](database::Connection& c) { return pairing::device_for_token(c, m.device_token); });
    } catch (const boundary::BoundaryError& e) {
      return refused(e.sentence());
    }
    if (!device) {
      // Not the login's failure: anyone who can reach the port could
      // otherwise keep any person locked out with made-up tokens.
      h_.peer_throttle_.record_failure(helpers_.peer, now);
      return refused_check(refused(kUnknownComputer));
    }
    // A paired computer guessing under ever new logins would escape the
    // login's count; its own count stops it.
    if (auto wait = wait_for(m.login, &device->id, now)) return refused_check(too_many(*wait));

    std::optional<boundary::Actor> actor;
    {
      Gate::Pass pass(h_.password_checks_, device->id);
      // The checks ahead of this one may have locked the login or the
      // computer meanwhile; a locked one costs no check. Failures are
      // counted before the place is given up, so the next in line sees them.
      now = h_.now();
      if (auto wait = wait_for(m.login, &device->id, now)) return refused_check(too_many(*wait));
      try {
        actor = boundary::people::authenticate(h_.database(), m.login, m.password);
      } catch (const boundary::BoundaryError& e) {
        h_.throttle_.record_failure(m.login, now);
        h_.device_throttle_.record_failure(device->id, now);
        return refused_check(refused(e.sentence()));
      }
    }
    passed_check();
    h_.device_throttle_.record_success(device->id);
    h_.throttle_.record_success(m.login);
    try {
      h_.database().with_connection(
          [&](database::Connection& c) { pairing::touch_device(c, device->id); });
    } catch (const std::exception&) {
    }

    if (session_) {
      const auto ended = h_.remove_seat(*session_);
      if (ended.removed && !ended.other) h_.release_holds_of(session_->actor);
      session_.reset();
    }

    const uint64_t seat = h_.next_seat_.fetch_add(1);
    const std::string at = now_text();
    h_.seat_in(seat,
               HostState::SeatEntry{actor->id, device->id, *actor,
                                    Seat{actor->display_name, device->label, at, at}, fd_.get()});
    std::string ticket = pairing::generate_device_token();
    {
      base::MutexLock lock(h_.tickets_mu_);
      h_.tickets_[ticket] = seat;
    }
    set_signed_in(true);
    session_ = Session{actor->id, device->id, *actor, seat};
    login_ = m.login;
    checked_.reset();  // a new session reads its checks anew
    long_replies_ = m.long_replies;
    return Authenticated{actor->display_name, actor->is_owner, std::move(ticket), computer_name(),
                         m.long_replies};
  }

  // ---- invoke ----

  ServerMessage invoke(const Invoke& m) {
    if (!session_) return refused(kSignInFirst);
    // Both checks in one hold of the connection lock, computer first.
    bool admitted = false;
    bool cached = false;  // the last checks stand: nothing to copy anew
    std::optional<boundary::Actor> fresh;
    h_.database().with_connection([&](database::Connection& c) {
      // While nothing has been written to the store since the last checks
      // (by this connection or any other), they would read the same rows.
      std::optional<database::Connection::ChangeStamp> stamp;
      try {
        stamp = c.change_stamp();
      } catch (const std::exception&) {
      }
      if (stamp && checked_ && *checked_ == *stamp) {
        admitted = true;
        cached = true;
        return;
      }
      checked_.reset();
      try {
        admitted = pairing::device_is_active(c, session_->device_id);
      } catch (const std::exception&) {
        return;
      }
      if (!admitted) return;
      try {
        fresh = boundary::people::standing(c, session_->person_id);
      } catch (const std::exception&) {
      }
      if (fresh && stamp) checked_ = *stamp;
    });
    if (!admitted) return cut_off(kRevoked);
    if (!cached && !fresh) return cut_off(kRemoved);

    // While the checks stand, the seat and the session hold the person as
    // they last read it; only the time of activity is new.
    std::string at = now_text();
    {
      base::MutexLock lock(h_.seats_mu_);
      auto it = h_.seats_.find(session_->seat);
      if (it != h_.seats_.end()) {
        it->second.seat.last_active_at = std::move(at);
        it->second.active = ++h_.activity_;
        if (!cached) {
          it->second.seat.person = fresh->display_name;
          it->second.actor = *fresh;
        }
      }
    }
    if (!cached) session_->actor = std::move(*fresh);
    boundary::HandlerContext ctx{h_.database(), session_->actor, h_.shared()};
    ctx.passwords = this;
    return Reply{boundary::dispatch(h_.registry(), ctx, m.request)};
  }

  // The bytes a reply holds of one pool of the host's send budget, given
  // back when it has been written (or made) or its connection has failed.
  class Charge {
   public:
    explicit Charge(SendBudget& budget, SendBudget::Pool pool = SendBudget::Pool::Sending)
        : budget_(budget), pool_(pool) {}
    ~Charge() { budget_.give(key_, bytes_, pool_); }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;
    // Gives back what is held, then holds bytes under key.
    void hold(std::string key, uint64_t bytes) {
      budget_.give(key_, bytes_, pool_);
      key_ = std::move(key);
      bytes_ = bytes;
    }
    void give_back() { hold({}, 0); }
    bool held() const { return bytes_ > 0; }

   private:
    SendBudget& budget_;
    SendBudget::Pool pool_;
    std::string key_;
    uint64_t bytes_ = 0;
  };

  // The reply to an invoke as the text to write, its tree already gone. An
  // operation that has made large replies makes this one within the making
  // pool (the largest it has made), so that few are made at once. A large
  // reply then holds its own size of the sending pool (charge) until it is
  // written; when there is no room, a read lets its text go, waits its turn
  // and is made again, so replies waiting their turn hold no memory. A
  // small one is sent at once, whatever its operation has made before.
  // None: hosting stops meanwhile. Only large replies are noted, so the
  // operations noted are the registry's own.
  std::optional<OutgoingText> invoke_text(const Invoke& m, Charge& charge) {
    const uint64_t free_size = h_.options().unbudgeted_reply_bytes;
    if (!session_) return OutgoingText(encode(invoke(m)));  // "Please sign in first."
    const std::string& operation = m.request.command;
    std::string key = session_->device_id;
    Charge making(h_.sending_, SendBudget::Pool::Making);
    if (const uint64_t expect = h_.sending_.expected(operation); expect > free_size) {
      const uint64_t got = h_.sending_.take(key, expect, SendBudget::Pool::Making);
      if (got == 0) return std::nullopt;
      making.hold(key, got);
    }
    OutgoingText text = OutgoingText::of(invoke(m));
    if (text.size() <= free_size) return text;
    h_.sending_.note(operation, text.size());
    if (!session_) return text;  // cut off meanwhile: a refusal
    if (uint64_t got = h_.sending_.try_take(key, text.size())) {
      charge.hold(std::move(key), got);
      return text;
    }
    const uint64_t size = text.size();
    const auto* entry = h_.registry().find(operation);
    const bool reads = entry && entry->needed == boundary::Access::Read;
    if (reads) text = OutgoingText();
    making.give_back();
    const uint64_t got = h_.sending_.take(key, size);
    if (got == 0) return std::nullopt;
    charge.hold(std::move(key), got);
    if (reads) text = OutgoingText::of(invoke(m));
    return text;
  }

  // ---- the signed-in person's password work ----

  // A wrong current password counts as a failed sign-in of the login the
  // person signed in with and of this computer, and is refused as one is
  // while they are locked out: the check is as good a guess as a sign-in.
  bool check_current(const std::function<bool()>& verify) override {
    const std::string device = session_->device_id;
    auto refuse_locked = [&] {
      refused_check();
      return boundary::BoundaryError::invalid(kTooManyPasswords);
    };
    auto now = h_.now();
    if (wait_for(login_, &device, now)) throw refuse_locked();
    Gate::Pass pass(h_.password_checks_, device);
    now = h_.now();
    if (wait_for(login_, &device, now)) throw refuse_locked();
    if (verify()) {
      passed_check();
      h_.device_throttle_.record_success(device);
      h_.throttle_.record_success(login_);
      return true;
    }
    refused_check();
    h_.throttle_.record_failure(login_, now);
    h_.device_throttle_.record_failure(device, now);
    return false;
  }

  // ---- refused checks hold the connection back ----

  // Notes a refused check (a sign-in or a current password); its answer
  // goes out at once, and from the fourth in a row the connection's next
  // request waits (hold_back). A guesser's connection thus costs the host a
  // few checks a second at most, asleep in between; a person who mistypes
  // once or twice meets no pause.
  template <class Answer>
  Answer refused_check(Answer answer) {
    refused_check();
    return answer;
  }
  void refused_check() {
    constexpr uint32_t kFree = 3;  // as many as a login fails before it locks
    ++refused_in_a_row_;
    if (refused_in_a_row_ <= kFree) return;
    const auto& o = h_.options();
    const uint32_t doublings = std::min<uint32_t>(refused_in_a_row_ - kFree - 1, 20);
    const auto pause = std::min(o.check_pause * (int64_t{1} << doublings), o.check_pause_limit);
    held_until_ = Clock::now() + pause;
  }
  void passed_check() {
    refused_in_a_row_ = 0;
    held_until_.reset();
  }
  void hold_back() {
    if (!held_until_) return;
    const Clock::time_point until = *held_until_;
    held_until_.reset();
    if (Clock::now() >= until) return;
    h_.held_back_.fetch_add(1);
    sleep_on(fd_.get(), until);
  }

  void derive(const std::function<void()>& derive) override {
    Gate::Pass pass(h_.password_checks_, session_->device_id);
    derive();
  }

  // A seat ended from outside with a reason (its computer revoked, its
  // person deactivated or removed) had its read side shut: the connection
  // is no longer signed in, and says why at once, unasked; the computer
  // reads that as the answer to its next request. Until then the
  // connection waits as one not signed in, the first to give way to a
  // newcomer, for at most quiet_limit. Nothing more is read. A request
  // already in the socket when the read side was shut is read before the
  // end of stream; it was answered with why (cut_off), and the end of
  // stream that follows leads only to the wait.
  void told_why(tls::TlsStream& tls) {
    if (session_) {
      const std::optional<std::string> why = h_.cut_reason(session_->seat);
      if (!why) return;
      session_.reset();  // its seat and holds went with the cut
      set_signed_in(false);
      if (counted_unsigned_) h_.unsigned_.set_stage(helpers_.id, Places::Stage::Shaken);
      try {
        send(tls, OutgoingText(encode(ServerMessage{refused(*why)})));
      } catch (const std::exception&) {
        return;
      }
    } else if (!told_why_) {
      return;
    }
    arm();
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(unsigned_until_ - Clock::now());
      if (left.count() <= 0) break;
      // No events asked: only a hang-up (shut down by the watchdog, a
      // newcomer or stop) or a failure ends the wait early.
      pollfd p{fd_.get(), 0, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
      if (r > 0 || (r < 0 && errno != EINTR)) break;
    }
    disarm();
  }

  ServerMessage cut_off(const char* sentence) {
    Session gone = std::move(*session_);
    session_.reset();
    set_signed_in(false);
    // A seat already ended by the revocation sweep had its holds released
    // then; releasing again could free holds taken since from elsewhere.
    if (h_.remove_seat(gone).removed) {
      h_.release_holds_of(gone.actor);
    } else if (h_.cut_reason(gone.seat)) {
      // The sweep shut the read side, and this request was read before the
      // end of stream: its refusal is the why told_why would have sent.
      told_why_ = true;
      if (counted_unsigned_) h_.unsigned_.set_stage(helpers_.id, Places::Stage::Shaken);
    }
    return refused(sentence);
  }

  // ---- watch ----

  // The seat to watch, or none (the caller sends the refusal).
  std::optional<uint64_t> watch(const Watch& m) {
    if (signed_in()) return std::nullopt;
    std::optional<uint64_t> seat;
    {
      base::MutexLock lock(h_.tickets_mu_);
      auto it = h_.tickets_.find(m.ticket);
      if (it != h_.tickets_.end()) {
        seat = it->second;
        h_.tickets_.erase(it);
      }
    }
    if (!seat || !seat_exists(*seat)) return std::nullopt;
    watching_ = true;
    keep_alive_ = m.keep_alive;
    set_unsigned_count(false);
    return seat;
  }

  // Nudges at once, after every change and at least every nudge_interval.
  // A computer that sends signs of life is read between nudges: once none
  // has come for watch_silence its seat ends, and with it the connection
  // it signed in on. A seat ended from outside tells its watch why.
  void watch_loop(tls::TlsStream& tls, uint64_t seat) {
    WatchedWrites stream = watched(tls);
    const auto& o = h_.options();
    try {
      write_frame(stream, encode(ServerMessage{Watching{keep_alive_}}));
      boundary::Mark mark = h_.shared().news().current_mark();
      Clock::time_point heard = Clock::now();
      // The news' wakes as they were before the seat was last looked at: a
      // cut's wake between that look and the wait ends the wait. (Missed,
      // the watch slept on to its next nudge, up to nudge_interval.)
      uint64_t woken = h_.shared().news().wakes();
      for (;;) {
        if (h_.stopping()) return;
        if (!seat_exists(seat)) {
          if (auto why = h_.cut_reason(seat))
            write_frame(stream, encode(ServerMessage{refused(*why)}));
          return;
        }
        write_frame(stream, encode(ServerMessage{Nudge{mark}}));
        const Clock::time_point next = Clock::now() + o.nudge_interval;
        for (;;) {
          Clock::duration wait = next - Clock::now();
          if (keep_alive_)
            wait = std::min<Clock::duration>(wait, heard + o.watch_silence - Clock::now());
          const boundary::Mark now_mark = h_.shared().news().wait_past(
              mark.seq,
              std::chrono::ceil<std::chrono::milliseconds>(
                  std::max<Clock::duration>(wait, Clock::duration::zero())),
              woken);
          woken = h_.shared().news().wakes();
          if (keep_alive_) {
            if (signs_of_life(tls)) heard = Clock::now();
            if (Clock::now() - heard >= o.watch_silence) {
              h_.cut_seat(seat);
              return;
            }
          }
          const bool moved = !(now_mark == mark);
          mark = now_mark;
          if (moved || Clock::now() >= next || h_.stopping() || !seat_exists(seat)) break;
        }
      }
    } catch (const std::exception&) {
    }
  }

  // Reads every sign of life that has arrived; whether there was one. A
  // frame begun is read to its end within send_stall.
  bool signs_of_life(tls::TlsStream& tls) {
    bool any = false;
    for (;;) {
      pollfd p{fd_.get(), POLLIN, 0};
      if (tls.pending() == 0 && ::poll(&p, 1, 0) <= 0) return any;
      if (helpers_.watchdog)
        helpers_.watchdog->arm(helpers_.id, fd_.get(), Clock::now() + h_.options().send_stall);
      try {
        read_frame(tls);
      } catch (...) {
        disarm();
        throw;
      }
      disarm();
      any = true;
    }
  }

  bool seat_exists(uint64_t seat) {
    base::MutexLock lock(h_.seats_mu_);
    return h_.seats_.count(seat) > 0;
  }

  // ---- bookkeeping ----

  WatchedWrites watched(tls::TlsStream& tls) {
    return WatchedWrites(tls, helpers_.watchdog.get(), helpers_.id, fd_.get(),
                         h_.options().send_stall);
  }

  // While a message is answered, the connection's place among those not
  // signed in is not given to a newcomer.
  class Answering {
   public:
    explicit Answering(HostConnection& c) : c_(c) { set(false); }
    ~Answering() { set(true); }

   private:
    void set(bool evictable) {
      if (c_.counted_unsigned_) c_.h_.unsigned_.set_evictable(c_.helpers_.id, evictable);
    }
    HostConnection& c_;
  };

  bool signed_in() const { return session_.has_value(); }

  // Whether the connection counts among those neither signed in nor
  // watching, which are bounded and timed.
  void set_unsigned_count(bool counted) {
    if (counted == counted_unsigned_) return;
    counted_unsigned_ = counted;
    if (counted) {
      h_.unsigned_.admit(helpers_.id, helpers_.peer, fd_.get(), /*force=*/true);
      unsigned_until_ = Clock::now() + h_.options().quiet_limit;
    } else {
      h_.unsigned_.release(helpers_.id);
    }
  }
  void set_signed_in(bool yes) { set_unsigned_count(!yes && !watching_); }

  void arm() {
    if (!helpers_.watchdog || !counted_unsigned_) return;
    Clock::time_point until = unsigned_until_;
    if (!heard_) until = std::min(until, helpers_.accepted + h_.options().first_message_limit);
    helpers_.watchdog->arm(helpers_.id, fd_.get(), until);
  }
  void disarm() {
    if (helpers_.watchdog) helpers_.watchdog->disarm(helpers_.id);
  }

  void finish() {
    if (session_) {
      const auto ended = h_.remove_seat(*session_);
      if (ended.removed && !ended.other) h_.release_holds_of(session_->actor);
      session_.reset();
    }
    // Before closing: neither the watchdog nor a newcomer's eviction may
    // touch a closed descriptor.
    disarm();
    set_unsigned_count(false);
    fd_.reset();
    h_.open_.fetch_sub(1);
  }

  std::shared_ptr<HostState> host_;
  HostState& h_;
  base::Fd fd_;
  ConnectionHelpers helpers_;
  std::optional<Session> session_;
  std::string login_;  // as the session's person signed in with it
  // The state of the store that the last checks of this session read, when
  // they admitted the person (a new sign-in clears it).
  std::optional<database::Connection::ChangeStamp> checked_;
  bool watching_ = false;
  bool keep_alive_ = false;       // the watching computer sends signs of life
  bool long_replies_ = false;     // the signed-in computer reads replies in pieces
  bool counted_unsigned_ = true;  // the accept thread counted it
  bool heard_ = false;            // a well-formed message has arrived
  bool asked_ = false;            // a pairing or a sign-in has arrived unsigned
  bool told_why_ = false;         // a cut seat's request was answered with why
  // Password checks refused on this connection since the last that passed,
  // and when its next request may be read.
  uint32_t refused_in_a_row_ = 0;
  std::optional<Clock::time_point> held_until_;
  // When a connection not signed in is cut: quiet_limit after it was
  // accepted, or after it was cut off. Messages do not move it, so a peer
  // cannot keep a place by talking.
  Clock::time_point unsigned_until_;
};

void serve_connection(std::shared_ptr<HostState> host, std::shared_ptr<const tls::ServerConfig> tls,
                      base::Fd fd, ConnectionHelpers helpers) {
  HostConnection connection(std::move(host), std::move(fd), std::move(helpers));
  connection.run(*tls);
}

}  // namespace vk::net::host
