// The joining computer's connection, against the real host on 127.0.0.1 and
// against a scripted one for the answers a real host never gives.
#include "net/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "boundary/boundary_error.h"
#include "host_support.h"
#include "models/written_json.h"
#include "net/computer_name.h"
#include "net/pairing.h"
#include "scripted_host.h"

namespace vk::net::testing {
namespace {

using boundary::Access;
using boundary::Area;
using boundary::ErrorKind;
using client::Client;

struct Failure {
  ErrorKind kind;
  std::string sentence;
  bool operator==(const Failure&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Failure& f) {
  return os << boundary::json_name(f.kind) << ": " << f.sentence;
}

template <class F>
Failure failure_of(F&& call) {
  try {
    call();
  } catch (const boundary::BoundaryError& e) {
    return {e.kind(), e.sentence()};
  }
  ADD_FAILURE() << "the call succeeded";
  return {ErrorKind::Internal, ""};
}

Failure invalid(std::string s) { return {ErrorKind::Invalid, std::move(s)}; }
Failure internal(std::string s) { return {ErrorKind::Internal, std::move(s)}; }

addresses::SocketAddress loopback(uint16_t port) {
  return {addresses::Ipv4Address::of(127, 0, 0, 1), port};
}

const char* kLostSignInAgain =
    "The connection to the computer hosting the budget was lost. Sign in again.";
const char* kUnreadableReply =
    "The computer hosting the budget sent an answer this computer cannot read. Try again; if it "
    "happens again, update vornKettle on both computers.";
const char* kUnusableReply =
    "The computer hosting the budget sent an answer this computer cannot use. Sign in again from "
    "Sharing; if it happens again, update vornKettle on both computers.";

TEST(ClientTest, PairsWithTheCodeShownOnTheHost) {
  HostFixture f;
  const std::string code = f.state->open_pairing();
  Client c = Client::connect_for_pairing(loopback(f.port()));
  EXPECT_EQ(c.fingerprint(), identity_a().fingerprint());

  EXPECT_EQ(failure_of([&] { c.pair_again("WRONGCOD", "Desk", std::nullopt); }),
            invalid("That code did not match. 4 more tries before pairing closes."));
  EXPECT_FALSE(c.broken()) << "a wrong code leaves the connection usable";

  // The code as a person might type it: lower case, a dash in the middle.
  std::string typed = code.substr(0, 4) + "-" + code.substr(4);
  for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const client::PairResult paired = c.pair_again(typed, "  Desk  ", std::nullopt);
  EXPECT_TRUE(std::regex_match(paired.device_token, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(paired.fingerprint_groups, identity_a().fingerprint().display_groups());
  const auto device = f.db->with_connection([&](database::Connection& conn) {
    return pairing::device_for_token(conn, paired.device_token);
  });
  ASSERT_TRUE(device.has_value());
}

TEST(ClientTest, SignsInAndRunsOperationsOnTheHost) {
  HostFixture f;
  f.person("ann", "Ann", {{Area::Money, Access::Read}});
  const std::string token = f.paired();
  Client c = Client::connect(loopback(f.port()), identity_a().fingerprint());

  EXPECT_EQ(failure_of([&] { c.sign_in(token, "ann", "wrong password"); }).kind,
            ErrorKind::Invalid);
  EXPECT_FALSE(c.broken());

  const client::SignedIn who = c.sign_in(token, "ann", "Secret123");
  EXPECT_EQ(who.display_name, "Ann");
  EXPECT_FALSE(who.is_owner);
  EXPECT_TRUE(who.watch_ticket.has_value());
  EXPECT_EQ(who.host_computer, computer_name());

  EXPECT_TRUE(c.invoke({"get_accounts", nullptr}).is_ok());
  // The boundary's own refusal is a reply, not a refusal of the connection.
  const boundary::Response denied = c.invoke({"create_category", {{"name", "Food"}}});
  ASSERT_FALSE(denied.is_ok());
  EXPECT_EQ(denied.error()->kind(), ErrorKind::Denied);
  EXPECT_FALSE(c.broken());
}

TEST(ClientTest, ARefusedOperationBreaksTheClientAndTheNextCallSendsNothing) {
  HostFixture f;
  Client c = Client::connect(loopback(f.port()), identity_a().fingerprint());
  EXPECT_EQ(failure_of([&] {
              c.invoke({"get_accounts", nullptr});
            }),
            invalid("Please sign in first."));
  EXPECT_TRUE(c.broken());
  EXPECT_EQ(failure_of([&] { c.invoke({"get_accounts", nullptr}); }), invalid(kLostSignInAgain));
}

TEST(ClientTest, AThrottledSignInNamesTheWait) {
  HostFixture f;
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  Client c = Client::connect(loopback(f.port()), identity_a().fingerprint());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(failure_of([&] { c.sign_in(token, "ann", "nope"); }).kind, ErrorKind::Invalid);
  EXPECT_EQ(failure_of([&] { c.sign_in(token, "ann", "Secret123"); }),
            invalid("Too many sign-in attempts. Please wait a moment and try again. (2s)"));
  EXPECT_FALSE(c.broken());
}

TEST(ClientTest, ThirtyThousandTransactionsAreListedWholeFromTheJoinedComputer) {
  HostFixture f;
  transactions_on(f, 30'000);
  f.person("ann", "Ann", {{Area::Money, Access::Read}});
  const std::string token = f.paired();
  const boundary::Request listing{"get_transactions", {{"filter", models::Json::object()}}};

  Client c = Client::connect(loopback(f.port()), identity_a().fingerprint());
  c.sign_in(token, "ann", "Secret123");
  const boundary::Response reply = c.invoke(listing);
  ASSERT_TRUE(reply.is_ok()) << reply.sentence();
  const models::OrderedJson rows = models::tree_of(reply.ordered_value());
  ASSERT_EQ(rows.size(), 30'000u);
  EXPECT_GT(models::dump_json(reply.ordered_value()).size(), kMaxFrame) << "one frame would do";
  EXPECT_EQ(rows, models::tree_of(f.as_owner(listing.command, listing.args).ordered_value()))
      << "the host's own listing";
  EXPECT_TRUE(c.invoke({"get_accounts", nullptr}).is_ok()) << "and the connection goes on";

  // A computer that does not say it reads replies in pieces (as before)
  // hears why instead of losing its connection.
  auto older = f.peer();
  expect_kind<proto::Authenticated>(older->ask(sign_in(token, "ann")));
  const proto::Reply refused = expect_kind<proto::Reply>(older->ask(proto::Invoke{listing}));
  ASSERT_FALSE(refused.response.is_ok());
  EXPECT_EQ(refused.response.error()->kind(), ErrorKind::Invalid);
  EXPECT_TRUE(std::regex_match(
      refused.response.sentence(),
      std::regex("That answer is too large to send to this computer \\([0-9]+ bytes, where at "
                 "most 8388608 can be sent\\)\\. Ask for less at a time, or open it on the "
                 "computer hosting the budget\\.")))
      << refused.response.sentence();
  EXPECT_TRUE(expect_kind<proto::Reply>(older->ask(invoke("get_accounts"))).response.is_ok());
}

TEST(ClientTest, AtACapThePairingAndSigningInComputerHearsTheHostIsBusy) {
  host::HostOptions options = test_options();
  options.max_unsigned = 1;
  HostFixture f(options);
  auto taking_the_place = f.peer();
  taking_the_place->handshake();
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  const Failure busy = invalid("The computer hosting the budget is busy. Try again in a minute.");

  const std::string code = f.state->open_pairing();
  Client pairing = Client::connect_for_pairing(loopback(f.port()));
  EXPECT_EQ(failure_of([&] { pairing.pair_again(code, "Desk", std::nullopt); }), busy);
  Client joining = Client::connect(loopback(f.port()), identity_a().fingerprint());
  EXPECT_EQ(failure_of([&] { joining.sign_in(token, "ann", "Secret123"); }), busy);
}

TEST(ClientTest, NothingListeningIsNamedAtOnce) {
  Fd probe(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = loopback(0).to_sockaddr();
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
  const uint16_t port = ntohs(a.sin_port);
  probe.reset();  // bound once, so free now and nobody listens there

  const std::string at = "127.0.0.1:" + std::to_string(port);
  const Failure expected =
      invalid("Nothing at " + at +
              " is accepting connections. Check that the other computer is hosting, and "
              "that the address matches the one on its Sharing screen.");
  EXPECT_EQ(failure_of([&] { Client::connect(loopback(port), identity_a().fingerprint()); }),
            expected);
  EXPECT_EQ(failure_of([&] { Client::connect_for_pairing(loopback(port)); }), expected);
}

TEST(ClientTest, AnotherCertificateIsRefusedBeforeTheRequestLeaves) {
  std::atomic<bool> frame_arrived{false};
  ScriptedHost host([&](tls::TlsStream& s) {
    read_frame(s);
    frame_arrived = true;
  });
  Client c = Client::connect(host.address(), identity_b().fingerprint());
  EXPECT_EQ(failure_of([&] { c.sign_in("token", "ann", "Secret123"); }),
            invalid("The connection to the computer hosting the budget was lost: the host's "
                    "identity does not "
                    "match the one this computer paired with"));
  EXPECT_TRUE(c.broken());
  EXPECT_TRUE(eventually([&] { return host.finished() == 1; }));
  EXPECT_FALSE(frame_arrived);
}

TEST(ClientTest, APairedAnswerWithoutTheHostsProofOfTheCodeRefusesThePairing) {
  struct Case {
    const char* name;
    std::optional<std::string> host_proof;  // "right" stands for the proof of the code sent
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"the proof of the code", "right", true},
      {"no proof at all", std::nullopt, false},
      {"a proof of another code", pairing::host_proof("ZZZZZZZZ", identity_a().certificate_der()),
       false},
      {"a proof for another certificate",
       pairing::host_proof("ABCD2345", identity_b().certificate_der()), false},
      {"the joining computer's own proof",
       pairing::pairing_proof("ABCD2345", identity_a().certificate_der()), false},
      {"empty", "", false},
  };
  for (const auto& k : cases) {
    std::atomic<int> frames{0};
    ScriptedHost host([&](tls::TlsStream& s) {
      proto::decode_client(read_frame(s));
      ++frames;
      std::optional<std::string> proof = k.host_proof;
      if (proof == "right") proof = pairing::host_proof("ABCD2345", identity_a().certificate_der());
      send(s, proto::Paired{std::string(64, 'a'), proof});
      for (;;) {
        read_frame(s);
        ++frames;
      }
    });
    Client c = Client::connect_for_pairing(host.address());
    if (k.accepted) {
      EXPECT_EQ(c.pair_again("abcd-2345", "Desk", std::nullopt).device_token, std::string(64, 'a'))
          << k.name;
      EXPECT_FALSE(c.broken()) << k.name;
      continue;
    }
    EXPECT_EQ(failure_of([&] { c.pair_again("abcd-2345", "Desk", std::nullopt); }),
              invalid("That computer did not show that it knows the pairing code. Check the "
                      "address and try again."))
        << k.name;
    EXPECT_TRUE(c.broken()) << k.name;
    // Not even a sign-in reaches a host that could not show the code.
    EXPECT_EQ(failure_of([&] { c.sign_in(std::string(64, 'a'), "ann", "Secret123"); }),
              invalid(kLostSignInAgain))
        << k.name;
    EXPECT_EQ(frames.load(), 1) << k.name;
  }
}

// What the client makes of each answer a scripted host gives, and whether it
// stays usable: a usable client's next call gets the host's next answer.
TEST(ClientTest, AnswersOfTheWrongKindAndBrokenConnections) {
  const proto::ServerMessage nudge = proto::Nudge{{"run-1", 4}};
  const proto::ServerMessage watching = proto::Watching{};
  const proto::ServerMessage authenticated =
      proto::Authenticated{"Ann", false, std::nullopt, std::nullopt};
  const proto::ServerMessage ok_reply =
      proto::Reply{boundary::Response::ok(models::OrderedJson::array())};
  enum class Call { Invoke, SignIn, Pair };
  struct Case {
    const char* name;
    Call call;
    std::function<void(tls::TlsStream&)> answer;
    Failure expected;
    bool broken;
    // The technical reason that goes to the log in place of the sentence.
    const char* logged = nullptr;
  };
  const std::vector<Case> cases = {
      {"a nudge answering an operation", Call::Invoke, [&](tls::TlsStream& s) { send(s, nudge); },
       internal("Unexpected reply to a request: " + proto::describe(nudge)), false},
      {"watching answering an operation", Call::Invoke,
       [&](tls::TlsStream& s) { send(s, watching); },
       internal("Unexpected reply to a request: Watching"), false},
      {"watching answering a sign-in", Call::SignIn, [&](tls::TlsStream& s) { send(s, watching); },
       internal("Unexpected reply while signing in: Watching"), false},
      {"authenticated answering a pairing", Call::Pair,
       [&](tls::TlsStream& s) { send(s, authenticated); },
       internal("Unexpected reply while pairing: " + proto::describe(authenticated)), false},
      {"a sign-in refused without a wait", Call::SignIn,
       [&](tls::TlsStream& s) {
         send(s, proto::Refused{"No such person.", std::nullopt});
       },
       invalid("No such person."), false},
      {"a frame that is no message", Call::Invoke,
       [&](tls::TlsStream& s) { write_frame(s, R"({"type":"hello"})"); },
       internal(kUnreadableReply), false,
       "unknown variant `hello`, expected one of `paired`, `authenticated`, `watching`, `nudge`, "
       "`reply`, `refused` at line 1 column 15"},
      {"an ok reply whose value gives a member twice", Call::Invoke,
       [&](tls::TlsStream& s) {
         write_frame(
             s, R"({"type":"reply","response":{"status":"ok","value":[{"a":1},{"a":1,"a":2}]}})");
       },
       internal(kUnreadableReply), false, "duplicate field `a` at line 1 column 69"},
      {"an ok reply whose value is cut short", Call::Invoke,
       [&](tls::TlsStream& s) {
         write_frame(s, R"({"type":"reply","response":{"status":"ok","value":["a}})");
       },
       internal(kUnreadableReply), false, "EOF while parsing a string at line 1 column 55"},
      {"the host closes", Call::Invoke, [&](tls::TlsStream&) { throw std::runtime_error("close"); },
       invalid("The computer hosting the budget closed the connection."), true},
      {"the host cuts a frame short", Call::Invoke,
       [&](tls::TlsStream& s) {
         s.write_some("\0\0\0\x10{", 5);
         throw std::runtime_error("close");
       },
       invalid("The computer hosting the budget closed the connection."), true},
      {"a frame over the limit", Call::Invoke,
       [&](tls::TlsStream& s) {
         s.write_some("\0\x80\0\x01", 4);
         drain(s);
       },
       invalid(kUnusableReply), true, "a message of 8388609 bytes exceeds the 8388608 byte limit"},
      {"a frame that is not text", Call::Invoke,
       [&](tls::TlsStream& s) {
         s.write_some("\0\0\0\x02\xff\xfe", 6);
         drain(s);
       },
       invalid(kUnusableReply), true, "the message was not valid text"},
  };
  for (const auto& k : cases) {
    ScriptedHost host([&](tls::TlsStream& s) {
      read_frame(s);
      k.answer(s);
      read_frame(s);  // only a usable client asks again
      send(s, ok_reply);
      drain(s);
    });
    Client c = k.call == Call::Pair ? Client::connect_for_pairing(host.address())
                                    : Client::connect(host.address(), identity_a().fingerprint());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(failure_of([&] {
                switch (k.call) {
                  case Call::Invoke:
                    c.invoke({"get_accounts", nullptr});
                    break;
                  case Call::SignIn:
                    c.sign_in("token", "ann", "pw");
                    break;
                  case Call::Pair:
                    c.pair_again("ABCD2345", "Desk", std::nullopt);
                    break;
                }
              }),
              k.expected)
        << k.name;
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (k.logged) EXPECT_NE(log.find(k.logged), std::string::npos) << k.name << ": " << log;
    EXPECT_EQ(c.broken(), k.broken) << k.name;
    if (k.broken) {
      EXPECT_EQ(failure_of([&] {
                  c.invoke({"get_accounts", nullptr});
                }),
                invalid(kLostSignInAgain))
          << k.name;
    } else {
      EXPECT_TRUE(c.invoke({"get_accounts", nullptr}).is_ok()) << k.name;
    }
  }
}

TEST(ClientTest, AReplyAfterTheSpinIsReadAndACloseDuringALongSpinIsNamedAtOnce) {
  using std::chrono::milliseconds;
  ScriptedHost slow([&](tls::TlsStream& s) {
    read_frame(s);
    std::this_thread::sleep_for(milliseconds(50));
    send(s, proto::Reply{boundary::Response::ok(models::OrderedJson::array({1, 2}))});
    drain(s);
  });
  client::Limits short_spin;
  short_spin.reply_spin = std::chrono::microseconds(100);
  Client c = Client::connect(slow.address(), identity_a().fingerprint(), short_spin);
  EXPECT_EQ(models::tree_of(c.invoke({"get_accounts", nullptr}).ordered_value()),
            models::OrderedJson::array({1, 2}));

  ScriptedHost closing([&](tls::TlsStream& s) {
    read_frame(s);
    std::this_thread::sleep_for(milliseconds(50));
    throw std::runtime_error("close");
  });
  client::Limits long_spin;
  long_spin.reply_spin = std::chrono::seconds(10);
  Client d = Client::connect(closing.address(), identity_a().fingerprint(), long_spin);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of([&] {
              d.invoke({"get_accounts", nullptr});
            }),
            invalid("The computer hosting the budget closed the connection."));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(d.broken());
}

TEST(ClientTest, ARequestOverTheFrameLimitBreaksTheClientWithoutSendingIt) {
  std::atomic<size_t> received{0};
  ScriptedHost host([&](tls::TlsStream& s) {
    s.handshake();
    received = drain(s);
  });
  {
    Client c = Client::connect(host.address(), identity_a().fingerprint());
    const std::string big(kMaxFrame, 'x');
    const Failure f = failure_of([&] { c.invoke({"get_accounts", {{"note", big}}}); });
    EXPECT_EQ(f.kind, ErrorKind::Invalid);
    EXPECT_EQ(f.sentence,
              "That request is too large to send to the computer hosting the budget. Sign in "
              "again from Sharing, and send less at a time.");
    EXPECT_TRUE(c.broken());
  }
  EXPECT_TRUE(eventually([&] { return host.finished() == 1; }));
  EXPECT_EQ(received.load(), 0u);
}

}  // namespace
}  // namespace vk::net::testing
