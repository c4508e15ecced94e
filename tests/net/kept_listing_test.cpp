// The joined computer's kept listing, between instances on 127.0.0.1: a
// second listing with nothing written crosses no listing, a write on the
// host (there or by another computer) makes the next one fresh, a kept
// listing never reaches another person or changed access, and the window's
// form is the host's own.
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <string>

#include "boundary/grants.h"
#include "host_support.h"
#include "instance_support.h"
#include "models/written_json.h"

namespace vk::net::testing {
namespace {

using boundary::Access;
using boundary::Area;
using models::Json;
using models::WrittenForms;

boundary::Response call(Instance& who, const std::string& command, Json args = nullptr,
                        WrittenForms forms = WrittenForms::Plain) {
  return invoke_on(who.state(), boundary::Request{command, std::move(args)}, forms);
}
Json value_of(Instance& who, const std::string& command, Json args = nullptr) {
  const boundary::Response r = call(who, command, std::move(args));
  EXPECT_TRUE(r.is_ok()) << command << ": " << r.sentence();
  return models::to_sorted(models::tree_of(r.ordered_value()));
}

const Json kEveryRow{{"filter", Json::object()}};

std::string listing(Instance& who, WrittenForms forms = WrittenForms::Plain) {
  const boundary::Response r = call(who, "get_transactions", kEveryRow, forms);
  EXPECT_TRUE(r.is_ok()) << r.sentence();
  const models::OrderedJson& v = r.ordered_value();
  if (forms == WrittenForms::Plain) return std::string(models::written_plain(v));
  return std::string(models::written_packed(v));
}
size_t rows_in(Instance& who) { return value_of(who, "get_transactions", kEveryRow).size(); }

// Bytes the joined computer has received on its connection to the host.
uint64_t received(Instance& joiner) {
  auto& mu = multi_user(joiner.state());
  std::shared_ptr<Joined> joined = mu.client.copy();
  base::MutexLock exchange(joined->exchanging);
  tcp_info info{};
  socklen_t n = sizeof info;
  EXPECT_EQ(::getsockopt(joined->client.socket(), IPPROTO_TCP, TCP_INFO, &info, &n), 0);
  return info.tcpi_bytes_received;
}

std::string add_person(Instance& host, const std::string& login, boundary::Grants grants) {
  return boundary::people::create_user(host.db(), boundary::Actor::local_owner(),
                                       {login, login + " Example", "Secret123", false, grants})
      .id;
}

Json spending(const std::string& account, const std::string& description) {
  return {{"request",
           {{"account_id", account},
            {"transaction_type", "expense"},
            {"amount", "4.25"},
            {"date", "2024-03-05"},
            {"description", description}}}};
}

class JoinedListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VORNKETTLE_NO_KEYCHAIN", "1", 1);
    ann_id = add_person(host, "ann", {{Area::Money, Access::Write}});
    add_person(host, "bob", {{Area::Money, Access::Write}});
    add_person(host, "carl", {{Area::Planning, Access::Read}});
    port = host.host();
    account = value_of(host, "create_account",
                       {{"request",
                         {{"name", "Host Checking"},
                          {"account_type", "checking"},
                          {"starting_balance", "10"}}}})["id"];
    // Enough rows that a listing is far longer than a news exchange.
    for (int i = 0; i < 29; ++i)
      value_of(host, "create_transaction", spending(account, "Groceries " + std::to_string(i)));
    // A text that looks like the listing's own punctuation.
    value_of(host, "create_transaction", spending(account, "a \"},{\" b, [c] \\ é"));
    sign_in(joiner, "ann");
  }

  void sign_in(Instance& computer, const std::string& login) {
    if (!computer.setting(kSavedHostSetting))
      pair_on(computer.state(),
              {"127.0.0.1:" + std::to_string(port), open_pairing_on(host.state()), "Den"});
    ASSERT_TRUE(connect_on(computer.state(), {login, "Secret123", std::nullopt}).connected);
  }

  Instance host;
  Instance joiner;
  uint16_t port = 0;
  std::string ann_id;
  std::string account;
};

TEST_F(JoinedListing, WithNothingWrittenTheListingIsHandedOutAgainWithoutCrossing) {
  const std::string first = listing(joiner);
  ASSERT_EQ(first, listing(host));
  // An edit hold taken and given back changes no listing.
  const Json hold{{"kind", "account"}, {"recordId", account}};
  ASSERT_TRUE(call(joiner, "lease_acquire", hold).is_ok());
  ASSERT_TRUE(call(joiner, "lease_release", hold).is_ok());

  const uint64_t before = received(joiner);
  EXPECT_EQ(listing(joiner), first);
  EXPECT_LT(received(joiner) - before, first.size() / 4)
      << "the whole listing (" << first.size() << " bytes) crossed again";
}

TEST_F(JoinedListing, AWriteOnTheHostMakesTheNextListingFresh) {
  Instance other;
  sign_in(other, "bob");
  struct Road {
    const char* name;
    Instance& writer;
  };
  const Road roads[] = {{"the host's own window", host}, {"another joined computer", other}};
  size_t rows = rows_in(joiner);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ASSERT_EQ(rows_in(joiner), rows);  // kept
    value_of(road.writer, "create_transaction", spending(account, road.name));
    ++rows;
    EXPECT_EQ(rows_in(joiner), rows);
    EXPECT_EQ(listing(joiner), listing(host));
  }
  // An edit of a row, with no row added.
  const Json row = value_of(joiner, "get_transactions", kEveryRow)[0];
  value_of(other, "update_transaction", {{"request", {{"id", row["id"]}, {"notes", "edited"}}}});
  EXPECT_EQ(listing(joiner), listing(host));
}

TEST_F(JoinedListing, AKeptListingNeverReachesAnotherPersonOrChangedAccess) {
  ASSERT_EQ(rows_in(joiner), 30u);
  ASSERT_EQ(rows_in(joiner), 30u);  // kept for ann

  // Another person signs in on the same computer.
  disconnect_on(joiner.state());
  sign_in(joiner, "carl");
  const boundary::Response carl = call(joiner, "get_transactions", kEveryRow);
  ASSERT_FALSE(carl.is_ok()) << "carl, who may not read money, was given a listing";
  EXPECT_EQ(carl.error()->kind(), boundary::ErrorKind::Denied);

  // Ann again, kept again; then the host takes her access away.
  disconnect_on(joiner.state());
  sign_in(joiner, "ann");
  ASSERT_EQ(rows_in(joiner), 30u);
  ASSERT_EQ(rows_in(joiner), 30u);
  value_of(host, "set_user_grants", {{"userId", ann_id}, {"grants", {{"planning", "read"}}}});
  const boundary::Response ann = call(joiner, "get_transactions", kEveryRow);
  ASSERT_FALSE(ann.is_ok()) << "ann's kept listing outlived her access";
  EXPECT_EQ(ann.error()->kind(), boundary::ErrorKind::Denied);
}

TEST_F(JoinedListing, TheWindowsFormIsTheHostsOwn) {
  const boundary::Response own = call(host, "get_transactions", kEveryRow, WrittenForms::Packed);
  const std::string packed(models::written_packed(own.ordered_value()));
  ASSERT_FALSE(packed.empty());
  // The first answer, read as a tree, while the window's form is written.
  const boundary::Response first =
      call(joiner, "get_transactions", kEveryRow, WrittenForms::Packed);
  EXPECT_EQ(models::tree_of(first.ordered_value()), models::tree_of(own.ordered_value()));
  EXPECT_TRUE(eventually([&] { return listing(joiner, WrittenForms::Packed) == packed; }))
      << "the kept listing never came in the window's form";
  EXPECT_EQ(listing(joiner, WrittenForms::Packed), packed);
  // Each form is kept for its own reader.
  EXPECT_EQ(listing(joiner), listing(host));
}

}  // namespace
}  // namespace vk::net::testing
