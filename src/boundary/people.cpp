/*
 * Applies the rules of the people list around the store's calls. Functions that take a Connection
 * check the target and write within the caller's hold. Those that take the Database derive
 * passwords between holds, so whatever they read before a derivation may have changed by the next
 * hold, and the later hold checks again. Store failures leave through guarded as refusals, and
 * grants pass between rows and Grants in rows_of and grants_for.
 */
#include "boundary/people.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <utility>

#include "base/mutex.h"
#include "boundary/password_hash.h"
#include "boundary/password_strength.h"
#include "boundary/people_refusals.h"
#include "database/repository/savepoint.h"
#include "models/record_id.h"

namespace vk::boundary::people {
namespace {

namespace store = database::repository;
using database::Connection;
using database::DatabaseError;

// Runs a store call, turning its failure into the people refusal.
template <class F>
auto guarded(F&& work) {
  // Only DatabaseError is translated; a refusal thrown inside the work passes through with its own
  // text.
  try {
    return work();
  } catch (const DatabaseError& e) {
    throw map_db(e);
  }
}

// The text without Unicode white space at either end.
std::string trim(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < n) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, n, c);
    // Ill-formed bytes stop the trimming and stay in the text, here and in the backward loop.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = n;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  // For " ann " begin is 1 and end is 4, which leaves "ann". Text of white space alone has begin
  // equal to end and gives an empty string, which create_user refuses.
  return std::string(text.substr(begin, end - begin));
}

// An area without access gets no row, so replacing a person's rows with these also takes away what
// they held there.
std::vector<store::GrantRow> rows_of(const Grants& grants) {
  std::vector<store::GrantRow> rows;
  for (Area area : kAllAreas) {
    Access a = grants.get(area);
    if (a == Access::None) continue;
    rows.emplace_back(std::string(json_name(area)), a == Access::Write ? "write" : "read");
  }
  return rows;
}

User existing(Connection& c, std::string_view id) {
  auto user = store::get_user(c, id);
  if (!user) throw person_gone();
  return std::move(*user);
}

// A hash to verify unknown logins against, so that a sign-in costs the same
// whether or not the login exists. Its password is random bytes that are
// never kept; empty when it could not be made (verification is then false
// at once).
std::string decoy_hash() {
  static base::Mutex mu;
  static std::string decoy VK_GUARDED_BY(mu);
  // Held through the derivation, so simultaneous first callers wait and share one decoy. After a
  // failure the string is still empty and the next call tries again.
  base::MutexLock lock(mu);
  if (decoy.empty()) {
    try {
      uint8_t secret[18];
      models::random_bytes(secret, sizeof secret);
      decoy = hash_password(std::string_view(reinterpret_cast<const char*>(secret), sizeof secret));
    } catch (const std::exception&) {
      return {};
    }
  }
  return decoy;
}

// A new password's hash, made through the caller's PasswordWork if any.
std::string new_hash(std::string_view password, PasswordWork* work) {
  if (!work) return hash_password(password);
  std::string hash;
  // The lambda fills the local hash by reference, so derive has to run it before returning;
  // otherwise the hash handed back would be empty.
  work->derive([&] { hash = hash_password(password); });
  return hash;
}

}  // namespace

std::vector<User> list_users(Connection& c) {
  return guarded([&] { return store::list_users(c); });
}

std::optional<User> get_user(Connection& c, std::string_view id) {
  return guarded([&] { return store::get_user(c, id); });
}

Grants grants_for(Connection& c, std::string_view id) {
  auto rows = guarded([&] { return store::grant_rows(c, id); });
  Grants grants;
  for (const auto& [area_text, access_text] : rows) {
    auto area = models::parse_enum<Area>(area_text);
    if (!area) continue;
    // Text other than the two known words falls to None, so an unreadable row never grants
    // anything.
    Access access = access_text == "write"  ? Access::Write
                    : access_text == "read" ? Access::Read
                                            : Access::None;
    grants.set(*area, access);
  }
  return grants;
}

void check_may_change(const Actor& by, const User& target) {
  if (target.is_owner && !by.is_owner) throw owner_only(by);
}

void set_grants(Connection& c, const Actor& by, std::string_view id, const Grants& grants) {
  guarded([&] {
    // The lookup and the write share the caller's hold, so the owner flag tested here is still the
    // stored one when the rows are replaced.
    check_may_change(by, existing(c, id));
    store::replace_grant_rows(c, id, rows_of(grants));
  });
}

void set_owner(Connection& c, const Actor& by, std::string_view id, bool owner) {
  guarded([&] {
    User target = existing(c, id);
    // The only call by a non-owner that gets past this clears the flag of someone who is not an
    // owner, which leaves the flag as it was.
    if (!by.is_owner && (owner || target.is_owner)) throw owner_only(by);
    if (!store::set_owner(c, id, owner)) throw person_gone();
  });
}

void set_active(Connection& c, const Actor& by, std::string_view id, bool active) {
  guarded([&] {
    check_may_change(by, existing(c, id));
    if (!store::set_active(c, id, active)) throw person_gone();
  });
}

void delete_user(Connection& c, const Actor& by, std::string_view id) {
  guarded([&] {
    check_may_change(by, existing(c, id));
    if (!store::delete_user(c, id)) throw person_gone();
  });
}

User create_user(database::Database& db, const Actor& by, const NewPerson& person,
                 PasswordWork* work) {
  // The tests that need no store come first, so a request refused by them costs neither a
  // derivation nor a hold.
  if (person.is_owner && !by.is_owner) throw owner_only(by);
  std::string login = trim(person.login);
  if (login.empty()) throw login_required();
  std::string display_name = trim(person.display_name);
  if (display_name.empty()) throw display_name_required();
  validate_password_strength(person.password);
  std::string hash = new_hash(person.password, work);

  // The uniqueness check, the insert, the grants and the read-back are one
  // unit: under one hold no other person can take the login in between, and
  // a failure on the way leaves no half-made person behind.
  return db.with_connection([&](Connection& c) {
    return guarded([&] {
      // Leaving this scope by an exception before release undoes the insert and the grants
      // together.
      store::Savepoint savepoint(c, "create_user");
      if (store::login_in_use(c, login)) throw login_taken(login);
      store::NewUserRow row{models::new_record_id(),  login, display_name, hash, person.is_owner,
                            models::Timestamp::now(), by.id};
      store::insert_user(c, row);
      store::replace_grant_rows(c, row.id, rows_of(person.grants));
      auto user = store::get_user(c, row.id);
      if (!user) throw not_read_back();
      // Released only after the read-back, so a person who cannot be read back is not kept.
      savepoint.release();
      return std::move(*user);
    });
  });
}

void change_password(database::Database& db, const Actor& by, std::string_view id,
                     std::string_view new_password, PasswordWork* work) {
  validate_password_strength(new_password);
  // Derived before the hold to keep the connection free meanwhile. The person is looked up
  // afterwards, so someone deleted or made an owner during the derivation is judged as they stand
  // at the write.
  std::string hash = new_hash(new_password, work);
  db.with_connection([&](Connection& c) {
    guarded([&] {
      check_may_change(by, existing(c, id));
      if (!store::set_password_hash(c, id, hash)) throw person_gone();
    });
  });
}

void change_own_password(database::Database& db, std::string_view id,
                         std::string_view current_password, std::string_view new_password,
                         PasswordWork* work) {
  // Only the hash is read in this hold; the lock is released before the slow verification starts.
  auto stored = db.with_connection(
      [&](Connection& c) { return guarded([&] { return store::password_hash_of(c, id); }); });
  if (!stored) throw own_account_gone();
  auto verify = [&] { return verify_password(*stored, current_password); };
  // Tested before the new password's strength, so a wrong current password is what gets reported
  // even when the new one is weak too.
  if (!(work ? work->check_current(verify) : verify())) throw current_password_wrong();
  validate_password_strength(new_password);
  std::string hash = new_hash(new_password, work);
  db.with_connection([&](Connection& c) {
    guarded([&] {
      // The row may have been deleted since the first hold; the update then finds no one.
      if (!store::set_password_hash(c, id, hash)) throw person_gone();
    });
  });
}

Actor authenticate(database::Database& db, std::string_view login, std::string_view password) {
  // Made before the lookup, so that even the first sign-in of the process
  // costs the same on both roads.
  const std::string decoy = decoy_hash();
  const std::string trimmed = trim(login);
  auto match = db.with_connection(
      [&](Connection& c) { return guarded([&] { return store::active_login(c, trimmed); }); });
  // The decoy's result is thrown away: even a match must not sign anyone in.
  if (!match) {
    (void)verify_password(decoy, password);
    throw sign_in_mismatch();
  }
  if (!verify_password(match->password_hash, password)) throw sign_in_mismatch();
  // Verification ran without the lock, so the person is read again. Someone deleted or deactivated
  // meanwhile is refused like a wrong password, and the owner flag and grants are the current
  // ones. get_user and grants_for translate store failures themselves, so no guarded is needed
  // here.
  return db.with_connection([&](Connection& c) {
    auto user = get_user(c, match->id);
    if (!user || !user->is_active) throw sign_in_mismatch();
    return Actor(user->id, user->display_name, user->is_owner, grants_for(c, user->id));
  });
}

// Builds the actor just as the last hold of authenticate does; a change to one belongs in the
// other, or a person's rights would differ between signing in and their next request.
std::optional<Actor> standing(Connection& c, std::string_view id) {
  auto user = get_user(c, id);
  if (!user || !user->is_active) return std::nullopt;
  return Actor(user->id, user->display_name, user->is_owner, grants_for(c, user->id));
}

}  // namespace vk::boundary::people
