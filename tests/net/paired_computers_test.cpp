// The paired computers: recording, finding by token, and the boundary's
// list_devices and revoke_device.
#include "net/paired_computers.h"

#include <gtest/gtest.h>

#include "boundary/dispatch.h"
#include "boundary/people.h"
#include "boundary/registry.h"
#include "models/timestamp.h"
#include "net/pairing.h"
#include "support/temp_dir.h"

namespace vk::net::pairing {
namespace {

// The folder is declared before the database because the database's path is built from it. Members
// are destroyed in reverse order, so the database closes before its folder goes.
struct Budget {
  vk::testing::TempDir folder;
  database::Database db{folder.path() / "vornkettle.db"};
  boundary::SharedState shared;
  boundary::Registry registry = boundary::build_registry();

  // Goes through dispatch, so the actor's access and the form of the arguments are checked as for
  // any request, and a refusal comes back as a Response.
  boundary::Response call(const boundary::Actor& actor, const std::string& command,
                          models::Json args = nullptr) {
    boundary::HandlerContext ctx{db, actor, shared};
    return boundary::dispatch(registry, ctx, boundary::Request{command, std::move(args)});
  }
  // Calls register_device beneath the boundary, so no actor is involved and a failure is thrown.
  // The second value returned is the token; `replaces` takes the token of an earlier pairing.
  std::pair<Device, std::string> pair(std::string_view label,
                                      std::optional<std::string> replaces = std::nullopt) {
    return db.with_connection(
        [&](database::Connection& c) { return register_device(c, label, replaces); });
  }
  // Gives nullopt for a revoked token, even though its row is still listed.
  std::optional<Device> find(const std::string& token) {
    return db.with_connection([&](database::Connection& c) { return device_for_token(c, token); });
  }
};

// A clock that moves one second per reading, so pairing times differ.
struct SteppingClock {
  // The clock set here serves the whole process and keeps a pointer to this object, so the
  // destructor must put the usual one back. The step comes before the reading: the first answer is
  // one second past midnight on 1 March 2026.
  SteppingClock() {
    models::Timestamp::set_clock([this] {
      t += std::chrono::seconds(1);
      return models::Timestamp(t);
    });
  }
  ~SteppingClock() { models::Timestamp::set_clock(nullptr); }
  models::Timestamp::TimePoint t{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
};

TEST(PairedComputers, ListNewestFirstWithLastSeenNullUntilASignIn) {
  // Made before the budget so that every time the budget's database records comes from this clock,
  // and destroyed after it.
  SteppingClock clock;
  Budget b;
  const boundary::Actor owner = boundary::Actor::local_owner();
  EXPECT_EQ(b.call(owner, "list_devices").value(), models::Json::array());

  // A label of nothing but white space falls back to "A computer". The next one loses the
  // ideographic space before it and the tab after it, so trimming isn't limited to ASCII.
  auto [first, first_token] = b.pair("   ");
  auto [second, second_token] = b.pair("\u3000Desk\t");
  EXPECT_EQ(first.label, "A computer");
  EXPECT_EQ(second.label, "Desk");
  // Only the first computer is touched, so the list below shows both a null and a filled
  // last_seen_at.
  b.db.with_connection([&, &first = first](database::Connection& c) { touch_device(c, first.id); });

  auto list = b.call(owner, "list_devices").value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].at("id"), second.id);
  EXPECT_TRUE(list[0].at("last_seen_at").is_null());
  EXPECT_EQ(list[1].at("id"), first.id);
  EXPECT_TRUE(list[1].at("last_seen_at").is_string());
  EXPECT_EQ(list[1].at("is_revoked"), false);
  EXPECT_EQ(list[1].at("paired_at"), first.paired_at);
}

TEST(PairedComputers, RevokingStopsTheTokenAndRepairingARevokedOneMakesANewRow) {
  Budget b;
  const boundary::Actor owner = boundary::Actor::local_owner();
  auto [device, token] = b.pair("Laptop");
  ASSERT_TRUE(b.find(token));
  EXPECT_TRUE(b.db.with_connection(
      [&device = device](database::Connection& c) { return device_is_active(c, device.id); }));

  for (int i = 0; i < 2; ++i) {  // revoking twice succeeds twice
    auto r = b.call(owner, "revoke_device", {{"deviceId", device.id}});
    ASSERT_TRUE(r.is_ok()) << r.sentence();
    EXPECT_EQ(r.value(), (models::Json{{"revoked", true}}));
  }
  EXPECT_FALSE(b.find(token));
  EXPECT_FALSE(b.db.with_connection(
      [&device = device](database::Connection& c) { return device_is_active(c, device.id); }));

  // A revoked token given as the one to replace doesn't bring its row back: the new pairing gets
  // its own id, and the list holds both rows.
  auto [again, new_token] = b.pair("Laptop", token);
  EXPECT_NE(again.id, device.id);
  EXPECT_EQ(b.call(owner, "list_devices").value().size(), 2u);
}

TEST(PairedComputers, RefusalsOfTheBoundaryOperations) {
  Budget b;
  const boundary::Actor owner = boundary::Actor::local_owner();
  const boundary::Actor reader("p1", "Ann", false,
                               {{boundary::Area::Admin, boundary::Access::Read}});
  // In the second case the device is unknown as well, yet the sentence speaks of access. Access is
  // therefore settled before the device is looked up, and the refusal doesn't tell the reader
  // whether the id exists.
  struct Case {
    const boundary::Actor* actor;
    const char* command;
    models::Json args;
    const char* sentence;
  } cases[] = {
      {&owner, "revoke_device", {{"deviceId", "nope"}}, "That computer is no longer in the list."},
      {&reader,
       "revoke_device",
       {{"deviceId", "nope"}},
       "Ann needs write access to Admin to do that, but currently has read."},
      {&owner, "revoke_device", models::Json::object(),
       "Those details were not in the expected form: missing field `deviceId`"},
  };
  for (const auto& c : cases) {
    auto r = b.call(*c.actor, c.command, c.args);
    ASSERT_FALSE(r.is_ok()) << c.sentence;
    EXPECT_EQ(r.sentence(), c.sentence);
  }
  EXPECT_TRUE(b.call(reader, "list_devices").is_ok());

  // A store that cannot be read.
  b.db.with_connection([](database::Connection& c) { c.execute_batch("DROP TABLE devices"); });
  // rfind with position 0 tests for a prefix, which leaves the rest of the database's message free
  // to vary.
  auto r = b.call(owner, "list_devices");
  EXPECT_EQ(
      r.sentence().rfind("Could not reach the list of paired computers: no such table: devices", 0),
      0u)
      << r.sentence();
  // Pairing bypasses dispatch, so the same lost table shows up as a thrown BoundaryError instead
  // of a Response.
  try {
    b.pair("x");
    FAIL();
  } catch (const boundary::BoundaryError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not reach the list of paired computers: ", 0), 0u);
  }
}

}  // namespace
}  // namespace vk::net::pairing
