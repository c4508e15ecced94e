// A joined computer against hosts that pair and sign in like the real one
// and then misbehave, through the sharing commands of a real instance: a
// host on 127.0.0.3 that drips its answer, sends empty pieces, or claims a
// reply larger than any budget makes. Each is given up on within its bound,
// the status and leaving answer meanwhile, and the joined computer's memory
// stays near the reply limit whatever the host claims.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "allocation_watch.h"
#include "host_support.h"
#include "instance_support.h"
#include "models/transaction_list.h"
#include "net/listing_stream.h"
#include "net/pairing.h"
#include "scripted_host.h"
#include "support/sanitizer.h"

namespace vk::net::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCode = "ABCD2345";
constexpr const char* kTooSlow =
    "The connection to the computer hosting the budget was lost: it answered too slowly.";
// An answer refused for its form (too large, not text, an empty piece): the
// reader's words go to the log, not to the person.
constexpr const char* kUnusableAnswer =
    "The computer hosting the budget sent an answer this computer cannot use. Sign in again from "
    "Sharing; if it happens again, update vornKettle on both computers.";

// What the host does in place of answering.
using Stall = std::function<void(tls::TlsStream&)>;

// Writes until the joined computer goes away.
void write_all(tls::TlsStream& s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) done += s.write_some(bytes.data() + done, bytes.size() - done);
  s.flush();
}

// Pairs and signs in as the real host does (replies in pieces agreed), then
// meets the first request (or, with stall_pairing, the pairing) with stall.
ScriptedHost::Script playing(Stall stall, bool stall_pairing = false) {
  return [stall = std::move(stall), stall_pairing](tls::TlsStream& s) {
    for (;;) {
      const proto::ClientMessage m = proto::decode_client(read_frame(s));
      if (std::holds_alternative<proto::Pair>(m)) {
        if (stall_pairing) return stall(s);
        send(s, proto::Paired{std::string(64, 'd'),
                              pairing::host_proof(kCode, identity_b().certificate_der())});
      } else if (std::holds_alternative<proto::Authenticate>(m)) {
        send(s, proto::Authenticated{"Hostile", false, std::nullopt, "Hostile", true});
      } else {
        return stall(s);
      }
    }
  };
}

Stall empty_pieces() {
  return [](tls::TlsStream& s) {
    std::string burst;
    for (int i = 0; i < 4096; ++i) burst.append("\x80\0\0\0", 4);
    for (;;) write_all(s, burst);
  };
}

// A well-formed reply, one byte every 200 ms.
Stall drip(std::atomic<int>* dripped = nullptr) {
  return [dripped](tls::TlsStream& s) {
    const std::string text = R"({"type":"reply","response":{"status":"ok","value":[]}})";
    std::string frame("\0\0\0", 3);
    frame.push_back(static_cast<char>(text.size()));
    frame += text;
    for (char c : frame) {
      write_all(s, std::string(1, c));
      if (dripped) ++*dripped;
      std::this_thread::sleep_for(200ms);
    }
  };
}

class HostileHost : public ::testing::Test {
 protected:
  // Pairs the joining instance with host and, unless asked not to, signs in.
  void join(ScriptedHost& host, std::chrono::milliseconds exchange, bool sign_in = true) {
    sharing_options(joiner.state()).limits.exchange = exchange;
    pair_on(joiner.state(), {host.address().text(), kCode, "Den"});
    if (sign_in) {
      const HostingStatus s = connect_on(joiner.state(), {"ann", "Secret123", std::nullopt});
      ASSERT_TRUE(s.connected);
    }
  }
  // The stand-in host's token goes with it: the keychain stand-in is the
  // process's, and other tests pair with the same identity.
  void TearDown() override { forget_on(joiner.state()); }
  std::string get_accounts() {
    return refusal_of([&] {
      invoke_on(joiner.state(), {"get_accounts", nullptr}, models::WrittenForms::Plain);
    });
  }
  Instance joiner;
};

const addresses::Ipv4Address kHostileIp = addresses::Ipv4Address::of(127, 0, 0, 3);

TEST_F(HostileHost, EmptyPiecesAndADrippedAnswerEndTheConnectionWithinTheBoundAsLost) {
  struct Case {
    const char* name;
    Stall stall;
    const char* sentence;
    std::chrono::milliseconds at_least, within;
  };
  const Case cases[] = {
      {"empty pieces without end", empty_pieces(), kUnusableAnswer, 0ms, 1s},
      {"one byte every 200 ms", drip(), kTooSlow, 1900ms, 3500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(playing(c.stall), identity_b(), kHostileIp);
    join(host, 2s);
    const auto started = Clock::now();
    EXPECT_EQ(get_accounts(), c.sentence);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, c.at_least);
    EXPECT_LT(took, c.within);
    const HostingStatus after = status_of(joiner.state());
    EXPECT_FALSE(after.connected);
    EXPECT_EQ(after.lost_reason, c.sentence);
    EXPECT_EQ(get_accounts(), c.sentence + std::string(" Nothing here can be shown until you sign "
                                                       "in again from Sharing."));
    disconnect_on(joiner.state());
  }
}

TEST_F(HostileHost, APairingThatDripsIsGivenUpOnWithinItsBound) {
  ScriptedHost host(playing(drip(), /*stall_pairing=*/true), identity_b(), kHostileIp);
  sharing_options(joiner.state()).limits.exchange = 2s;
  const auto started = Clock::now();
  EXPECT_EQ(refusal_of([&] {
              pair_on(joiner.state(), {host.address().text(), kCode, "Den"});
            }),
            kTooSlow);
  const auto took = Clock::now() - started;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 3500ms);
  EXPECT_EQ(joiner.setting(kSavedHostSetting), std::nullopt);
}

TEST_F(HostileHost, TheStatusAndLeavingAnswerWhileAnExchangeWaitsAndLeavingEndsIt) {
  std::atomic<int> dripped{0};
  ScriptedHost host(playing(drip(&dripped)), identity_b(), kHostileIp);
  join(host, 60s);
  auto call = std::async(std::launch::async, [&] { return get_accounts(); });
  ASSERT_TRUE(eventually([&] { return dripped.load() >= 2; })) << "the host never began";

  auto started = Clock::now();
  const HostingStatus during = status_of(joiner.state());
  EXPECT_LT(Clock::now() - started, 200ms);
  EXPECT_TRUE(during.connected);
  EXPECT_EQ(during.signed_in_as, "Hostile");

  started = Clock::now();
  const HostingStatus left = disconnect_on(joiner.state());
  EXPECT_LT(Clock::now() - started, 200ms);
  EXPECT_FALSE(left.connected);
  EXPECT_FALSE(left.lost_reason);

  ASSERT_EQ(call.wait_for(1s), std::future_status::ready) << "leaving did not end the exchange";
  EXPECT_EQ(call.get(),
            "This computer disconnected from the computer hosting the budget before it answered.");
  const HostingStatus after = status_of(joiner.state());
  EXPECT_FALSE(after.connected);
  EXPECT_FALSE(after.lost_reason) << "leaving is not a lost connection";
}

// The resident set's high-water mark, in bytes (/proc/self/status).
long peak_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(HostileHost, AReplyClaimedPastTheLimitIsRefusedWhenItPassesItWithMemoryNearTheLimit) {
  // A gibibyte and 16 bytes claimed in full pieces of a well-formed reply.
  std::atomic<uint64_t> sent{0};
  constexpr uint64_t kClaim = (uint64_t{1} << 30) + 16;
  ScriptedHost host(
      playing([&](tls::TlsStream& s) {
        std::string piece(4 + kMaxFrame, 'x');
        const std::string head = R"({"type":"reply","response":{"status":"ok","value":")";
        piece.replace(4, head.size(), head);
        for (uint64_t left = kClaim; left > 0;) {
          const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, kMaxFrame));
          left -= n;
          const uint32_t h = n | (left > 0 ? kMorePieces : 0);
          for (int i = 0; i < 4; ++i) piece[i] = static_cast<char>(h >> (24 - 8 * i));
          if (left == 0) piece.replace(4 + n - 3, 3, "\"}}");
          write_all(s, piece.substr(0, 4 + n));
          if (sent == 0) piece.replace(4, head.size(), head.size(), 'x');
          sent += 4 + n;
        }
      }),
      identity_b(), kHostileIp);
  join(host, 20s);
  reset_peak();
  const long before = peak_bytes();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(get_accounts(), kUnusableAnswer);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("a message of " + std::to_string(kMaxPieced + kMaxFrame) +
                     " bytes exceeds the " + std::to_string(kMaxPieced) + " byte limit"),
            std::string::npos)
      << log;
  const long grew = peak_bytes() - before;
  EXPECT_TRUE(eventually([&] { return host.finished() >= 2; }));
  EXPECT_LT(sent.load(), kMaxPieced + 3 * kMaxFrame) << "the joiner read on past the limit";
  // (The sanitizer's allocator keeps freed blocks a while, so its peak says
  // nothing of the program's.)
  if (!vk::testing::kAddressSanitizer) {
    EXPECT_LT(grew, static_cast<long>(kMaxPieced * 3 / 2)) << "peak grew by " << grew << " bytes";
  }
  EXPECT_LE(kMaxPieced, uint64_t{256} << 20) << "a limit a real budget needs, with room";
  EXPECT_GE(kMaxPieced, uint64_t{128} << 20) << "the 100,000-transaction listing is 55 MB";
}

TEST_F(HostileHost, AnAcceptedLargeReplyIsHeldAboutOnceOnItsWayToTheCaller) {
  // About 200 MiB of records, sent in pieces as the real host sends them.
  const std::string record = R"({"id":"t-000000","payee":"Corner Grocer","amount":"-12.34"},)";
  const size_t records = (size_t{200} << 20) / record.size();
  // Written before the peak is taken, as the host's own memory.
  const std::string head = R"({"type":"reply","response":{"status":"ok","value":[)";
  std::string text;
  text.reserve(head.size() + records * record.size() + 2);
  text += head;
  for (size_t i = 0; i < records; ++i) text += record;
  text.back() = ']';
  text += "}}";
  const std::string_view value =
      std::string_view(text).substr(head.size() - 1, text.size() - head.size() - 1);
  ScriptedHost host(playing([&](tls::TlsStream& s) { write_pieced(s, text); }), identity_b(),
                    kHostileIp);
  join(host, 60s);
  reset_peak();
  const long before = peak_bytes();
  boundary::Response reply =
      invoke_on(joiner.state(), {"get_accounts", nullptr}, models::WrittenForms::Plain);
  const long grew = peak_bytes() - before;
  ASSERT_TRUE(reply.is_ok());
  EXPECT_TRUE(models::written_plain(reply.ordered_value()) == value)
      << "the value did not arrive as the host wrote it";
  RecordProperty("peak_growth_bytes", std::to_string(grew));
  // The value and about one block of the message as it came (the received
  // text beside its copy in the reply was twice the value).
  if (!vk::testing::kAddressSanitizer) {
    EXPECT_LT(grew, static_cast<long>(value.size() * 14 / 10))
        << "peak grew by " << grew << " bytes for a value of " << value.size();
  }
}

TEST_F(HostileHost, AnAcceptedListingReachesTheWindowHeldAboutOnce) {
  // About 60 MB of stored-looking transactions, sent in pieces as the real
  // host sends them, asked for as the window asks.
  std::vector<models::Transaction> rows;
  for (size_t i = 0; i < 120'000; ++i) {
    models::Transaction t = models::Transaction::create_with_id(
        "0b6f2c9e-4d1a-4f7e-9a3b-" + std::to_string(100'000'000'000 + i),
        "acct-" + std::to_string(i % 9), models::TransactionType::Expense,
        *models::Decimal::parse(std::to_string(i % 9973) + ".25"),
        *models::Date::parse("2026-03-14"), "Groceries at shop " + std::to_string(i % 700));
    t.payee = "Payee " + std::to_string(i % 300);
    t.category_id = "cat-" + std::to_string(i % 40);
    t.notes = "Note " + std::to_string(i);
    rows.push_back(std::move(t));
  }
  const models::OrderedJson written =
      models::written_transactions(rows, models::KeyOrder::Sorted, models::WrittenForms::Both);
  const std::string text = R"({"type":"reply","response":{"status":"ok","value":)" +
                           std::string(models::written_plain(written)) + "}}";
  const std::string packed(models::written_packed(written));
  const size_t value_bytes = models::written_plain(written).size();
  rows.clear();
  rows.shrink_to_fit();
  ScriptedHost host(playing([&](tls::TlsStream& s) {
                      // The news first (the request playing met), then the listing.
                      send(s, proto::Reply{boundary::Response::ok(
                                  models::OrderedJson{{"mark", {{"run", "r"}, {"seq", 1}}},
                                                      {"notices", models::OrderedJson::array()},
                                                      {"status", "notices"}})});
                      (void)read_frame(s);
                      write_pieced(s, text);
                    }),
                    identity_b(), kHostileIp);
  join(host, 60s);
  const size_t before = reset_live_peak();
  boundary::Response reply = invoke_on(
      joiner.state(), {"get_transactions", models::Json{{"filter", models::Json::object()}}},
      models::WrittenForms::Packed);
  const size_t grew = live_peak() - before;
  ASSERT_TRUE(reply.is_ok()) << reply.sentence();
  EXPECT_TRUE(models::written_packed(reply.ordered_value()) == packed)
      << "the window's form is not the one the host's own window gets";
  RecordProperty("value_bytes", std::to_string(value_bytes));
  RecordProperty("peak_growth_bytes", std::to_string(grew));
  // The text is never held whole, only the stretches being read, beside the
  // window's form as it is written (1.8 times the text; 2.8 times while the
  // text was read whole, and 4.4 times with a tree of it).
  EXPECT_LT(grew, value_bytes * 2)
      << "peak grew by " << grew << " bytes for a value of " << value_bytes;
}

// The news first, then `answer` to every request after it (the listing, and
// the listing asked for again).
Stall listing_answered(std::function<void(tls::TlsStream&)> answer) {
  return [answer = std::move(answer)](tls::TlsStream& s) {
    send(s, proto::Reply{boundary::Response::ok(
                models::OrderedJson{{"mark", {{"run", "r"}, {"seq", 1}}},
                                    {"notices", models::OrderedJson::array()},
                                    {"status", "notices"}})});
    for (;;) {
      (void)read_frame(s);
      answer(s);
    }
  };
}

TEST_F(HostileHost, AListingReadAsItArrivesIsRefusedOrReadAgainAsTheWholeTextWas) {
  std::vector<models::Transaction> rows;
  for (size_t i = 0; i < 30'000; ++i)
    rows.push_back(models::Transaction::create_with_id(
        "t-" + std::to_string(i), "acct-1", models::TransactionType::Expense,
        *models::Decimal::parse("12.5"), *models::Date::parse("2026-03-14"),
        "Shop " + std::to_string(i % 70)));
  const std::string plain(models::written_plain(
      models::written_transactions(rows, models::KeyOrder::Sorted, models::WrittenForms::Plain)));
  ASSERT_GT(plain.size(), 2 * ListingStream::kStretch) << "the listing is read in stretches";
  const std::string head = R"({"type":"reply","response":{"status":"ok","value":)";
  std::string broken = plain;
  broken[plain.size() * 3 / 4] = '\xff';  // in a later stretch
  std::string spaced = plain;
  spaced.insert(spaced.find("},{", plain.size() / 2) + 2, "\n");
  struct Case {
    const char* what;
    std::string text;
    std::string refusal;
    int asked;  // times the listing is asked for
  };
  const std::vector<Case> cases{
      {"not valid UTF-8", head + broken + "}}", kUnusableAnswer, 1},
      {"another shape", head + spaced + "}}", "(no refusal)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> asked{0};
    ScriptedHost host(playing(listing_answered([&](tls::TlsStream& s) {
                        ++asked;
                        write_pieced(s, c.text);
                      })),
                      identity_b(), kHostileIp);
    join(host, 60s);
    std::optional<boundary::Response> reply;
    const std::string refusal = refusal_of([&] {
      reply = invoke_on(joiner.state(),
                        {"get_transactions", models::Json{{"filter", models::Json::object()}}},
                        models::WrittenForms::Packed);
    });
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(asked.load(), c.asked);
    if (reply) {
      ASSERT_TRUE(reply->is_ok());
      // Read the old way: a tree the window packs itself, of the same records.
      const auto read = models::decode<std::vector<models::Transaction>>(
          models::to_sorted(models::tree_of(reply->ordered_value())));
      EXPECT_TRUE(models::written_plain(models::written_transactions(
                      read, models::KeyOrder::Sorted, models::WrittenForms::Plain)) == plain);
    }
    forget_on(joiner.state());
  }
}

TEST_F(HostileHost, AListingOfObjectsThatAreNoRecordsIsRefusedWithItsTreeNeverMade) {
  // 96 MB of {"a":1}: 12 million tiny objects, each a node or two of a tree.
  const std::string head = R"({"type":"reply","response":{"status":"ok","value":[)";
  std::string text;
  text.reserve(head.size() + (size_t{96} << 20) + 8);
  text += head;
  for (size_t i = 0; i < 12'000'000; ++i) text += R"({"a":1},)";
  text.back() = ']';
  text += "}}";
  std::atomic<int> asked{0};
  ScriptedHost host(playing(listing_answered([&](tls::TlsStream& s) {
                      ++asked;
                      write_pieced(s, text);
                    })),
                    identity_b(), kHostileIp);
  join(host, 120s);
  const size_t before = reset_live_peak();
  EXPECT_EQ(refusal_of([&] {
              invoke_on(joiner.state(),
                        {"get_transactions", models::Json{{"filter", models::Json::object()}}},
                        models::WrittenForms::Packed);
            }),
            "The computer hosting the budget sent a list of transactions this computer cannot "
            "read. Try again; if it happens again, update vornKettle on both computers.");
  const size_t grew = live_peak() - before;
  RecordProperty("peak_growth_bytes", std::to_string(grew));
  // About twice the text (the text as it came, and the reply read whole
  // when it is asked for again); a tree of it was some twenty times.
  EXPECT_LT(grew, text.size() * 5 / 2) << "peak grew by " << grew << " for " << text.size();
  EXPECT_LE(asked.load(), 2);
  const HostingStatus after = status_of(joiner.state());
  EXPECT_TRUE(after.connected) << "the connection is still in step";
}

TEST_F(HostileHost, AListingClaimedPastTheLimitIsRefusedAsItsCountPassesIt) {
  const std::string head = R"({"type":"reply","response":{"status":"ok","value":)";
  // A list claimed past the limit in full pieces is refused as its count
  // passes it, read as it arrives as any other reply is read whole.
  std::atomic<uint64_t> sent{0};
  ScriptedHost host(playing(listing_answered([&](tls::TlsStream& s) {
                      std::string piece(4 + kMaxFrame, 'x');
                      piece.replace(4, head.size() + 2, head + "[{");
                      for (int n = 0;; ++n) {
                        const uint32_t h = static_cast<uint32_t>(kMaxFrame) | kMorePieces;
                        for (int i = 0; i < 4; ++i) piece[i] = static_cast<char>(h >> (24 - 8 * i));
                        write_all(s, piece);
                        if (n == 0) piece.replace(4, head.size() + 2, head.size() + 2, 'x');
                        sent += piece.size();
                      }
                    })),
                    identity_b(), kHostileIp);
  join(host, 60s);
  EXPECT_EQ(refusal_of([&] {
              invoke_on(joiner.state(),
                        {"get_transactions", models::Json{{"filter", models::Json::object()}}},
                        models::WrittenForms::Packed);
            }),
            kUnusableAnswer);
  EXPECT_LT(sent.load(), kMaxPieced + 3 * kMaxFrame) << "the joiner read on past the limit";
}

}  // namespace
}  // namespace vk::net::testing
