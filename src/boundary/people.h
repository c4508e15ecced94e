// People: everyone who may sign in to a shared budget from another computer,
// with a login, a display name, a password hash, an owner flag, an active
// flag and grants per area. The person at the hosting computer is not one of
// them: that is Actor::local_owner(), who has no login and no password.
//
// Rules kept here:
//   - logins and display names are stored trimmed of Unicode white space;
//     logins are one login without regard to ASCII letter case (other
//     letters are compared exactly), for the uniqueness check and sign-in;
//   - new passwords pass validate_password_strength and are stored only as
//     Argon2id PHC strings; a hash never leaves this module;
//   - only an owner may make someone an owner, change anyone's owner flag,
//     or change the grants, activation or password of (or delete) a person
//     who is an owner: anyone else is refused owner_only() and nothing
//     changes;
//   - a person's grants are one row per area with read or write; none is no
//     row.
//
// Locks: functions taking a Connection run inside the caller's
// Database::with_connection hold and take nothing themselves. Functions
// taking the Database hash or verify a password, which they do outside the
// connection lock, taking it only for their reads and writes; given a
// PasswordWork, they run each derivation through it (password_work.h).
//
// Failures: BoundaryError (people_refusals.h); a store failure is map_db's
// internal "Could not reach the user list: ...".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/actor.h"
#include "boundary/grants.h"
#include "boundary/password_work.h"
#include "database/database.h"
#include "database/repository/users_store.h"

namespace vk::boundary::people {

using database::repository::User;

std::vector<User> list_users(database::Connection& c);
std::optional<User> get_user(database::Connection& c, std::string_view id);

// The stored grants. A row whose area is not one of the five names is
// skipped; one whose access is neither read nor write gives that area none.
Grants grants_for(database::Connection& c, std::string_view id);

// Refuses owner_only() when `by` is not an owner and `target` is one.
void check_may_change(const Actor& by, const User& target);

// Replaces the person's grant rows with one row per read or write area.
// Refuses person_gone() for an id without a person, and the owner rule.
void set_grants(database::Connection& c, const Actor& by, std::string_view id,
                const Grants& grants);
// person_gone() for an unknown id; owner_only() when `by` is not an owner
// and either the flag is true or the person is an owner.
void set_owner(database::Connection& c, const Actor& by, std::string_view id, bool owner);
// person_gone(); the owner rule.
void set_active(database::Connection& c, const Actor& by, std::string_view id, bool active);
// Grant rows, then the person. person_gone(); the owner rule.
void delete_user(database::Connection& c, const Actor& by, std::string_view id);

struct NewPerson {
  std::string login;
  std::string display_name;
  std::string password;
  bool is_owner = false;
  Grants grants;
};

// Checks, in order: the owner rule (only an owner creates an owner), login
// and display name not empty after trimming, password strength; hashes the
// password; then in one hold and one savepoint: the login not in use
// (login_taken), the insert (created_by and updated_by `by.id`), the grants,
// and the read-back (not_read_back). Nothing is kept of a person whose
// creation failed on the way.
User create_user(database::Database& db, const Actor& by, const NewPerson& person,
                 PasswordWork* work = nullptr);

// Strength, hash, then in one hold: person_gone(), the owner rule, the new hash.
void change_password(database::Database& db, const Actor& by, std::string_view id,
                     std::string_view new_password, PasswordWork* work = nullptr);

// A person's own change: own_account_gone() without a row (active or not),
// current_password_wrong() when the current password does not verify, then
// as change_password with the person as the actor. Through `work`, the check
// is counted and may be refused while the person is locked out.
void change_own_password(database::Database& db, std::string_view id,
                         std::string_view current_password, std::string_view new_password,
                         PasswordWork* work = nullptr);

// Signing in with a login (trimmed; ASCII case ignored) and a password. The
// actor of the active person on success; otherwise sign_in_mismatch(), the
// same refusal whether no person has the login, the person is deactivated
// or the password is wrong. Either road runs exactly one Argon2 verification
// (an unknown login against a decoy hash of random bytes made once per
// process), so the answer's timing does not tell which it was.
Actor authenticate(database::Database& db, std::string_view login, std::string_view password);

// A signed-in person's standing as it is stored now, to run their next
// request with: nothing when the person was deleted or deactivated; an owner
// acts with write on every area, whatever rows are stored.
std::optional<Actor> standing(database::Connection& c, std::string_view id);

}  // namespace vk::boundary::people
