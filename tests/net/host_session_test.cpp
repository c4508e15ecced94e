// The host session over real TLS connections to 127.0.0.1: pairing, signing
// in with its throttles, invoking, watching, and cutting people off.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "boundary/devices.h"
#include "boundary/password_hash.h"
#include "database/repository/devices_store.h"
#include "host_support.h"
#include "net/computer_name.h"
#include "net/pairing.h"

namespace vk::net::testing {
namespace {

using boundary::Access;
using boundary::Area;

constexpr const char* kNoMatch = "That login and password do not match.";
constexpr const char* kTooMany = "Too many sign-in attempts. Please wait a moment and try again.";
constexpr const char* kUnknownComputer =
    "This computer is not connected to that budget any more. It will need to be paired again.";

bool is_hex64(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string proof_for(const std::string& code) {
  return pairing::pairing_proof(code, identity_a().certificate_der());
}

TEST(HostPairing, FiveWrongProofsCountDownThenPairingCloses) {
  HostFixture f;
  f.state->open_pairing();
  auto p = f.peer();
  const char* expected[] = {
      "That code did not match. 4 more tries before pairing closes.",
      "That code did not match. 3 more tries before pairing closes.",
      "That code did not match. 2 more tries before pairing closes.",
      "That code did not match. 1 more try before pairing closes.",
      "That code did not match, and pairing has now closed. Ask whoever hosts the budget to start "
      "it again.",
      "This computer is not accepting new connections right now. Ask whoever hosts the budget to "
      "start pairing.",
  };
  for (const char* sentence : expected) {
    auto r = refusal(p->ask(proto::Pair{std::string(64, '0'), "Laptop", std::nullopt}));
    EXPECT_EQ(r.sentence, sentence);
    EXPECT_EQ(r.retry_after_secs, std::nullopt);
  }
  EXPECT_FALSE(f.state->is_pairing());
}

TEST(HostPairing, ACorrectProofAfterThreeHundredSecondsIsRefusedAndClosesTheWindow) {
  HostFixture f;
  const std::string code = f.state->open_pairing();
  f.advance(300s);
  auto p = f.peer();
  EXPECT_EQ(refusal(p->ask(proto::Pair{proof_for(code), "Laptop", std::nullopt})).sentence,
            "That code did not match, and pairing has now closed. Ask whoever hosts the budget to "
            "start it again.");
  EXPECT_EQ(refusal(p->ask(proto::Pair{proof_for(code), "Laptop", std::nullopt})).sentence,
            "This computer is not accepting new connections right now. Ask whoever hosts the "
            "budget to start pairing.");
}

TEST(HostPairing, ACorrectProofPairsStoresOnlyTheHashAndRepairingKeepsTheRow) {
  HostFixture f;
  std::string code = f.state->open_pairing();
  auto p = f.peer();
  // Typed in lower case with a dash: the same code.
  std::string typed = code.substr(0, 4) + "-" + code.substr(4);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto paired =
      expect_kind<proto::Paired>(p->ask(proto::Pair{proof_for(typed), "  Laptop ", std::nullopt}));
  EXPECT_TRUE(is_hex64(paired.device_token));
  EXPECT_EQ(paired.host_proof, pairing::host_proof(code, p->certificate()));
  EXPECT_NE(paired.host_proof, proof_for(code));
  EXPECT_FALSE(f.state->is_pairing()) << "a successful pairing closes the window";

  auto rows = f.db->with_connection([](database::Connection& c) {
    std::vector<std::vector<std::string>> out;
    auto st = c.prepare(
        "SELECT id, label, token_hash, paired_at, COALESCE(last_seen_at, ''), is_revoked FROM "
        "devices");
    while (st.step()) {
      std::vector<std::string> row;
      for (int i = 0; i < 5; ++i) row.push_back(st.column_text(i));
      row.push_back(std::to_string(st.column_int64(5)));
      out.push_back(row);
    }
    return out;
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "Laptop");
  EXPECT_EQ(rows[0][2], pairing::token_hash(paired.device_token));
  for (const auto& column : rows[0]) EXPECT_EQ(column.find(paired.device_token), std::string::npos);
  EXPECT_EQ(rows[0][4], "") << "no sign-in yet";

  // Pairing again with the token it holds: same row, new token, old one dead.
  code = f.state->open_pairing();
  auto again =
      expect_kind<proto::Paired>(p->ask(proto::Pair{proof_for(code), "Den", paired.device_token}));
  auto listed = f.db->with_connection(
      [](database::Connection& c) { return boundary::devices::list_devices(c); });
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, rows[0][0]);
  EXPECT_EQ(listed[0].label, "Den");
  EXPECT_NE(again.device_token, paired.device_token);
  EXPECT_FALSE(f.db->with_connection([&](database::Connection& c) {
    return pairing::device_for_token(c, paired.device_token).has_value();
  }));
}

TEST(HostPairing, PairingWhileSignedInIsRefusedAndLeavesTheWindowOpen) {
  HostFixture f;
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  auto p = f.peer();
  expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
  const std::string code = f.state->open_pairing();
  EXPECT_EQ(refusal(p->ask(proto::Pair{proof_for(code), "x", std::nullopt})).sentence,
            "This computer is already connected.");
  EXPECT_TRUE(f.state->is_pairing());
}

TEST(HostSignIn, AuthenticatedCarriesTheTicketAndTheHostsName) {
  HostFixture f;
  f.person("ann", "Ann Smith", {{Area::Money, Access::Read}});
  const std::string token = f.paired();
  auto p = f.peer();
  auto a = expect_kind<proto::Authenticated>(p->ask(sign_in(token, " ANN ")));
  EXPECT_EQ(a.display_name, "Ann Smith");
  EXPECT_FALSE(a.is_owner);
  ASSERT_TRUE(a.watch_ticket);
  EXPECT_TRUE(is_hex64(*a.watch_ticket));
  EXPECT_EQ(a.host_computer, computer_name());
  auto listed = f.db->with_connection(
      [](database::Connection& c) { return boundary::devices::list_devices(c); });
  EXPECT_TRUE(listed.at(0).last_seen_at.has_value())
      << "a sign-in is recorded on the computer's row";
}

TEST(HostSignIn, UnknownTokensAreThrottledByAddressNeverAgainstTheLogin) {
  HostFixture f;
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  auto p = f.peer();
  const std::string stranger(64, 'a');
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(refusal(p->ask(sign_in(stranger, "ann"))).sentence, kUnknownComputer);
  auto locked = refusal(p->ask(sign_in(stranger, "ann")));
  EXPECT_EQ(locked.sentence, kTooMany);
  EXPECT_EQ(locked.retry_after_secs, 2u);
  f.advance(3s);

  // Ann's own count starts at nothing: three failures pass without a lock,
  // the fourth locks for 2 s, the next one after it for 4 s, and the waits
  // stop growing at 300 s.
  for (int i = 0; i < 4; ++i) {
    auto r = refusal(p->ask(sign_in(token, "ann", "wrong")));
    EXPECT_EQ(r.sentence, kNoMatch) << i;
    EXPECT_EQ(r.retry_after_secs, std::nullopt);
  }
  // While locked, the lock-out comes before the token is even looked at.
  EXPECT_EQ(refusal(p->ask(sign_in(stranger, "Ann"))).retry_after_secs, 2u);
  f.advance(2s);
  EXPECT_EQ(refusal(p->ask(sign_in(token, "ann", "wrong"))).sentence, kNoMatch);
  EXPECT_EQ(refusal(p->ask(sign_in(token, "ann"))).retry_after_secs, 4u);
  for (int failure = 6; failure <= 12; ++failure) {
    f.advance(301s);
    EXPECT_EQ(refusal(p->ask(sign_in(token, "ann", "wrong"))).sentence, kNoMatch);
  }
  EXPECT_EQ(refusal(p->ask(sign_in(token, "ann"))).retry_after_secs, 300u);
  f.advance(301s);
  expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
}

TEST(HostSignIn, AComputerIsLockedByItsOwnFailuresInARowWhateverLoginsItNames) {
  HostFixture f;
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  auto p = f.peer();
  for (int i = 1; i <= 4; ++i) {
    auto r = refusal(p->ask(sign_in(token, "made-up-" + std::to_string(i), "guess")));
    EXPECT_EQ(r.sentence, kNoMatch) << i;
    EXPECT_EQ(r.retry_after_secs, std::nullopt) << i;
  }
  // Ann never failed, yet from this computer even her password waits.
  EXPECT_EQ(refusal(p->ask(sign_in(token, "ann"))).retry_after_secs, 2u);
  f.advance(2s);
  EXPECT_EQ(refusal(p->ask(sign_in(token, "made-up-5", "guess"))).sentence, kNoMatch);
  EXPECT_EQ(refusal(p->ask(sign_in(token, "ann"))).retry_after_secs, 4u);
  f.advance(4s);
  expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
  // The success cleared the computer's count: three failures lock nothing.
  for (int i = 6; i <= 8; ++i)
    EXPECT_EQ(refusal(p->ask(sign_in(token, "made-up-" + std::to_string(i), "guess"))).sentence,
              kNoMatch);
  expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
}

TEST(HostSignIn, FortyFiveMadeUpLoginsAtOnceCostFourChecksRunTwoAtATime) {
  HostFixture f;
  f.person("ann", "Ann", {});
  const std::string guesser = f.paired("Guesser");
  const std::string desk = f.paired("Desk");
  constexpr int kConnections = 3;
  constexpr int kEach = 15;
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < kConnections; ++i) {
    peers.push_back(f.peer());
    peers.back()->handshake();
  }
  std::vector<std::vector<proto::ServerMessage>> answers(kConnections);
  std::latch start(kConnections);
  std::vector<std::thread> guessing;
  for (int i = 0; i < kConnections; ++i)
    guessing.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int j = 0; j < kEach; ++j)
        answers[i].push_back(peers[i]->ask(
            sign_in(guesser, "made-up-" + std::to_string(i) + "-" + std::to_string(j), "guess")));
    });
  for (auto& t : guessing) t.join();

  int checked = 0, throttled = 0;
  for (const auto& of_one : answers)
    for (const auto& answer : of_one) {
      const proto::Refused r = refusal(answer);
      if (r.sentence == kNoMatch) {
        ++checked;
      } else {
        EXPECT_EQ(r.sentence, kTooMany);
        EXPECT_GE(r.retry_after_secs.value_or(0), 2u);
        ++throttled;
      }
    }
  // The fourth failure locks the computer; a check already running beside
  // it still ends, and every later one is refused before it starts.
  EXPECT_GE(checked, 4);
  EXPECT_LE(checked, 5);
  EXPECT_EQ(checked + throttled, kConnections * kEach);
  EXPECT_EQ(f.state->password_checks().peak(), 2u)
      << "three sign-ins arrived together; two were checked at once, the third waited";

  // The lock is the guessing computer's alone.
  EXPECT_EQ(refusal(peers[0]->ask(sign_in(guesser, "ann"))).sentence, kTooMany);
  expect_kind<proto::Authenticated>(f.peer()->ask(sign_in(desk, "ann")));
}

TEST(HostInvoke, RunsAsTheSignedInPersonWithRefusalsInsideTheReply) {
  HostFixture f;
  f.person("ann", "Ann", {{Area::Money, Access::Read}});
  f.person("bo", "Bo", {{Area::Planning, Access::Read}});
  const std::string token = f.paired();
  auto p = f.peer();
  EXPECT_EQ(refusal(p->ask(invoke("get_accounts"))).sentence, "Please sign in first.");

  expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
  auto ok = expect_kind<proto::Reply>(p->ask(invoke("get_accounts")));
  ASSERT_TRUE(ok.response.is_ok()) << ok.response.sentence();
  EXPECT_EQ(ok.response.value(), models::Json::array());

  auto denied =
      expect_kind<proto::Reply>(p->ask(invoke("create_account", {{"request", {{"name", "x"}}}})));
  ASSERT_FALSE(denied.response.is_ok());
  EXPECT_EQ(denied.response.sentence(),
            "Ann needs write access to Money to do that, but currently has read.");

  // Signing in again on the same connection, as someone else.
  expect_kind<proto::Authenticated>(p->ask(sign_in(token, "bo")));
  auto bo = expect_kind<proto::Reply>(p->ask(invoke("get_accounts")));
  EXPECT_EQ(bo.response.sentence(),
            "Bo needs read access to Money to do that, but currently has no access.");
}

TEST(HostInvoke, AMessageThatCannotBeReadIsRefusedAndTheConnectionStaysUsable) {
  HostFixture f;
  auto p = f.peer();
  p->send_text(R"({"type":"invoke","request":{"command":"get_accounts"}} x)");
  EXPECT_EQ(
      refusal(p->read()).sentence.rfind("That message could not be read: trailing characters", 0),
      0u);
  p->send_text("");
  EXPECT_EQ(refusal(p->read()).sentence.rfind("That message could not be read: ", 0), 0u);
  EXPECT_EQ(refusal(p->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
}

// A signed-in person holding one edit hold, with a watch connection.
struct HeldSeat {
  HostFixture f;
  std::string token = f.paired("Laptop");
  std::string ann = f.person("ann", "Ann", {{Area::Money, Access::Write}});
  std::unique_ptr<Peer> main = f.peer();
  std::unique_ptr<Peer> watcher = f.peer();
  uint64_t before = 0;

  HeldSeat() {
    auto a = expect_kind<proto::Authenticated>(main->ask(sign_in(token, "ann")));
    auto held = expect_kind<proto::Reply>(
        main->ask(invoke("lease_acquire", {{"kind", "account"}, {"recordId", "acc-1"}})));
    EXPECT_TRUE(held.response.is_ok()) << held.response.sentence();
    expect_kind<proto::Watching>(watcher->ask(proto::Watch{*a.watch_ticket}));
    expect_kind<proto::Nudge>(watcher->read());
    before = f.seq();
  }
};

// Reads past the nudges to the frame a watch connection ends with.
proto::ServerMessage last_on_watch(Peer& watcher) {
  for (;;) {
    proto::ServerMessage m = watcher.read();
    if (!std::holds_alternative<proto::Nudge>(m)) return m;
  }
}

// Revoking the computer or deactivating its person, as the owner does it:
// within a second the seat is gone, the holds are released once, the watch
// hears why and ends, and the signed-in connection says why unasked (read
// as the answer to its next request) and reads nothing more.
TEST(HostCutOff, RevokingOrDeactivatingEndsTheSeatWithinASecondAndBothConnectionsHearWhy) {
  struct Case {
    const char* how;
    const char* sentence;
    const char* signing_in_again;
  };
  const Case cases[] = {
      {"revoke_device",
       "This computer is no longer connected to that budget. It will need to be paired again.",
       kUnknownComputer},
      {"set_user_active",
       "Your access to this budget has been removed. Ask whoever manages it if that is a mistake.",
       kNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    HeldSeat s;
    ASSERT_EQ(s.f.state->connected().size(), 1u);
    const auto at = Clock::now();
    auto r = std::string(c.how) == "revoke_device"
                 ? s.f.as_owner("revoke_device", {{"deviceId", s.f.device_id_of(s.token)}})
                 : s.f.as_owner("set_user_active", {{"userId", s.ann}, {"isActive", false}});
    ASSERT_TRUE(r.is_ok()) << r.sentence();

    EXPECT_EQ(refusal(last_on_watch(*s.watcher)).sentence, c.sentence);
    EXPECT_TRUE(s.watcher->closed_by_host());
    EXPECT_TRUE(s.f.state->connected().empty());
    EXPECT_LT(Clock::now() - at, 1s);
    const auto freed = [&] {
      const auto kinds = s.f.notice_kinds_after(s.before);
      return std::count(kinds.begin(), kinds.end(), "record_freed");
    };
    EXPECT_EQ(freed(), 1);

    EXPECT_EQ(refusal(s.main->ask(invoke("get_accounts"))).sentence, c.sentence);
    // The connection takes its place among those not signed in just after
    // it sends the refusal.
    EXPECT_TRUE(eventually([&] { return s.f.state->unsigned_places().size() == 1u; }))
        << "waits as one not signed in";
    EXPECT_EQ(refusal(s.f.peer()->ask(sign_in(s.token, "ann"))).sentence, c.signing_in_again);
    EXPECT_EQ(freed(), 1) << "released once";
  }
}

TEST(HostCutOff, ARevocationWrittenByAnotherConnectionIsSeenAtTheNextRequest) {
  HeldSeat s;  // has asked once, so the checks of that request are known
  ASSERT_TRUE(expect_kind<proto::Reply>(s.main->ask(invoke("get_accounts"))).response.is_ok());
  {
    auto other = database::Connection::open(s.f.folder.path() / "vornkettle.db");
    auto st = other.prepare("UPDATE devices SET is_revoked = 1 WHERE id = ?1");
    st.bind(1, s.f.device_id_of(s.token));
    st.run();
  }
  EXPECT_EQ(
      refusal(s.main->ask(invoke("get_accounts"))).sentence,
      "This computer is no longer connected to that budget. It will need to be paired again.");
}

// A watch whose computer sends signs of life ends, with its seat and the
// connection it signed in on, once they stop; a watch of today's protocol,
// which sends none, is not held to them.
TEST(HostWatch, AWatchWhoseSignsOfLifeStopEndsWithItsSeatAndOneThatNeverSentThemStays) {
  host::HostOptions options = test_options();
  options.nudge_interval = 100ms;
  options.watch_silence = 600ms;
  HostFixture f(options);
  f.person("ann", "Ann", {});
  const std::string token = f.paired();

  auto main = f.peer();
  auto a = expect_kind<proto::Authenticated>(main->ask(sign_in(token, "ann")));
  auto w = f.peer();
  EXPECT_TRUE(expect_kind<proto::Watching>(w->ask(proto::Watch{*a.watch_ticket, true})).keep_alive);
  for (const auto start = Clock::now(); Clock::now() - start < 1200ms;) {
    expect_kind<proto::Nudge>(w->read());
    w->send_text("");
  }
  EXPECT_EQ(f.state->connected().size(), 1u) << "answered nudges keep it";
  const auto quiet = Clock::now();
  EXPECT_TRUE(w->closed_by_host());
  EXPECT_TRUE(main->closed_by_host());
  EXPECT_LT(Clock::now() - quiet, 1500ms);
  EXPECT_TRUE(f.state->connected().empty());

  auto old_main = f.peer();
  auto b = expect_kind<proto::Authenticated>(old_main->ask(sign_in(token, "ann")));
  auto old_watch = f.peer();
  EXPECT_FALSE(
      expect_kind<proto::Watching>(old_watch->ask(proto::Watch{*b.watch_ticket})).keep_alive);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(f.state->connected().size(), 1u);
  expect_kind<proto::Nudge>(old_watch->read());
}

TEST(HostCutOff, HoldsStayWhileThePersonIsSignedInElsewhereAndGoWithTheLastSeat) {
  HeldSeat s;
  const std::string other = s.f.paired("Desk");
  auto second = s.f.peer();
  expect_kind<proto::Authenticated>(second->ask(sign_in(other, "ann")));
  s.main.reset();  // the first computer goes away
  EXPECT_TRUE(s.watcher->closed_by_host()) << "its watch ends with its seat";
  EXPECT_TRUE(eventually([&] { return s.f.state->connected().size() == 1; }));
  EXPECT_TRUE(s.f.notice_kinds_after(s.before).empty());
  second.reset();
  EXPECT_TRUE(eventually([&] {
    return s.f.notice_kinds_after(s.before) == std::vector<std::string>{"record_freed"};
  }));
}

TEST(HostWatch, ATicketWorksOnceAndNudgesFollowEveryPublish) {
  HostFixture f;
  f.person("ann", "Ann", {{Area::Money, Access::Write}});
  const std::string token = f.paired();
  auto p = f.peer();
  EXPECT_EQ(refusal(p->ask(proto::Watch{std::string(64, 'b')})).sentence,
            "That session has ended. Sign in again to hear about changes.");
  auto a = expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
  EXPECT_EQ(refusal(p->ask(proto::Watch{*a.watch_ticket})).sentence,
            "This connection is already signed in.");

  auto w = f.peer();
  expect_kind<proto::Watching>(w->ask(proto::Watch{*a.watch_ticket}));
  EXPECT_EQ(expect_kind<proto::Nudge>(w->read()).mark, f.shared->news().current_mark());
  for (int i = 0; i < 3; ++i) {
    auto created = expect_kind<proto::Reply>(
        p->ask(invoke("lease_acquire", {{"kind", "account"}, {"recordId", "a"}})));
    ASSERT_TRUE(created.response.is_ok());
    EXPECT_EQ(expect_kind<proto::Nudge>(w->read()).mark, f.shared->news().current_mark());
  }
  auto again = f.peer();
  EXPECT_EQ(refusal(again->ask(proto::Watch{*a.watch_ticket})).sentence,
            "That session has ended. Sign in again to hear about changes.");

  // A new sign-in on the connection ends the old seat: its ticket and watch go.
  auto b = expect_kind<proto::Authenticated>(p->ask(sign_in(token, "ann")));
  EXPECT_NE(b.watch_ticket, a.watch_ticket);
  EXPECT_TRUE(w->closed_by_host());
}

TEST(HostSeats, ConnectedListsByPersonThenComputerAsBytes) {
  HostFixture f;
  f.person("ann1", "Ann", {});
  f.person("ann2", "ann", {});
  const std::string desk = f.paired("Desk"), laptop = f.paired("laptop");
  auto p1 = f.peer(), p2 = f.peer(), p3 = f.peer();
  expect_kind<proto::Authenticated>(p1->ask(sign_in(desk, "ann2")));
  expect_kind<proto::Authenticated>(p2->ask(sign_in(laptop, "ann1")));
  expect_kind<proto::Authenticated>(p3->ask(sign_in(desk, "ann1")));
  std::vector<std::string> order;
  for (const auto& seat : f.state->connected()) {
    order.push_back(seat.person + "/" + seat.computer);
    EXPECT_EQ(seat.connected_at, seat.last_active_at);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Ann/Desk", "Ann/laptop", "ann/Desk"}));
  EXPECT_EQ(f.state->connected()[0].to_json().dump(),
            R"({"person":"Ann","computer":"Desk","connected_at":")" +
                f.state->connected()[0].connected_at + R"(","last_active_at":")" +
                f.state->connected()[0].connected_at + R"("})");
}

}  // namespace
}  // namespace vk::net::testing

namespace vk::net::testing {
namespace {

constexpr const char* kWrongCurrent = "Your current password is not right.";
constexpr const char* kTooManyPasswords =
    "Too many wrong passwords. Please wait a moment and try again.";

// Signed-in connections of one person on one computer.
std::vector<std::unique_ptr<Peer>> signed_in(HostFixture& f, const std::string& token,
                                             const std::string& login, int count) {
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < count; ++i) {
    peers.push_back(f.peer());
    expect_kind<proto::Authenticated>(peers.back()->ask(sign_in(token, login)));
  }
  return peers;
}

TEST(HostPasswordChecks, WrongCurrentPasswordsAreCheckedTwoAtATimeAndLockTheLoginAsSignInsDo) {
  host::HostOptions options = test_options();
  options.max_connections = 1000;
  HostFixture f(options);
  f.person("reader", "Reader", {{Area::Money, Access::Read}});
  f.person("ann", "Ann", {});
  const std::string reader_desk = f.paired("Reader's");
  constexpr int kConnections = 12;
  constexpr int kEach = 10;
  auto peers = signed_in(f, reader_desk, "reader", kConnections);

  const uint64_t runs_before = boundary::argon2_runs();
  std::vector<std::vector<boundary::Response>> answers(kConnections);
  std::latch start(kConnections);
  std::vector<std::thread> guessing;
  for (int i = 0; i < kConnections; ++i)
    guessing.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int j = 0; j < kEach; ++j)
        answers[i].push_back(
            expect_kind<proto::Reply>(
                peers[i]->ask(invoke("change_own_password", {{"currentPassword", "guess"},
                                                             {"newPassword", "Newsecret123"}})))
                .response);
    });
  for (auto& t : guessing) t.join();
  const uint64_t runs = boundary::argon2_runs() - runs_before;

  int wrong = 0, locked = 0;
  for (const auto& of_one : answers)
    for (const auto& r : of_one) {
      ASSERT_FALSE(r.is_ok());
      if (r.sentence() == kWrongCurrent)
        ++wrong;
      else if (r.sentence() == kTooManyPasswords)
        ++locked;
      else
        ADD_FAILURE() << r.sentence();
    }
  // The fourth wrong password locks the login; a check already running
  // beside it still ends, and every later one is refused before it starts.
  EXPECT_GE(wrong, 4);
  EXPECT_LE(wrong, 5);
  EXPECT_EQ(wrong + locked, kConnections * kEach);
  EXPECT_EQ(runs, static_cast<uint64_t>(wrong));
  EXPECT_EQ(f.state->password_checks().peak(), 2u);

  // The lock is the one a sign-in meets; another person's sign-in is not
  // held up.
  EXPECT_EQ(refusal(f.peer()->ask(sign_in(reader_desk, "reader"))).sentence, kTooMany);
  expect_kind<proto::Authenticated>(f.peer()->ask(sign_in(f.paired("Desk"), "ann")));
}

proto::Invoke change_own(const std::string& current) {
  return invoke("change_own_password",
                {{"currentPassword", current}, {"newPassword", "Newsecret123"}});
}

// The most answers a connection can have had in `t` when, from the fourth
// refused check in a row, each next request waits a pause doubling from
// `pause` up to `limit`.
int most_answers(Clock::duration t, Clock::duration pause, Clock::duration limit) {
  int answers = 4;
  Clock::duration waited{};
  for (; waited + pause <= t; pause = std::min(pause * 2, limit)) {
    waited += pause;
    ++answers;
  }
  return answers;
}

TEST(HostPasswordChecks, AStreamOfRefusedChecksIsAnsweredEveryTimeWhileEachConnectionIsHeldBack) {
  host::HostOptions options = test_options();
  options.max_connections = 1000;
  options.check_pause = 20ms;
  options.check_pause_limit = 160ms;
  HostFixture f(options);
  f.person("reader", "Reader", {{Area::Money, Access::Read}});
  const std::string reader_desk = f.paired("Reader's");
  constexpr int kConnections = 12;
  auto peers = signed_in(f, reader_desk, "reader", kConnections);

  // Each connection asks again as soon as it is answered, for 1.5 s.
  std::vector<std::vector<boundary::Response>> answers(kConnections);
  std::vector<Clock::duration> took(kConnections);
  std::latch start(kConnections);
  std::vector<std::thread> guessing;
  for (int i = 0; i < kConnections; ++i)
    guessing.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto began = Clock::now();
      while (Clock::now() - began < 1500ms)
        answers[i].push_back(
            expect_kind<proto::Reply>(peers[i]->ask(change_own("guess"))).response);
      took[i] = Clock::now() - began;
    });
  for (auto& t : guessing) t.join();

  int wrong = 0;
  for (int i = 0; i < kConnections; ++i) {
    // Without the pauses each connection had hundreds of answers.
    EXPECT_LE(static_cast<int>(answers[i].size()), most_answers(took[i], 20ms, 160ms)) << i;
    for (const auto& r : answers[i]) {
      ASSERT_FALSE(r.is_ok());
      if (r.sentence() == kWrongCurrent)
        ++wrong;
      else
        EXPECT_EQ(r.sentence(), kTooManyPasswords);
    }
  }
  EXPECT_GE(wrong, 4);
  EXPECT_LE(wrong, 5);
  EXPECT_GT(f.state->held_back(), 0u);
}

TEST(HostPasswordChecks, ThreeRefusedChecksInARowHoldNothingBackAndOneThatPassesEndsTheRun) {
  // A pause would outlast the peer's 10 s read time-out.
  host::HostOptions options = test_options();
  options.check_pause = 30s;
  options.check_pause_limit = 30s;
  HostFixture f(options);
  f.person("reader", "Reader", {{Area::Money, Access::Read}});
  f.person("ann", "Ann", {});
  const std::string reader_desk = f.paired("Reader's"), desk = f.paired("Desk");
  auto p = std::move(signed_in(f, reader_desk, "reader", 1).front());

  struct Step {
    const char* current;
    const char* sentence;  // null: the change is made
  };
  const Step steps[] = {{"guess", kWrongCurrent}, {"guess", kWrongCurrent},
                        {"guess", kWrongCurrent}, {"Secret123", nullptr},
                        {"guess", kWrongCurrent}, {"guess", kWrongCurrent},
                        {"guess", kWrongCurrent}};
  for (const Step& step : steps) {
    auto r = expect_kind<proto::Reply>(p->ask(change_own(step.current))).response;
    if (step.sentence)
      EXPECT_EQ(r.sentence(), step.sentence) << step.current;
    else
      EXPECT_TRUE(r.is_ok()) << r.to_text();
  }
  EXPECT_EQ(f.state->held_back(), 0u);

  // The fourth in a row is answered, and the connection's next request waits.
  EXPECT_EQ(expect_kind<proto::Reply>(p->ask(change_own("guess"))).response.sentence(),
            kWrongCurrent);
  EXPECT_TRUE(eventually([&] { return f.state->held_back() == 1; }));

  // Refused sign-ins count the same way.
  auto q = f.peer();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(refusal(q->ask(sign_in(desk, "ann", "wrong"))).sentence, kNoMatch) << i;
  EXPECT_TRUE(eventually([&] { return f.state->held_back() == 2; }));
}

// A request already sent when the seat is cut from outside lies in the
// socket before the end of stream the cut makes, so the connection reads it
// first: it is answered with why, as that end would have been, and the
// connection waits as one not signed in as it does then. Here the request
// arrives while the connection is held back after four refused checks,
// which reads nothing until the cut wakes it.
TEST(HostCutOff, ARequestAlreadySentWhenTheSeatIsCutIsAnsweredWithWhyAndTheConnectionWaits) {
  host::HostOptions options = test_options();
  options.check_pause = 30s;
  options.check_pause_limit = 30s;
  HostFixture f(options);
  f.person("ann", "Ann", {{Area::Money, Access::Write}});
  const std::string token = f.paired("Laptop");
  auto p = std::move(signed_in(f, token, "ann", 1).front());
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(expect_kind<proto::Reply>(p->ask(change_own("guess"))).response.is_ok()) << i;
  ASSERT_TRUE(eventually([&] { return f.state->held_back() == 1; }));
  p->send(invoke("get_accounts"));
  ASSERT_TRUE(f.as_owner("revoke_device", {{"deviceId", f.device_id_of(token)}}).is_ok());

  EXPECT_EQ(refusal(p->read()).sentence, host::kRevoked);
  EXPECT_TRUE(f.state->connected().empty());
  // The host neither closes the connection at once nor sends more.
  EXPECT_FALSE(p->stirs_within(300ms));
  EXPECT_EQ(f.state->unsigned_places().size(), 1u) << "waits as one not signed in";
}

TEST(HostPasswordChecks, ARightCurrentPasswordChangesItInsideTheGate) {
  HostFixture f;
  f.person("reader", "Reader", {{Area::Money, Access::Read}});
  const std::string token = f.paired("Reader's");
  auto p = std::move(signed_in(f, token, "reader", 1).front());
  EXPECT_TRUE(expect_kind<proto::Reply>(
                  p->ask(invoke("change_own_password", {{"currentPassword", "Secret123"},
                                                        {"newPassword", "Newsecret123"}})))
                  .response.is_ok());
  EXPECT_EQ(refusal(f.peer()->ask(sign_in(token, "reader"))).sentence, kNoMatch);
  expect_kind<proto::Authenticated>(f.peer()->ask(sign_in(token, "reader", "Newsecret123")));
  EXPECT_GE(f.state->password_checks().peak(), 1u);
}

TEST(HostPasswordChecks, AnotherComputersSignInWaitsForAboutOneCheckBehindAStreamOfSignIns) {
  host::HostOptions options = test_options();
  options.max_connections = 1000;
  options.max_unsigned = 1000;
  options.max_unsigned_per_peer = 1000;
  HostFixture f(options);
  f.person("reader", "Reader", {{Area::Money, Access::Read}});
  f.person("ann", "Ann", {});
  const std::string reader_desk = f.paired("Reader's");
  const std::string desk = f.paired("Desk");
  constexpr int kConnections = 12;
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < kConnections; ++i) {
    peers.push_back(f.peer());
    peers.back()->handshake();
  }
  // Right passwords, never throttled, one after another on every connection.
  std::atomic<bool> done{false};
  std::vector<std::thread> streaming;
  for (int i = 0; i < kConnections; ++i)
    streaming.emplace_back([&, i] {
      while (!done.load()) peers[i]->ask(sign_in(reader_desk, "reader"));
    });
  std::this_thread::sleep_for(300ms);

  // How many checks began while Ann's sign-in was on its way: its own, one
  // that took the other place while it waited or ran, and those that took
  // the places freed while its reply travelled back, one or two on a busy
  // machine (on two loaded processors a run counted 5). A gate
  // that let the checks through in order of arrival would count every
  // other connection's queued check ahead of Ann's: 12 to 14 here.
  std::vector<uint64_t> during;
  for (int i = 0; i < 5; ++i) {
    auto ann = f.peer();
    ann->handshake();
    const uint64_t before = boundary::argon2_runs();
    expect_kind<proto::Authenticated>(ann->ask(sign_in(desk, "ann")));
    during.push_back(boundary::argon2_runs() - before);
  }
  done.store(true);
  for (auto& t : streaming) t.join();
  std::sort(during.begin(), during.end());
  EXPECT_LE(during[2], 6u) << "median of checks begun during another computer's sign-in";
}

}  // namespace
}  // namespace vk::net::testing
