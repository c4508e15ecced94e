// The host's send budget and send stall, through a running host on
// 127.0.0.x: signed-in computers that ask for the whole listing and never
// read hold at most the budget, and each ends after the stall.
#include "net/send_budget.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "allocation_watch.h"
#include "host_support.h"
#include "net/client.h"
#include "support/sanitizer.h"

namespace vk::net::testing {
namespace {

using boundary::Access;
using boundary::Area;

const boundary::Request kListing{"get_transactions", {{"filter", models::Json::object()}}};

// How many times longer a send stall has to be in the sanitizer build: on
// two loaded cores its host thread, writing a small reply to a computer that
// reads, was seen held past a quarter of a second between arming the stall
// and taking it off, and the computer's sign-in was cut.
constexpr int kSlower = vk::testing::kAddressSanitizer ? 8 : 1;

// A signed-in computer reading replies in pieces; with a small receive
// window, so that the host's writes stall when it does not read.
class Computer {
 public:
  Computer(uint16_t port, const std::string& token, const std::string& login, const char* from,
           bool small_window) {
    fd_ = Fd(::socket(AF_INET, SOCK_STREAM, 0));
    const int small = 4096;
    if (small_window) ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval tv{10, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
    config_ = std::make_unique<tls::ClientConfig>(std::make_shared<tls::CaptureCertVerifier>());
    tls_ = std::make_unique<tls::TlsStream>(tls::TlsStream::client(*config_, fd_.get()));
    write_frame(
        *tls_,
        proto::encode(proto::ClientMessage{proto::Authenticate{token, login, "Secret123", true}}));
    expect_kind<proto::Authenticated>(proto::decode_server(read_frame(*tls_)));
  }
  void send(const boundary::Request& request) {
    write_frame(*tls_, proto::encode(proto::ClientMessage{proto::Invoke{request}}));
  }
  boundary::Response ask(const boundary::Request& request) {
    send(request);
    return expect_kind<proto::Reply>(proto::decode_server(read_pieced(*tls_))).response;
  }

 private:
  Fd fd_;
  std::unique_ptr<tls::ClientConfig> config_;
  std::unique_ptr<tls::TlsStream> tls_;
};

TEST(SendBudget, TwentyReadersThatNeverReadHoldAtMostTheBudgetAndEachEndsAfterTheStall) {
  HostFixture f;
  transactions_on(f, 20'000);
  const uint64_t reply =
      models::dump_json(f.as_owner(kListing.command, kListing.args).ordered_value()).size();
  ASSERT_GT(reply, 6u << 20) << "more than the sockets' buffers hold";
  // The same budget hosted again, with a short stall and room for two such
  // replies per computer, eight in all.
  host::HostOptions options = test_options();
  options.send_stall = 250ms * kSlower;
  options.max_sending_bytes = 8 * reply + reply / 2;
  f.running.reset();
  f.state = std::make_shared<host::HostState>(f.db, f.registry, identity_a(), f.shared, options);
  f.running = host::start(f.state, "127.0.0.1", 0);
  f.person("reader", "Reader", {{Area::Money, Access::Read}});
  f.person("ann", "Ann", {{Area::Money, Access::Read}});
  const std::string desks[] = {f.paired("Desk"), f.paired("Laptop"), f.paired("Loft"),
                               f.paired("Hall")};

  // Signed in first: a sign-in writes, and the host's kept listing is made
  // again after any write.
  Computer learner(f.port(), desks[0], "reader", "127.0.0.2", false);
  Computer other(f.port(), f.paired("Den"), "ann", "127.0.0.3", false);
  std::vector<std::unique_ptr<Computer>> stuck;
  for (int i = 0; i < 20; ++i)
    stuck.push_back(
        std::make_unique<Computer>(f.port(), desks[i % 4], "reader", "127.0.0.2", true));
  // The host learns how large the listing is.
  EXPECT_TRUE(learner.ask(kListing).is_ok());

  reset_large_peak();
  const size_t before = large_live();
  const auto started = Clock::now();
  for (auto& c : stuck) c->send(kListing);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(f.state->connected().size(), 22u) << "none ended before the stall";

  // Another computer is served meanwhile, small replies at once and the
  // listing in its turn.
  EXPECT_TRUE(other.ask({"get_accounts", nullptr}).is_ok());
  EXPECT_TRUE(other.ask(kListing).is_ok());
  const auto until = Clock::now() + 20s * kSlower;
  while (f.state->connected().size() > 2 && Clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.state->connected().size(), 2u) << "each stuck one ended after its stall";
  EXPECT_GE(Clock::now() - started, options.send_stall);
  const size_t grew = large_peak() - before;
  // The most held at once in large blocks, host and readers alike: the
  // budget, the copies of the replies being made beside it, and this
  // process's own reader of the listing. A reply and its copy held for each
  // reader would be 40 replies.
  EXPECT_LT(grew, options.max_sending_bytes + 8 * reply)
      << "held at most the budget and the replies being made, not one per reader";
  EXPECT_LE(f.state->sending().peak(), options.max_sending_bytes);
}

TEST(SendBudget, AOneMonthListingBesideComputersThatDoNotReadAnswersWithinASecond) {
  // One month of a five-year listing: well under the size that is budgeted.
  const boundary::Request month{
      "get_transactions", {{"filter", {{"start_date", "2021-03-01"}, {"end_date", "2021-03-31"}}}}};
  struct Case {
    const char* name;
    int computers, each;  // stuck computers, and listings each asks for
  };
  const Case cases[] = {{"2 computers, 2 listings each", 2, 2},
                        {"10 computers, 2 listings each", 10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixture f;
    transactions_on(f, 20'000);
    const uint64_t reply =
        models::dump_json(f.as_owner(kListing.command, kListing.args).ordered_value()).size();
    // Room for four whole listings: the stuck computers fill it, and their
    // writes stall long after the month's answer is due.
    host::HostOptions options = test_options();
    options.send_stall = 20s;
    options.max_sending_bytes = 4 * reply + reply / 2;
    f.running.reset();
    f.state = std::make_shared<host::HostState>(f.db, f.registry, identity_a(), f.shared, options);
    f.running = host::start(f.state, "127.0.0.1", 0);
    f.person("reader", "Reader", {{Area::Money, Access::Read}});
    f.person("ann", "Ann", {{Area::Money, Access::Read}});
    Computer learner(f.port(), f.paired("Learner"), "reader", "127.0.0.2", false);
    Computer other(f.port(), f.paired("Den"), "ann", "127.0.0.3", false);
    std::vector<std::unique_ptr<Computer>> stuck;
    for (int i = 0; i < c.computers; ++i) {
      const std::string token = f.paired("Desk " + std::to_string(i));
      for (int j = 0; j < c.each; ++j)
        stuck.push_back(std::make_unique<Computer>(f.port(), token, "reader", "127.0.0.2", true));
    }
    // The host learns how large the listing is.
    ASSERT_TRUE(learner.ask(kListing).is_ok());
    for (auto& s : stuck) s->send(kListing);
    const auto full = Clock::now() + 10s;
    while (f.state->sending().peak() + reply <= options.max_sending_bytes && Clock::now() < full)
      std::this_thread::sleep_for(10ms);
    ASSERT_GT(f.state->sending().peak() + reply, options.max_sending_bytes)
        << "the stuck computers fill the budget";

    const auto started = Clock::now();
    const boundary::Response answer = other.ask(month);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(answer.is_ok()) << answer.to_text();
    EXPECT_GT(answer.value().size(), 100u) << "a month of rows";
    EXPECT_LT(took, 1s) << "waited " << std::chrono::duration<double>(took).count() << " s";
  }
  // A joined computer waits for an answer longer than the host keeps one
  // waiting for room beside a computer that does not read.
  EXPECT_GT(client::Limits{}.io, host::HostOptions{}.send_stall + 5s);
}

TEST(SendBudget, AComputerHoldsAtMostHalfAndWaitersEndWhenItCloses) {
  host::SendBudget budget(100);
  EXPECT_EQ(budget.try_take("desk", 40), 40u);
  EXPECT_EQ(budget.try_take("desk", 20), 0u) << "over half for one computer";
  EXPECT_EQ(budget.try_take("den", 500), 50u) << "counted as half";
  EXPECT_EQ(budget.try_take("loft", 20), 0u) << "over the whole";
  uint64_t waited = 99;
  std::thread waiter([&] { waited = budget.take("loft", 20); });
  budget.give("desk", 40);
  waiter.join();
  EXPECT_EQ(waited, 20u);
  std::thread closed([&] { waited = budget.take("den", 10); });
  std::this_thread::sleep_for(20ms);
  budget.close();
  closed.join();
  EXPECT_EQ(waited, 0u);
  EXPECT_EQ(budget.peak(), 90u);
}

TEST(SendBudget, RoomGoesFirstToTheComputerWithTheFewestRepliesInTheBudget) {
  host::SendBudget budget(100);
  ASSERT_EQ(budget.try_take("loft", 50), 50u);
  ASSERT_EQ(budget.try_take("hall", 50), 50u);
  std::mutex mu;
  std::vector<std::string> served;
  auto wait_for_room = [&](const char* key) {
    return std::thread([&, key] {
      if (budget.take(key, 50) == 0) return;
      std::lock_guard<std::mutex> hold(mu);
      served.push_back(key);
    });
  };
  // A computer with two replies waiting, then one with one, which came last.
  // Each is waiting before the next comes (a pause in place of the count
  // once let the room go before the last had come, and it waited forever).
  const auto waiting = [&](size_t n) {
    while (budget.waiting() < n) std::this_thread::sleep_for(1ms);
  };
  std::thread desk1 = wait_for_room("desk");
  waiting(1);
  std::thread desk2 = wait_for_room("desk");
  waiting(2);
  std::thread den = wait_for_room("den");
  waiting(3);
  budget.give("loft", 50);
  den.join();
  EXPECT_EQ(served, std::vector<std::string>{"den"});
  budget.close();
  desk1.join();
  desk2.join();
}

}  // namespace
}  // namespace vk::net::testing
