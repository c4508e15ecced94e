// The watch connection, against a scripted host for its rules and against
// the real host on 127.0.0.1 for the road of joining.
#include "net/watcher.h"

#include <gtest/gtest.h>

#include "boundary/boundary_error.h"
#include "host_support.h"
#include "scripted_host.h"

namespace vk::net::testing {
namespace {

using boundary::Access;
using boundary::Area;
using boundary::Mark;
using client::Client;
using client::Watcher;

// The marks a watcher hands on, kept for the test's thread.
struct Heard {
  // Guards marks, which the watcher's callback appends to while the test's thread reads.
  std::mutex mu;
  std::vector<Mark> marks;
  // The callback holds a pointer to this object, so a Heard has to outlive its watcher. The tests
  // declare it first, and locals are destroyed in reverse order.
  Watcher::OnNudge callback() {
    return [this](const Mark& m) {
      std::lock_guard lock(mu);
      marks.push_back(m);
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while more marks arrive.
  std::vector<Mark> taken() {
    std::lock_guard lock(mu);
    return marks;
  }
};

proto::ServerMessage nudge(const char* run, uint64_t seq) { return proto::Nudge{{run, seq}}; }

TEST(WatcherTest, HandsOnEachNewMarkUntilAnythingButANudge) {
  // Each case's host answers "watching", sends its frames, then closes.
  using Frame = std::variant<proto::ServerMessage, std::string>;  // a message, or raw text
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<Mark> expected;
  };
  const proto::ServerMessage reply = proto::Reply{boundary::Response::ok(nullptr)};
  const proto::ServerMessage refused = proto::Refused{"No.", std::nullopt};
  // A mark is dropped if it equals the one just before it; marks are not ordered. So 5 then 3
  // gives both, and 1, 2, 1 gives three. Where a frame ends the watch, a further nudge follows it,
  // to show that this one is not handed on.
  const std::vector<Case> cases = {
      {"a repeat of the last mark is dropped",
       {nudge("a", 1), nudge("a", 1), nudge("a", 2)},
       {{"a", 1}, {"a", 2}}},
      {"the same seq of another run is handed on",
       {nudge("a", 1), nudge("b", 1)},
       {{"a", 1}, {"b", 1}}},
      {"an older mark is handed on", {nudge("a", 5), nudge("a", 3)}, {{"a", 5}, {"a", 3}}},
      {"only the very last mark counts",
       {nudge("a", 1), nudge("a", 2), nudge("a", 1)},
       {{"a", 1}, {"a", 2}, {"a", 1}}},
      {"a reply ends it", {nudge("a", 1), reply, nudge("a", 2)}, {{"a", 1}}},
      {"a refusal ends it", {nudge("a", 1), refused, nudge("a", 2)}, {{"a", 1}}},
      {"a frame that is no message ends it",
       {nudge("a", 1), std::string("{}"), nudge("a", 2)},
       {{"a", 1}}},
      {"a reply first: nothing is handed on", {reply, nudge("a", 1)}, {}},
  };
  for (const auto& k : cases) {
    std::string ticket_seen;
    ScriptedHost host([&](tls::TlsStream& s) {
      // Set before "watching" is sent, and start waits for that answer, so the ticket is in place
      // once start returns. A first frame that is not a Watch makes std::get throw, which ends the
      // script.
      ticket_seen = std::get<proto::Watch>(proto::decode_client(read_frame(s))).ticket;
      send(s, proto::Watching{});
      for (const auto& f : k.frames) {
        // Raw text skips the encoder, so a well-formed frame can carry something that is no
        // message.
        if (auto* m = std::get_if<proto::ServerMessage>(&f))
          send(s, *m);
        else
          write_frame(s, std::get<std::string>(f));
      }
    });
    Heard heard;
    Watcher w =
        Watcher::start(host.address(), identity_a().fingerprint(), "ticket-1", heard.callback());
    // The connection closes when the script returns, so the cases without an ending frame end too.
    // The marks are compared after that, when no more can come.
    EXPECT_TRUE(eventually([&] { return w.ended(); })) << k.name;
    EXPECT_EQ(heard.taken(), k.expected) << k.name;
    EXPECT_EQ(ticket_seen, "ticket-1") << k.name;
  }
}

TEST(WatcherTest, StartFailsOnARefusalOrAnotherAnswer) {
  // Named because its case needs it twice: as the answer sent, and for its description in the
  // expected sentence.
  const proto::ServerMessage first_nudge = nudge("a", 1);
  struct Case {
    proto::ServerMessage answer;
    boundary::ErrorKind kind;
    std::string sentence;
  };
  // A refusal passes the host's own sentence on as Invalid. Another message in place of "watching"
  // is Internal, with a description of what came.
  const std::vector<Case> cases = {
      {proto::Refused{"That session has ended. Sign in again to hear about changes.", std::nullopt},
       boundary::ErrorKind::Invalid,
       "That session has ended. Sign in again to hear about changes."},
      {first_nudge, boundary::ErrorKind::Internal,
       "Unexpected reply while asking to hear about changes: " + proto::describe(first_nudge)},
  };
  for (const auto& k : cases) {
    ScriptedHost host([&](tls::TlsStream& s) {
      read_frame(s);
      send(s, k.answer);
      // Holds the connection open until the client leaves, so start fails on the answer and not on
      // a close.
      drain(s);
    });
    Heard heard;
    try {
      Watcher::start(host.address(), identity_a().fingerprint(), "t", heard.callback());
      ADD_FAILURE() << "started on " << proto::describe(k.answer);
    } catch (const boundary::BoundaryError& e) {
      EXPECT_EQ(e.kind(), k.kind);
      EXPECT_EQ(e.sentence(), k.sentence);
    }
    // The nudge that came in place of "watching" was not handed on either.
    EXPECT_TRUE(heard.taken().empty());
  }
}

// A host that answers "watching" and one nudge, then keeps the connection
// open and silent until the watcher goes.
ScriptedHost silent_after_one_nudge() {
  // Returned as a temporary, so it is built directly in the caller's variable. A ScriptedHost can
  // be neither copied nor moved, and its thread holds its address, so a named local could not be
  // returned here.
  return ScriptedHost([](tls::TlsStream& s) {
    read_frame(s);
    send(s, proto::Watching{});
    send(s, nudge("a", 1));
    drain(s);
  });
}

TEST(WatcherTest, ASilentHostEndsTheWatchAfterTheSilenceLimit) {
  ScriptedHost host = silent_after_one_nudge();
  Heard heard;
  client::Limits limits;
  // The host keeps the connection open and sends nothing more, so this limit is what ends the
  // watch.
  limits.watch_silence = std::chrono::milliseconds(200);
  Watcher w =
      Watcher::start(host.address(), identity_a().fingerprint(), "t", heard.callback(), limits);
  EXPECT_TRUE(eventually([&] { return w.ended(); }));
  EXPECT_EQ(heard.taken(), (std::vector<Mark>{{"a", 1}}));
}

// How a watch ended, as on_end was told; "" until it is.
struct Ending {
  std::mutex mu;
  std::string how;
  Watcher::OnEnd callback() {
    return [this](Watcher::End end, const std::string& sentence) {
      std::lock_guard lock(mu);
      // The sentence is kept for a refusal alone; an end that is neither Refused nor Silent reads
      // "closed".
      how = end == Watcher::End::Refused  ? "refused: " + sentence
            : end == Watcher::End::Silent ? "silent"
                                          : "closed";
    };
  }
  std::string taken() {
    std::lock_guard lock(mu);
    return how;
  }
};

TEST(WatcherTest, SaysHowTheWatchEndedAndAnswersNudgesOnlyWhereTheHostReadsThem) {
  // Each host answers "watching" (reading signs of life or not) and one
  // nudge, notes whether a sign of life came within 300 ms, then ends.
  enum class Then { Refuse, Close, Fall_silent };
  struct Case {
    const char* name;
    bool host_reads;
    Then then;
    // Whether the host expects to see a sign of life after its nudge.
    bool answered;
    const char* ended;
  };
  const Case cases[] = {
      {"a host that ends the seat says why", true, Then::Refuse, true, "refused: Gone."},
      {"a host that closes", true, Then::Close, true, "closed"},
      {"a host that falls silent", true, Then::Fall_silent, true, "silent"},
      {"a host of today's protocol hears nothing", false, Then::Close, false, "closed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Written by the host's thread and read by the test's, hence atomic.
    std::atomic<bool> asked{false}, answered{false};
    ScriptedHost host([&](tls::TlsStream& s) {
      // The watcher offers signs of life in each case; whether it then sends them depends on the
      // flag in the host's "watching".
      asked = std::get<proto::Watch>(proto::decode_client(read_frame(s))).keep_alive;
      send(s, proto::Watching{k.host_reads});
      send(s, nudge("a", 1));
      // Bounds the wait for a host that is sent nothing: the read throws after 300 ms and answered
      // stays false.
      s.set_deadline(Clock::now() + 300ms);
      try {
        // A sign of life is an empty frame.
        answered = read_frame(s).empty();
      } catch (const std::exception&) {
      }
      // Left in place, the deadline would cut the drain below short at 300 ms, and the watcher
      // would see a close before its 500 ms of silence had passed.
      s.set_deadline(std::nullopt);
      // For Then::Close neither line applies, and the script's return closes the connection.
      if (k.then == Then::Refuse) send(s, proto::Refused{"Gone.", std::nullopt});
      if (k.then == Then::Fall_silent) drain(s);
    });
    Heard heard;
    Ending ending;
    client::Limits limits;
    // Has to be longer than the script's 300 ms wait. With a shorter limit, the host that hears
    // nothing would be given up as silent before it closes.
    limits.watch_silence = 500ms;
    Watcher w = Watcher::start(host.address(), identity_a().fingerprint(), "t", heard.callback(),
                               limits, ending.callback());
    EXPECT_TRUE(eventually([&] { return !ending.taken().empty(); }));
    EXPECT_EQ(ending.taken(), k.ended);
    EXPECT_TRUE(asked.load());
    EXPECT_EQ(answered.load(), k.answered);
    EXPECT_EQ(heard.taken(), (std::vector<Mark>{{"a", 1}}));
  }

  // Dropped: the end is its owner's doing, and nobody is told.
  ScriptedHost host = silent_after_one_nudge();
  Heard heard;
  Ending ending;
  {
    // Lives in its own block so that it is destroyed before the ending is looked at. Waiting for
    // the nudge first makes sure the watch was running when it was dropped.
    Watcher w = Watcher::start(host.address(), identity_a().fingerprint(), "t", heard.callback(),
                               {}, ending.callback());
    ASSERT_TRUE(eventually([&] { return heard.taken().size() == 1; }));
  }
  EXPECT_EQ(ending.taken(), "");
}

TEST(WatcherTest, DroppingAWatcherInAReadReturnsPromptly) {
  ScriptedHost host = silent_after_one_nudge();
  Heard heard;
  // Held by pointer so the test can pick the moment of destruction and time it.
  auto w = std::make_unique<Watcher>(
      Watcher::start(host.address(), identity_a().fingerprint(), "t", heard.callback()));
  ASSERT_TRUE(eventually([&] { return heard.taken().size() == 1; }));
  EXPECT_FALSE(w->ended()) << "the default silence limit is 40 seconds";
  const auto started = Clock::now();
  // The host is silent, so the destructor has to break off the waiting read; sitting out the
  // default limit would take 40 s.
  w.reset();
  EXPECT_LT(Clock::now() - started, 1s);
  // The script's drain returns when the client's end closes, and finished() counts it after that.
  EXPECT_TRUE(eventually([&] { return host.finished() == 1; }))
      << "the host saw the connection end";
}

TEST(WatcherTest, WatchesTheRealHostWithTheTicketOfASignIn) {
  HostFixture f;
  f.person("ann", "Ann", {{Area::Money, Access::Write}});
  const std::string token = f.paired();
  const addresses::SocketAddress at{addresses::Ipv4Address::of(127, 0, 0, 1), f.port()};
  Client c = Client::connect(at, identity_a().fingerprint());
  const client::SignedIn who = c.sign_in(token, "ann", "Secret123");
  // The ticket is optional and is dereferenced below, so the test stops here without one.
  ASSERT_TRUE(who.watch_ticket);

  Heard heard;
  Watcher w = Watcher::start(at, identity_a().fingerprint(), *who.watch_ticket, heard.callback());
  ASSERT_TRUE(eventually([&] { return heard.taken().size() == 1; })) << "the host nudges at once";
  // Nothing has changed since the watch began: the first nudge carries the host's current mark,
  // which gives a new watcher its starting point.
  EXPECT_EQ(heard.taken()[0], f.shared->news().current_mark());

  // Taking a lease counts as a change, so a second mark arrives on the connection already open.
  ASSERT_TRUE(c.invoke({"lease_acquire", {{"kind", "account"}, {"recordId", "g"}}}).is_ok());
  ASSERT_TRUE(eventually([&] { return heard.taken().size() == 2; })) << "a change nudges";
  EXPECT_EQ(heard.taken()[1], f.shared->news().current_mark());

  // A ticket is good for one watch. The second start is refused while the first watch goes on,
  // with the same sentence as for an ended session.
  try {
    Watcher::start(at, identity_a().fingerprint(), *who.watch_ticket, heard.callback());
    ADD_FAILURE() << "a ticket was used twice";
  } catch (const boundary::BoundaryError& e) {
    EXPECT_EQ(e.kind(), boundary::ErrorKind::Invalid);
    EXPECT_EQ(e.sentence(), "That session has ended. Sign in again to hear about changes.");
  }

  // The watcher is still connected here, so its end comes from the host's stop and not from its
  // own destructor.
  f.running->stop();
  EXPECT_TRUE(eventually([&] { return w.ended(); })) << "stopping hosting ends the watch";
}

}  // namespace
}  // namespace vk::net::testing
