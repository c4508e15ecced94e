/*
 * Runs the stored list of people against a real database: creating them, signing them in, and
 * changing their grants, state and passwords. Creating and signing in go through the database
 * object, while most changes and lookups run on a connection held through with_connection.
 * Refusals arrive as exceptions and are compared by their sentence. Raw SQL is used to plant
 * states the people functions would not write and to count what they left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "boundary/password_hash.h"
#include "boundary/people.h"
#include "boundary/registry_support.h"

using namespace vk::boundary;
using vk::boundary::people::User;
using vk::database::Connection;
using vk::database::Statement;

namespace {

const Actor kLocal = Actor::local_owner();

// The test framework builds a new fixture for every test, so logins and row counts do not carry
// over from one test to the next.
struct People : ::testing::Test {
  vk::boundary::testing::Budget budget;

  User create(const std::string& login, const std::string& name, const std::string& password,
              bool owner = false, Grants grants = {}) {
    return people::create_user(budget.db, kLocal, {login, name, password, owner, grants});
  }
  // The refusal's sentence, or "" when the work succeeds.
  static std::string refusal(const std::function<void()>& work) {
    // Only boundary errors become a sentence. Another kind of exception leaves the helper and
    // fails the test.
    try {
      work();
      return "";
    } catch (const BoundaryError& e) {
      return e.sentence();
    }
  }
  std::string create_refusal(const std::string& login, const std::string& name,
                             const std::string& password) {
    return refusal([&] { create(login, name, password); });
  }
  // Goes around the people functions, so it can store rows and triggers that they would not.
  void sql(const std::string& text) {
    budget.db.with_connection([&](Connection& c) { c.execute_batch(text); });
  }
  // Reads the first column of the first row, so the query must return one, as a plain COUNT does
  // even on an empty table.
  int64_t count(const std::string& query) {
    return budget.db.with_connection([&](Connection& c) {
      Statement st = c.prepare(query);
      st.step();
      return st.column_int64(0);
    });
  }
  // Empty when the person is missing or deactivated, so a caller must test it before using the
  // value.
  std::optional<Actor> standing(const std::string& id) {
    return budget.db.with_connection([&](Connection& c) { return people::standing(c, id); });
  }
  Grants grants_for(const std::string& id) {
    return budget.db.with_connection([&](Connection& c) { return people::grants_for(c, id); });
  }
};

}  // namespace

TEST_F(People, LoginsAreTrimmedAndOneLoginWithoutRegardToAsciiCase) {
  User ana = create(" \t ana \xE3\x80\x80", "  Ana Berg\n", "Secret123");  // ideographic space
  EXPECT_EQ(ana.login, "ana");
  EXPECT_EQ(ana.display_name, "Ana Berg");
  EXPECT_TRUE(ana.is_active);
  EXPECT_EQ(ana.row_version, 1);

  // The sentence quotes the login trimmed but in the case it was typed, not as the existing person
  // spells it.
  EXPECT_EQ(create_refusal("  ANA ", "Other", "Secret123"),
            "Someone is already using the login \"ANA\".");
  // Letters outside ASCII compare exactly: É and é are two logins.
  create("\xC3\x89mile", "Emile One", "Secret123");
  EXPECT_NO_THROW(create("\xC3\xA9mile", "Emile Two", "Secret123"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 3);

  // Signing in finds the person in any ASCII case and with spaces around.
  EXPECT_EQ(people::authenticate(budget.db, "  AnA  ", "Secret123").id, ana.id);
  // Only the ASCII letters are folded: MILE matches mile, while the accented first letter has to
  // match exactly and so picks one of the two people.
  EXPECT_EQ(people::authenticate(budget.db, "\xC3\x89MILE", "Secret123").display_name, "Emile One");
  EXPECT_EQ(people::authenticate(budget.db, "\xC3\xA9MILE", "Secret123").display_name, "Emile Two");
}

TEST_F(People, CreateRefusesBeforeWritingAnything) {
  // The checks go login, name, password, and the first failure is the one reported: the third case
  // fails all three and hears only about the login. The space in the first case is outside ASCII
  // and is trimmed as well.
  const struct {
    const char* login;
    const char* name;
    const char* password;
    const char* sentence;
  } cases[] = {
      {" \xE2\x80\x83 ", "Ana", "Secret123", "A login name is required."},
      {"ana", "\t", "Secret123", "A display name is required."},
      {"", "", "x", "A login name is required."},
      {"ana", "Ana", "Secret", "Password must be at least 8 characters."},
      {"ana", "Ana", "secret123",
       "Password must contain an uppercase letter, a lowercase letter, and a number."},
  };
  for (const auto& c : cases) {
    // Read anew for each case, because creating people and signing in elsewhere also move this
    // count.
    uint64_t runs = argon2_runs();
    EXPECT_EQ(create_refusal(c.login, c.name, c.password), c.sentence);
    EXPECT_EQ(argon2_runs(), runs) << c.sentence;  // refused before any hashing
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
}

TEST_F(People, AFailureAfterTheInsertLeavesNoHalfMadePerson) {
  // Makes the second write of a creation fail, after the person's own row is in, to show that both
  // writes stand or fall together.
  sql("CREATE TRIGGER no_grants BEFORE INSERT ON user_grants "
      "BEGIN SELECT RAISE(ABORT, 'grants refused'); END;");
  EXPECT_EQ(create_refusal("ana", "Ana", "Secret123"), "");  // no grants, no grant row
  EXPECT_EQ(refusal([&] {
              create("bo", "Bo", "Secret123", false, Grants{{Area::Money, Access::Write}});
            }),
            "Could not reach the user list: grants refused");
  // The row already inserted for bo is gone again, and the one person left is ana, whose creation
  // never touched the grants table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE login = 'bo'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(People, GrantsAreOneRowPerReadOrWriteArea) {
  User ana = create("ana", "Ana", "Secret123", false,
                    Grants{{Area::Money, Access::Write},
                           {Area::Planning, Access::None},
                           {Area::Reports, Access::Read}});
  // Three areas were given but no access is not stored, so two rows remain and the area reads back
  // as absent.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_grants"), 2);
  EXPECT_EQ(grants_for(ana.id),
            (Grants{{Area::Money, Access::Write}, {Area::Reports, Access::Read}}));

  // The new set replaces the old one whole: Reports is not mentioned here and still disappears.
  budget.db.with_connection([&](Connection& c) {
    people::set_grants(c, kLocal, ana.id,
                       Grants{{Area::Admin, Access::Read}, {Area::Money, Access::None}});
  });
  EXPECT_EQ(grants_for(ana.id), (Grants{{Area::Admin, Access::Read}}));

  // Rows written by something else: an unknown area is skipped, an unknown
  // access is none.
  sql("DELETE FROM user_grants;"
      "INSERT INTO user_grants VALUES ('" +
      ana.id +
      "', 'gardening', 'write'),"
      " ('" +
      ana.id + "', 'money', 'admin'), ('" + ana.id + "', 'structure', 'read');");
  Grants g = grants_for(ana.id);
  // The two unknown values end differently. The unknown area leaves no entry, while the unknown
  // access keeps an entry for Money that grants nothing, so three rows give two entries.
  EXPECT_EQ(g.entries().count(Area::Money), 1u);
  EXPECT_EQ(g.get(Area::Money), Access::None);
  EXPECT_EQ(g.get(Area::Structure), Access::Read);
  EXPECT_EQ(g.entries().size(), 2u);
}

TEST_F(People, SignInAnswersTheSameWithOneArgon2RunOnEveryRoad) {
  User ana = create("ana", "Ana", "Secret123", false, Grants{{Area::Money, Access::Read}});
  User gone = create("gone", "Gone", "Secret123");
  budget.db.with_connection([&](Connection& c) { people::set_active(c, kLocal, gone.id, false); });
  // One sign-in before the counting starts keeps any one-time work out of the counts below.
  people::authenticate(budget.db, "ana", "Secret123");  // the decoy exists from here on

  // In order: an unknown login, a wrong password, the right password of a deactivated person, and
  // nothing at all.
  const struct {
    const char* login;
    const char* password;
  } refused[] = {{"nobody", "Secret123"}, {"ana", "Secret124"}, {"gone", "Secret123"}, {"", ""}};
  for (const auto& r : refused) {
    uint64_t runs = argon2_runs();
    try {
      people::authenticate(budget.db, r.login, r.password);
      ADD_FAILURE() << r.login << " signed in";
    } catch (const BoundaryError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Invalid);
      EXPECT_EQ(e.sentence(), "That login and password do not match.");
    }
    // The same sentence and the same single run in each case mean that neither the reply nor the
    // hashing work shows whether the login exists.
    EXPECT_EQ(argon2_runs() - runs, 1u) << r.login;
  }

  uint64_t runs = argon2_runs();
  Actor actor = people::authenticate(budget.db, "ana", "Secret123");
  // A successful sign-in costs the same one run as a refused one.
  EXPECT_EQ(argon2_runs() - runs, 1u);
  EXPECT_EQ(actor.id, ana.id);
  EXPECT_EQ(actor.display_name, "Ana");
  EXPECT_FALSE(actor.is_owner);
  EXPECT_EQ(actor.grants, (Grants{{Area::Money, Access::Read}}));
}

TEST_F(People, AStoredHashThatIsNotPhcNeverSignsIn) {
  User ana = create("ana", "Ana", "Secret123");
  // Stores the password itself in place of its hash, so a plain text comparison would let this
  // person in.
  sql("UPDATE users SET password_hash = 'Secret123' WHERE id = '" + ana.id + "'");
  EXPECT_EQ(refusal([&] { people::authenticate(budget.db, "ana", "Secret123"); }),
            "That login and password do not match.");
}

TEST_F(People, StandingIsReadAfreshFromTheStoredPerson) {
  User ana = create("ana", "Ana", "Secret123", false, Grants{{Area::Money, Access::Read}});
  // An owner stored with a single narrow grant, to show that ownership outweighs the rows.
  User olga = create("olga", "Olga", "Secret123", true, Grants{{Area::Reports, Access::Read}});

  EXPECT_EQ(standing(ana.id)->grants, (Grants{{Area::Money, Access::Read}}));
  EXPECT_EQ(standing(olga.id)->grants, Grants::all());  // whatever rows are stored
  EXPECT_TRUE(standing(olga.id)->is_owner);

  // Ana's next standing must show this set, so an answer kept from the earlier read would fail
  // here.
  budget.db.with_connection([&](Connection& c) {
    people::set_grants(c, kLocal, ana.id, Grants{{Area::Planning, Access::Write}});
  });
  EXPECT_EQ(standing(ana.id)->grants, (Grants{{Area::Planning, Access::Write}}));

  budget.db.with_connection([&](Connection& c) { people::set_active(c, kLocal, ana.id, false); });
  // Deactivated, deleted and never known all give the same empty answer.
  EXPECT_FALSE(standing(ana.id));
  budget.db.with_connection([&](Connection& c) { people::delete_user(c, kLocal, olga.id); });
  EXPECT_FALSE(standing(olga.id));
  EXPECT_FALSE(standing("no-such-id"));
}

TEST_F(People, ChangesToSomeoneWhoIsNotThereAreRefused) {
  User ana = create("ana", "Ana", "Secret123", false, Grants{{Area::Money, Access::Read}});
  budget.db.with_connection([&](Connection& c) { people::delete_user(c, kLocal, ana.id); });
  // Deleting a person takes their grant rows along.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_grants"), 0);

  const std::string gone = "That person is no longer in the list.";
  // Holds a connection while the work runs and turns a refusal into its sentence.
  auto in_hold = [&](std::function<void(Connection&)> f) {
    return refusal([&] { budget.db.with_connection(f); });
  };
  EXPECT_EQ(in_hold([&](Connection& c) { people::delete_user(c, kLocal, ana.id); }), gone);
  EXPECT_EQ(in_hold([&](Connection& c) { people::set_active(c, kLocal, ana.id, true); }), gone);
  EXPECT_EQ(in_hold([&](Connection& c) { people::set_owner(c, kLocal, ana.id, true); }), gone);
  // An empty set has no row to write, so the refusal has to come from looking for the person.
  EXPECT_EQ(in_hold([&](Connection& c) { people::set_grants(c, kLocal, ana.id, {}); }), gone);
  EXPECT_EQ(refusal([&] { people::change_password(budget.db, kLocal, ana.id, "Secret456"); }),
            gone);
  // Worded to the person themselves, unlike the change made by someone else just above.
  EXPECT_EQ(
      refusal([&] { people::change_own_password(budget.db, ana.id, "Secret123", "Secret456"); }),
      "Your account is no longer in the list.");
}

TEST_F(People, ChangingOnesOwnPasswordNeedsTheCurrentOne) {
  User ana = create("ana", "Ana", "Secret123");
  // The new password is acceptable here, so only the wrong current one can be the reason.
  EXPECT_EQ(
      refusal([&] { people::change_own_password(budget.db, ana.id, "Secret12", "Better456"); }),
      "Your current password is not right.");
  EXPECT_EQ(
      refusal([&] { people::change_own_password(budget.db, ana.id, "Secret123", "better456"); }),
      "Password must contain an uppercase letter, a lowercase letter, and a number.");
  // Succeeds with the original password, which shows that the two refusals before it changed
  // nothing.
  EXPECT_EQ(
      refusal([&] { people::change_own_password(budget.db, ana.id, "Secret123", "Better456"); }),
      "");
  // The old password stops working as soon as the new one is stored.
  EXPECT_EQ(refusal([&] { people::authenticate(budget.db, "ana", "Secret123"); }),
            "That login and password do not match.");
  EXPECT_EQ(people::authenticate(budget.db, "ana", "Better456").id, ana.id);
}
