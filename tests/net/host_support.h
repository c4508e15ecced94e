// A running host on 127.0.0.1 over a budget in a temporary folder, with a
// monotonic clock the test moves, people made through the people store, and
// a client that speaks frames over TLS to it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "boundary/dispatch.h"
#include "boundary/people.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "database/database.h"
#include "database/repository/bulk_write.h"
#include "database/repository/transaction_inserter.h"
#include "net/frame.h"
#include "net/host.h"
#include "net/paired_computers.h"
#include "net/protocol.h"
#include "net_support.h"
#include "support/temp_dir.h"

namespace vk::net::testing {

using namespace std::chrono_literals;
using host::Clock;
namespace proto = protocol;

// Speaks to the host as a joining computer would.
class Peer {
 public:
  // from: the loopback address the connection comes from.
  explicit Peer(uint16_t port, const char* from = "127.0.0.1") {
    fd_ = connect_from(port, from);
    timeval tv{10, 0};  // a test never hangs on a silent host
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    verifier_ = std::make_shared<tls::CaptureCertVerifier>();
    config_ = std::make_unique<tls::ClientConfig>(verifier_);
    tls_ = std::make_unique<tls::TlsStream>(tls::TlsStream::client(*config_, fd_.get()));
  }

  // A plain TCP connection to the host on 127.0.0.1 from the given address.
  static Fd connect_from(uint16_t port, const char* from) {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
      throw std::runtime_error(std::string("bind to ") + from);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect to 127.0.0.1");
    return fd;
  }

  void handshake() { tls_->handshake(); }
  void send(const proto::ClientMessage& m) { write_frame(*tls_, proto::encode(m)); }
  void send_text(std::string_view text) { write_frame(*tls_, text); }
  proto::ServerMessage read() { return proto::decode_server(read_frame(*tls_)); }
  proto::ServerMessage ask(const proto::ClientMessage& m) {
    send(m);
    return read();
  }
  // Whether the host ends the connection (or anything arrives) within `t`;
  // nothing is read.
  bool stirs_within(std::chrono::milliseconds t) {
    pollfd p{fd_.get(), POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, static_cast<int>(t.count())) > 0;
  }
  // True when the host closes the connection within the read time-out;
  // frames still arriving (nudges) are skipped.
  bool closed_by_host() {
    try {
      for (;;) read_frame(*tls_);
    } catch (const FrameError& e) {
      return !e.timed_out();
    } catch (const StreamError& e) {
      return e.kind() != StreamError::Kind::TimedOut;
    }
  }
  std::string certificate() const { return verifier_->captured().value_or(""); }
  int fd() const { return fd_.get(); }

 private:
  Fd fd_;
  std::shared_ptr<tls::CaptureCertVerifier> verifier_;
  std::unique_ptr<tls::ClientConfig> config_;
  std::unique_ptr<tls::TlsStream> tls_;
};

template <class T>
T expect_kind(const proto::ServerMessage& m) {
  if (const T* t = std::get_if<T>(&m)) return *t;
  ADD_FAILURE() << "unexpected reply: " << proto::describe(m);
  return T{};
}

inline proto::Refused refusal(const proto::ServerMessage& m) {
  return expect_kind<proto::Refused>(m);
}

// The product's options, with the pause that a connection's refused
// password checks put before its next request shortened, so that tests of
// the throttles' counts run in moments, and seats unbounded.
inline host::HostOptions test_options() {
  host::HostOptions options;
  options.check_pause = 1ms;
  options.check_pause_limit = 8ms;
  // Tests of other bounds sign one computer in many times; the seats'
  // own tests ask for the product's bounds (seat_bounds).
  options.max_seats_per_computer = 64;
  options.max_seats_per_person = 64;
  return options;
}

// test_options with the product's bounds on seats per computer and person.
inline host::HostOptions seat_bounds() {
  host::HostOptions options = test_options();
  options.max_seats_per_computer = host::HostOptions{}.max_seats_per_computer;
  options.max_seats_per_person = host::HostOptions{}.max_seats_per_person;
  return options;
}

struct HostFixture {
  vk::testing::TempDir folder;
  std::shared_ptr<database::Database> db =
      std::make_shared<database::Database>(folder.path() / "vornkettle.db");
  std::shared_ptr<boundary::SharedState> shared = std::make_shared<boundary::SharedState>();
  std::shared_ptr<const boundary::Registry> registry =
      std::make_shared<const boundary::Registry>(boundary::build_registry());
  // The host's monotonic clock stands still unless the test moves it.
  std::shared_ptr<std::atomic<int64_t>> offset_ms = std::make_shared<std::atomic<int64_t>>(0);
  std::shared_ptr<host::HostState> state;
  std::unique_ptr<host::RunningHost> running;

  explicit HostFixture(host::HostOptions options = test_options()) {
    options.clock = [o = offset_ms, base = Clock::now()] {
      return base + std::chrono::milliseconds(o->load());
    };
    state = std::make_shared<host::HostState>(db, registry, identity_a(), shared, options);
    running = host::start(state, "127.0.0.1", 0);
  }

  void advance(std::chrono::milliseconds by) { offset_ms->fetch_add(by.count()); }
  uint16_t port() const { return running->port(); }
  std::unique_ptr<Peer> peer(const char* from = "127.0.0.1") {
    return std::make_unique<Peer>(port(), from);
  }

  // A person with the given grants and the password "Secret123".
  std::string person(const std::string& login, const std::string& name, boundary::Grants grants) {
    boundary::people::NewPerson p{login, name, "Secret123", false, std::move(grants)};
    return boundary::people::create_user(*db, boundary::Actor::local_owner(), p).id;
  }
  // A paired computer's token, recorded without the pairing exchange.
  std::string paired(const std::string& label = "Desk") {
    return db->with_connection([&](database::Connection& c) {
      return pairing::register_device(c, label, std::nullopt).second;
    });
  }
  std::string device_id_of(const std::string& token) {
    return db->with_connection(
        [&](database::Connection& c) { return pairing::device_for_token(c, token)->id; });
  }

  boundary::Response as_owner(const std::string& command, models::Json args = nullptr) {
    const boundary::Actor owner = boundary::Actor::local_owner();
    boundary::HandlerContext ctx{*db, owner, *shared};
    return boundary::dispatch(*registry, ctx, boundary::Request{command, std::move(args)});
  }

  // The kinds of the notices published after seq, as the local owner sees them.
  std::vector<std::string> notice_kinds_after(uint64_t seq) const {
    std::vector<std::string> out;
    for (const auto& n :
         shared->news()
             .catch_up({shared->news().run_id(), seq}, boundary::Actor::local_owner())
             .notices)
      out.push_back(n.to_json().at("kind").get<std::string>());
    return out;
  }
  uint64_t seq() const { return shared->news().current_mark().seq; }
};

inline proto::Authenticate sign_in(const std::string& token, const std::string& login,
                                   const std::string& password = "Secret123") {
  return proto::Authenticate{token, login, password};
}

inline proto::Invoke invoke(const std::string& command, models::Json args = nullptr) {
  return proto::Invoke{boundary::Request{command, std::move(args)}};
}

// Polls until the condition holds or two seconds pass.
template <class F>
bool eventually(F&& condition) {
  const auto until = Clock::now() + 2s;
  while (Clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// An account with `count` ordinary transactions, written as an import
// writes them.
inline void transactions_on(HostFixture& f, int count) {
  const auto made = f.as_owner("create_account", {{"request",
                                                   {{"name", "Everyday"},
                                                    {"account_type", "checking"},
                                                    {"starting_balance", "0"},
                                                    {"currency", "USD"}}}});
  ASSERT_TRUE(made.is_ok()) << made.to_text();
  const std::string account = made.value()["id"].get<std::string>();
  f.db->with_connection([&](database::Connection& c) {
    database::repository::BulkWrite unit(c, "test_bulk");
    unit.expect_rows(static_cast<size_t>(count));
    database::repository::TransactionInserter inserter(c);
    const models::Timestamp now = models::Timestamp::now();
    for (int i = 0; i < count; ++i) {
      models::Transaction t;
      t.id = "tx-" + std::to_string(100000 + i);
      t.account_id = account;
      t.amount = *models::Decimal::parse(std::to_string(1 + i % 250) + ".25");
      t.date = *models::Date::from_ymd(2020 + i % 5, 1 + i % 12, 1 + i % 28);
      t.description = "CARD PURCHASE " + std::to_string(i) + " GROCER MARKET STREET BRANCH";
      t.payee = "Corner Grocer";
      t.notes = "weekly shop";
      t.created_at = now;
      t.updated_at = now;
      inserter.insert(t);
    }
    unit.commit();
  });
}

}  // namespace vk::net::testing
