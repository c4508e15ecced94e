/*
 * Runs the operations that manage people through a registry and database set up for each test, and
 * checks replies, stored rows and announced notices together. The Admin fixture creates people
 * with create_user, turns their ids into actors by reading their standing back from the database,
 * and sends each call as one of those actors. Expected refusals go through refused(), which
 * compares row versions and notices before and after the call. An actor holds the standing read at
 * that moment, so grants must be stored before as() is called. The last test compares reply keys
 * with the record that the registry row names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "boundary/people.h"
#include "boundary/registry_support.h"

using namespace vk::boundary;
using vk::database::Connection;
using vk::database::Statement;
using vk::models::Json;

namespace {

// Acts with full access but has no row in users: its id is "local", which is what created_by and
// updated_by hold after it makes a change.
const Actor kLocal = Actor::local_owner();
// Refusal sentences are compared whole, so a change of wording in a handler has to be made here
// too.
const std::string kOwnerOnly = "Only an owner can change an owner's account.";
const std::string kGone = "That person is no longer in the list.";

// The test framework builds a new fixture for every test, so people, leases and a closed state
// never carry over from one test to the next.
struct Admin : ::testing::Test {
  vk::boundary::testing::Budget budget;
  Registry registry = build_registry();

  // The default argument becomes a JSON null, which is what operations without arguments, such as
  // list_users, are sent.
  Response call(const Actor& actor, const std::string& name, Json args = nullptr) {
    return budget.call(registry, actor, name, std::move(args));
  }
  // Creates a person through the operation, as the given actor; their id.
  std::string add(const Actor& by, const std::string& login, Json grants = Json::object(),
                  bool owner = false) {
    // The login doubles as the display name, so list order can be foreseen from the logins.
    // Everyone starts with the same password, and later sign-in checks rely on it.
    Response r = call(by, "create_user",
                      {{"login", login},
                       {"displayName", login},
                       {"password", "Secret123"},
                       {"isOwner", owner},
                       {"grants", grants}});
    // EXPECT is used because the ASSERT macros can only return from a function that returns void.
    EXPECT_TRUE(r.is_ok()) << r.sentence();
    return r.value().value("id", "");
  }
  // The person's actor as the host rebuilds it before each request.
  Actor as(const std::string& id) {
    auto a = budget.db.with_connection([&](Connection& c) { return people::standing(c, id); });
    EXPECT_TRUE(a.has_value()) << id;
    return a.value_or(Actor("?", "?", false, {}));
  }
  // Gives an empty result for a deactivated person. For an owner it reports every grant, whatever
  // rows are stored, so stored grants have to be read through list_users instead.
  std::optional<Actor> standing(const std::string& id) {
    return budget.db.with_connection([&](Connection& c) { return people::standing(c, id); });
  }
  std::string column(const std::string& id, const std::string& name) {
    return budget.db.with_connection([&](Connection& c) {
      // A bound parameter can't stand for a column name, so the name is joined into the text and
      // must be a literal from the test. The id is bound as usual.
      Statement st = c.prepare("SELECT " + name + " FROM users WHERE id = ?1");
      st.bind(1, id);
      // A NULL column and a missing row give different words, so a test can tell a deleted person
      // from an unset value.
      return st.step() ? (st.column_is_null(0) ? "null" : st.column_text(0)) : "no row";
    });
  }
  int64_t row_version(const std::string& id) {
    return budget.db.with_connection([&](Connection& c) {
      Statement st = c.prepare("SELECT row_version FROM users WHERE id = ?1");
      st.bind(1, id);
      // A missing row counts as version -1. A person deleted by mistake therefore shows up as a
      // change, for example from 1 to -1, while an id that never existed compares equal.
      return st.step() ? st.column_int64(0) : -1;
    });
  }
  // The refusal's sentence, after checking that it changed and announced nothing.
  std::string refused(const Actor& actor, const std::string& name, Json args,
                      const std::vector<std::string>& watched) {
    // The sequence and the versions must be read before the call, since they are the baseline for
    // everything checked after it. The versions stand in the same order as the watched ids.
    uint64_t seq = budget.seq();
    std::vector<int64_t> versions;
    for (const auto& id : watched) versions.push_back(row_version(id));
    Response r = call(actor, name, std::move(args));
    EXPECT_FALSE(r.is_ok()) << name;
    // An unexpected success clears the kind, so one left by an earlier refusal can't satisfy a
    // later check.
    last_kind = r.is_ok() ? std::nullopt : std::optional(r.error()->kind());
    EXPECT_TRUE(budget.notices_after(seq).empty()) << name;
    for (size_t i = 0; i < watched.size(); ++i)
      EXPECT_EQ(row_version(watched[i]), versions[i]) << name << " changed " << watched[i];
    return r.sentence();
  }
  std::optional<ErrorKind> last_kind;  // of the last refusal
};

const Json kAdminWrite = {{"admin", "write"}};

}  // namespace

TEST_F(Admin, TheLocalOwnerCreatesAPersonAndTheListShowsEveryone) {
  // Nobody has been created yet, and the local owner is not listed as a person.
  EXPECT_EQ(call(kLocal, "list_users").value(), Json::array());

  // Taken just before the call, so the comparison below sees only the notices of this creation.
  uint64_t seq = budget.seq();
  Response r = call(kLocal, "create_user",
                    {{"login", " zoe "},
                     {"displayName", "zoe"},
                     {"password", "Secret123"},
                     {"grants", {{"money", "write"}, {"reports", "read"}}}});
  ASSERT_TRUE(r.is_ok()) << r.sentence();
  const Json& zoe = r.value();
  // A Json object yields its keys in alphabetical order, so the expected list is sorted too.
  // Comparing the whole list catches an extra field as well as a missing one.
  std::vector<std::string> keys;
  for (const auto& [k, v] : zoe.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "display_name", "id", "is_active",
                                            "is_owner", "login", "row_version", "updated_at"}));
  // The login was sent with a space on each side and is stored without them.
  EXPECT_EQ(zoe["login"], "zoe");
  EXPECT_EQ(zoe["row_version"], 1);
  EXPECT_EQ(zoe["is_active"], true);
  EXPECT_EQ(zoe["is_owner"], false);
  EXPECT_EQ(zoe["created_at"], zoe["updated_at"]);
  EXPECT_EQ(column(zoe["id"], "created_by"), "local");
  EXPECT_EQ(column(zoe["id"], "updated_by"), "local");
  // One notice covers the person and both grants; the grants are not announced separately.
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{R"({"kind":"people_changed"})"});

  std::string olga = add(kLocal, "Olga", Json::object(), true);
  std::string ada = add(kLocal, "ada", kAdminWrite);
  // Deactivated before the list is read, so that the list has an inactive person to show.
  call(kLocal, "set_user_active", {{"userId", ada}, {"isActive", false}});

  // Owners first, then by display name without regard to case; deactivated
  // people included; each with the stored grants (an owner's stored rows).
  Json list = call(kLocal, "list_users").value();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], olga);
  EXPECT_EQ(list[0]["grants"], Json::object());
  EXPECT_EQ(list[1]["id"], ada);
  EXPECT_EQ(list[1]["is_active"], false);
  EXPECT_EQ(list[1]["grants"], kAdminWrite);
  EXPECT_EQ(list[2]["display_name"], "zoe");
  EXPECT_EQ(list[2]["grants"], (Json{{"money", "write"}, {"reports", "read"}}));
}

TEST_F(Admin, NobodyChangesTheirOwnStandingHere) {
  // She has write access to admin, so the refusals below come from the check on her own account
  // and not from missing access.
  std::string ada_id = add(kLocal, "ada", kAdminWrite);
  Actor ada = as(ada_id);
  // Reactivating is refused even though she is already active: the check compares the target with
  // the caller and does not depend on whether anything would change.
  const struct {
    const char* op;
    Json args;
    const char* sentence;
  } cases[] = {
      {"set_user_grants",
       {{"userId", ada_id}, {"grants", Json::object()}},
       "You can't change the access of your own account. Another administrator can."},
      {"set_user_active",
       {{"userId", ada_id}, {"isActive", false}},
       "You can't deactivate your own account. Another administrator can."},
      {"set_user_active",
       {{"userId", ada_id}, {"isActive", true}},
       "You can't reactivate your own account. Another administrator can."},
      {"delete_user",
       {{"userId", ada_id}},
       "You can't delete your own account. Another administrator can."},
      {"change_user_password",
       {{"userId", ada_id}, {"newPassword", "Another123"}},
       "To change your own password, use Change password with your current one."},
  };
  // The cases can share one person and one actor because refused() confirms after each that her
  // row is unchanged.
  for (const auto& c : cases) EXPECT_EQ(refused(ada, c.op, c.args, {ada_id}), c.sentence) << c.op;
  EXPECT_TRUE(standing(ada_id).has_value());

  // The local owner's id names no person, but the check is still made on it.
  EXPECT_EQ(refused(kLocal, "set_user_active", {{"userId", "local"}, {"isActive", false}}, {}),
            "You can't deactivate your own account. Another administrator can.");
}

TEST_F(Admin, OnlyAnOwnerChangesAnOwnerOrTheOwnerFlag) {
  // Made an owner with no stored grants, which lets the checks below tell stored grants from those
  // that come with the flag.
  std::string olga = add(kLocal, "olga", Json::object(), true);
  std::string ada = add(kLocal, "ada", kAdminWrite);
  Actor as_ada = as(ada);

  // An administrator cannot make an owner...
  EXPECT_EQ(refused(as_ada, "create_user",
                    {{"login", "mole"},
                     {"displayName", "Mole"},
                     {"password", "Secret123"},
                     {"isOwner", true}},
                    {}),
            kOwnerOnly);
  // ...but may make a second administrator, who is refused all the same
  // whatever it tries on the owner or on the flag.
  std::string bea = add(as_ada, "bea", kAdminWrite);
  Actor as_bea = as(bea);
  // Covers both ways to reach the rule: the target is an owner, with or without a flag in the
  // request, or the target is an ordinary person and the request turns the flag on, as in the
  // third case.
  const struct {
    const char* op;
    Json args;
  } cases[] = {
      {"set_user_grants", {{"userId", olga}, {"grants", Json::object()}, {"isOwner", false}}},
      {"set_user_grants", {{"userId", olga}, {"grants", {{"money", "read"}}}}},
      {"set_user_grants", {{"userId", ada}, {"grants", kAdminWrite}, {"isOwner", true}}},
      {"set_user_active", {{"userId", olga}, {"isActive", false}}},
      {"change_user_password", {{"userId", olga}, {"newPassword", "Taken1234"}}},
      {"delete_user", {{"userId", olga}}},
  };
  for (const auto& c : cases) {
    // Both people are watched because the third case aims at ada and the others at olga.
    EXPECT_EQ(refused(as_bea, c.op, c.args, {olga, ada}), kOwnerOnly) << c.op << c.args.dump();
    EXPECT_EQ(last_kind, ErrorKind::Denied) << c.op;
  }
  // The flag alone gives every grant, while the list on the next line still shows that no rows are
  // stored for her.
  EXPECT_EQ(standing(olga)->grants, Grants::all());
  EXPECT_EQ(call(kLocal, "list_users").value()[0]["grants"], Json::object());
  EXPECT_FALSE(standing(ada)->is_owner);
  // Signing in with the first password shows that the refused reset to "Taken1234" was not stored.
  EXPECT_EQ(people::authenticate(budget.db, "olga", "Secret123").id, olga);

  // An administrator may still manage people who are not owners, passing an
  // unchanged owner flag.
  Response r = call(
      as_bea, "set_user_grants",
      {{"userId", ada}, {"grants", {{"money", "read"}, {"admin", "write"}}}, {"isOwner", false}});
  // ada was not an owner before, so sending false asks for no change of the flag and the rule does
  // not apply.
  EXPECT_TRUE(r.is_ok()) << r.sentence();

  // A signed-in owner, like the local owner, may make and unmake owners.
  Actor as_olga = as(olga);
  EXPECT_TRUE(call(as_olga, "set_user_grants",
                   {{"userId", bea}, {"grants", Json::object()}, {"isOwner", true}})
                  .is_ok());
  // Her stored grants were just set to none, so this full set can only come from the flag.
  EXPECT_EQ(standing(bea)->grants, Grants::all());
  EXPECT_TRUE(call(kLocal, "set_user_grants",
                   {{"userId", bea}, {"grants", Json::object()}, {"isOwner", false}})
                  .is_ok());
  // With the flag gone, her standing falls back to the stored grants, which are empty.
  EXPECT_EQ(standing(bea)->grants, Grants());
}

TEST_F(Admin, DeactivatingAPersonEndsTheirLeasesAndAnnouncesEach) {
  std::string bea = add(kLocal, "bea", {{"money", "write"}, {"planning", "write"}});
  // A second lease holder, whose lease must survive when bea is deactivated.
  std::string cy = add(kLocal, "cy", {{"money", "write"}});
  Actor as_bea = as(bea);
  // The same instant is passed to acquire and to held_of_kind, so the time the test takes plays no
  // part in the comparison.
  auto now = budget.shared.leases().now();
  budget.shared.leases().acquire({"a1", LeaseKind::Account}, as_bea, now);
  budget.shared.leases().acquire({"g1", LeaseKind::Goal}, as_bea, now);
  budget.shared.leases().acquire({"a2", LeaseKind::Account}, as(cy), now);

  // Read after the leases are taken, so anything announced by taking them is left out of the
  // count.
  uint64_t seq = budget.seq();
  Response r = call(kLocal, "set_user_active", {{"userId", bea}, {"isActive", false}});
  ASSERT_TRUE(r.is_ok()) << r.sentence();
  EXPECT_EQ(r.value(), (Json{{"updated", true}}));

  auto notices = budget.notices_after(seq);
  // Two freed records and one change of people make three. The test has to stop here on a
  // mismatch, because the lines below take the last notice and the range before it.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices.back(), R"({"kind":"people_changed"})");
  // people_changed must come last, but the order of the freed records is left open, so they are
  // sorted before comparing.
  std::vector<std::string> freed(notices.begin(), notices.end() - 1);
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(
      freed,
      (std::vector<std::string>{
          R"({"area":"money","kind":"record_freed","record_id":"a1","record_kind":"account"})",
          R"({"area":"planning","kind":"record_freed","record_id":"g1","record_kind":"goal"})"}));
  // Both of bea's leases were freed, and among the account leases only cy's is left.
  EXPECT_EQ(budget.shared.leases().held_of_kind(LeaseKind::Account, now),
            (std::vector<Holder>{{"a2", "cy"}}));
  EXPECT_FALSE(standing(bea));  // the next request finds no standing

  // Reactivation is one change of people and announces nothing about a1 or g1.
  seq = budget.seq();
  EXPECT_TRUE(call(kLocal, "set_user_active", {{"userId", bea}, {"isActive", true}}).is_ok());
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{R"({"kind":"people_changed"})"});
  EXPECT_TRUE(standing(bea));
}

TEST_F(Admin, GrantsAndTheOwnerFlagChangeTogetherOrNotAtAll) {
  std::string bea = add(kLocal, "bea", {{"money", "write"}});
  // An unknown id gets the same sentence whether or not the request also carries the owner flag.
  EXPECT_EQ(refused(kLocal, "set_user_grants",
                    {{"userId", "nobody"}, {"grants", {{"money", "read"}}}}, {}),
            kGone);
  EXPECT_EQ(refused(kLocal, "set_user_grants",
                    {{"userId", "nobody"}, {"grants", Json::object()}, {"isOwner", true}}, {}),
            kGone);

  // Makes every insert into user_grants fail, so the call breaks down partway through its work. It
  // has to be added after bea is created, because storing her own grants is such an insert.
  budget.db.with_connection([](Connection& c) {
    c.execute_batch(
        "CREATE TRIGGER no_grants BEFORE INSERT ON user_grants "
        "BEGIN SELECT RAISE(ABORT, 'grants refused'); END;");
  });
  Response r = call(kLocal, "set_user_grants",
                    {{"userId", bea}, {"grants", {{"reports", "read"}}}, {"isOwner", true}});
  // The text raised by the trigger is passed on as the end of the sentence.
  EXPECT_EQ(r.sentence(), "Could not reach the user list: grants refused");
  // Neither half of the request may remain: money write is still there and reports read is not. An
  // owner would show every grant, so this comparison would also fail if the flag had been set.
  EXPECT_EQ(standing(bea)->grants, (Grants{{Area::Money, Access::Write}}));
  EXPECT_FALSE(standing(bea)->is_owner);
}

TEST_F(Admin, AnOwnersGrantsChangeWithoutTheFlagAndDeletingTwiceFindsNobody) {
  std::string olga = add(kLocal, "olga", {{"money", "read"}}, true);
  // The request leaves out isOwner, which keeps the flag as it is instead of clearing it.
  EXPECT_TRUE(call(kLocal, "set_user_grants", {{"userId", olga}, {"grants", {{"reports", "read"}}}})
                  .is_ok());
  EXPECT_TRUE(standing(olga)->is_owner);
  EXPECT_EQ(standing(olga)->grants, Grants::all());
  // The stored grants did change, from money to reports, although her standing as an owner looks
  // the same before and after.
  EXPECT_EQ(call(kLocal, "list_users").value()[0]["grants"], (Json{{"reports", "read"}}));

  uint64_t seq = budget.seq();
  EXPECT_EQ(call(kLocal, "delete_user", {{"userId", olga}}).value(), (Json{{"deleted", true}}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{R"({"kind":"people_changed"})"});
  // The row itself is removed, not merely marked as inactive.
  EXPECT_EQ(column(olga, "id"), "no row");
  EXPECT_EQ(refused(kLocal, "delete_user", {{"userId", olga}}, {}), kGone);
}

TEST_F(Admin, PasswordsAreChangedByOthersOrWithTheCurrentOne) {
  std::string bea = add(kLocal, "bea", {{"money", "read"}});
  Actor as_bea = as(bea);

  uint64_t seq = budget.seq();
  EXPECT_EQ(
      call(kLocal, "change_user_password", {{"userId", bea}, {"newPassword", "Reset4567"}}).value(),
      (Json{{"updated", true}}));
  // Resetting a password announces nothing, unlike creating, deactivating or deleting a person.
  EXPECT_TRUE(budget.notices_after(seq).empty());
  EXPECT_EQ(people::authenticate(budget.db, "bea", "Reset4567").id, bea);

  // Her own change needs no admin access and still runs while closed.
  ASSERT_TRUE(call(kLocal, "maintenance_close").is_ok());
  // The reset above replaced "Secret123", so the password she was created with is now the wrong
  // one.
  EXPECT_EQ(refused(as_bea, "change_own_password",
                    {{"currentPassword", "Secret123"}, {"newPassword", "Mine45678"}}, {bea}),
            "Your current password is not right.");
  // "short1A" has seven characters, one below the limit. The current password is right here, so
  // only the new one can be the cause.
  EXPECT_EQ(refused(as_bea, "change_own_password",
                    {{"currentPassword", "Reset4567"}, {"newPassword", "short1A"}}, {bea}),
            "Password must be at least 8 characters.");
  EXPECT_EQ(call(as_bea, "change_own_password",
                 {{"currentPassword", "Reset4567"}, {"newPassword", "Mine45678"}})
                .value(),
            (Json{{"updated", true}}));
  EXPECT_EQ(people::authenticate(budget.db, "bea", "Mine45678").id, bea);
  // Even the local owner can't reset another person's password while closed, in contrast to bea's
  // own change just above.
  EXPECT_EQ(call(kLocal, "change_user_password", {{"userId", bea}, {"newPassword", "Reset4567"}})
                .error()
                ->kind(),
            ErrorKind::Maintenance);

  // The person at the hosting computer has no password here; a malformed
  // request is refused for its form first.
  EXPECT_EQ(refused(kLocal, "change_own_password",
                    {{"currentPassword", "x"}, {"newPassword", "Mine45678"}}, {}),
            "The person at the hosting computer signs in through the computer itself, so there "
            "is no password here to change.");
  EXPECT_EQ(refused(kLocal, "change_own_password", {{"newPassword", "Mine45678"}}, {}),
            "Those details were not in the expected form: missing field `currentPassword`");
}

TEST_F(Admin, ArgumentsAreReadStrictlyAndAccessIsTested) {
  EXPECT_EQ(refused(kLocal, "create_user", {{"login", "bea"}, {"displayName", "Bea"}}, {}),
            "Those details were not in the expected form: missing field `password`");
  // The text "no" is not converted to a boolean.
  EXPECT_EQ(refused(kLocal, "set_user_active", {{"userId", "x"}, {"isActive", "no"}}, {}),
            "Those details were not in the expected form: invalid type: string \"no\", expected a "
            "boolean");
  // The array form, in the order of the fields.
  Response r = call(kLocal, "create_user", Json::array({"bea", "Bea", "Secret123"}));
  // Three values fill login, displayName and password. The optional isOwner and grants may be left
  // off the end, so bea starts with no access.
  ASSERT_TRUE(r.is_ok()) << r.sentence();
  std::string bea = r.value()["id"];

  // Read access to admin is enough to list people but not to delete one; bea, who has no grants,
  // can't even list them.
  Actor reader = as(add(kLocal, "reader", {{"admin", "read"}}));
  EXPECT_TRUE(call(reader, "list_users").is_ok());
  EXPECT_EQ(call(reader, "delete_user", {{"userId", bea}}).error()->kind(), ErrorKind::Denied);
  EXPECT_EQ(call(as(bea), "list_users").error()->kind(), ErrorKind::Denied);
}

// What the interface is told a reply holds (the record the row names, from
// which its TypeScript type is made) is what the handler writes: no key
// missing, none extra.
TEST_F(Admin, EachReplyHasTheKeysOfTheRecordItsRowNames) {
  // Follows list and optional wrappers down to the record they hold, then splits the fields that
  // are written into those that must appear and those that may be omitted when absent.
  auto written = [](const vk::models::Shape* s) {
    while (s->of == vk::models::Shape::Of::List || s->of == vk::models::Shape::Of::Optional)
      s = s->inner;
    std::vector<std::string> always, maybe;
    for (const vk::models::FieldInfo* f : s->record().fields)
      if (f->write) (f->omit_when_absent ? maybe : always).push_back(f->name);
    return std::pair{always, maybe};
  };
  // ada goes through the grant, activity and password changes; bo exists only to be deleted.
  const std::string ada = add(kLocal, "ada");
  const std::string bo = add(kLocal, "bo");
  struct Case {
    std::string name;
    Json args;
  };
  // The cases run in this order on one database. list_users must have someone to return, and each
  // person named must still exist when their case comes.
  const Case cases[] = {
      {"create_user", {{"login", "cy"}, {"displayName", "Cy"}, {"password", "Secret123"}}},
      {"list_users", nullptr},
      {"set_user_grants", {{"userId", ada}, {"grants", kAdminWrite}}},
      {"set_user_active", {{"userId", ada}, {"isActive", false}}},
      {"change_user_password", {{"userId", ada}, {"newPassword", "Other4567"}}},
      {"delete_user", {{"userId", bo}}},
      {"news_catch_up", Json::object()},
      {"maintenance_reopen", nullptr},
  };
  for (const Case& c : cases) {
    // An unknown operation or a row without a reply record stops the test here, before the pointer
    // is followed.
    const RegistryEntry* row = registry.find(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    ASSERT_NE(row->reply, nullptr) << c.name;
    Response r = call(kLocal, c.name, c.args);
    ASSERT_TRUE(r.is_ok()) << c.name << ": " << r.sentence();
    Json reply = r.value();
    // A list is judged by its first element, so an empty one would leave nothing to check and
    // counts as a failure.
    if (reply.is_array()) {
      ASSERT_FALSE(reply.empty()) << c.name;
      reply = reply[0];
    }
    const auto [always, maybe] = written(row->reply);
    for (const std::string& key : always) EXPECT_TRUE(reply.contains(key)) << c.name << " " << key;
    // The sum is 0 for a key the record does not name and 2 for one it names twice; both fail.
    for (const auto& [key, value] : reply.items())
      EXPECT_TRUE(std::count(always.begin(), always.end(), key) +
                      std::count(maybe.begin(), maybe.end(), key) ==
                  1)
          << c.name << " writes " << key << ", which its record does not name";
  }
}
