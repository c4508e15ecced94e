/*
 * Answers the calls that manage people and their passwords. Arguments are read into the small
 * records below, whose field tables also give the shapes exported for the registry. A call that
 * names an existing person is first compared with the acting id, then the people store does the
 * work, and what it throws passes through to dispatch. Where people_changed is called it comes
 * last, so a change that threw ends no lease and sends no notice from here.
 */
#include "boundary/handlers_admin.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boundary/arguments.h"
#include "boundary/dispatch.h"
#include "boundary/notice.h"
#include "boundary/people.h"
#include "boundary/people_refusals.h"
#include "boundary/person.h"
#include "boundary/write_bookkeeping.h"
#include "models/acknowledgement.h"

namespace vk::boundary::admin {
namespace {

using database::Connection;
using models::field;
using models::FieldTable;
using models::Json;

// Only login, displayName and password have no default. A request with just those three is read as
// a non-owner with empty grants, which look up as none in every area.
struct NewUser {
  std::string login;
  std::string display_name;
  std::string password;
  bool is_owner = false;
  Grants grants;
  // The quoted names are the JSON keys a caller sends, so changing one changes the protocol, while
  // renaming a member does not. The table is built once, on first use.
  static const FieldTable<NewUser>& fields() {
    static const FieldTable<NewUser> s{
        "NewUser",
        {field("login", &NewUser::login), field("displayName", &NewUser::display_name),
         field("password", &NewUser::password), field("isOwner", &NewUser::is_owner).def(false),
         field("grants", &NewUser::grants).def_empty()}};
    return s;
  }
};

struct UserGrants {
  std::string user_id;
  Grants grants;
  std::optional<bool> is_owner;  // absent or null: the owner flag stays
  static const FieldTable<UserGrants>& fields() {
    static const FieldTable<UserGrants> s{
        "UserGrants",
        {field("userId", &UserGrants::user_id), field("grants", &UserGrants::grants),
         field("isOwner", &UserGrants::is_owner)}};
    return s;
  }
};

struct UserActive {
  std::string user_id;
  bool is_active = false;
  static const FieldTable<UserActive>& fields() {
    static const FieldTable<UserActive> s{
        "UserActive",
        {field("userId", &UserActive::user_id), field("isActive", &UserActive::is_active)}};
    return s;
  }
};

struct UserPassword {
  std::string user_id;
  std::string new_password;
  static const FieldTable<UserPassword>& fields() {
    static const FieldTable<UserPassword> s{"UserPassword",
                                            {field("userId", &UserPassword::user_id),
                                             field("newPassword", &UserPassword::new_password)}};
    return s;
  }
};

// Carries no user id on purpose: the handler takes the person from ctx.actor, so a caller cannot
// name somebody else.
struct OwnPassword {
  std::string current_password;
  std::string new_password;
  static const FieldTable<OwnPassword>& fields() {
    static const FieldTable<OwnPassword> s{
        "OwnPassword",
        {field("currentPassword", &OwnPassword::current_password),
         field("newPassword", &OwnPassword::new_password)}};
    return s;
  }
};

struct UserId {
  std::string user_id;
  static const FieldTable<UserId>& fields() {
    static const FieldTable<UserId> s{"UserId", {field("userId", &UserId::user_id)}};
    return s;
  }
};

// The refusal for acting on one's own account, compared byte for byte. The
// local owner's id names no person, so it passes for everyone.
void refuse_self(const HandlerContext& ctx, const std::string& user_id, std::string_view verb) {
  if (user_id == ctx.actor.id) throw people::self_action(verb);
}

}  // namespace

// The extern declarations in the header give these constants external linkage; a plain const here
// would be visible in this file alone. The records themselves stay private.
const models::Shape kCreateUserArgs = models::shape_of<NewUser>;
const models::Shape kSetGrantsArgs = models::shape_of<UserGrants>;
const models::Shape kSetActiveArgs = models::shape_of<UserActive>;
const models::Shape kChangePasswordArgs = models::shape_of<UserPassword>;
const models::Shape kDeleteUserArgs = models::shape_of<UserId>;
const models::Shape kChangeOwnPasswordArgs = models::shape_of<OwnPassword>;

void people_changed(SharedState& shared, const std::string& person_id) {
  // release_user runs once, as the loop's range, so all the leases are gone before the first
  // notice goes out. Someone with two leases causes three notices, someone with none only the
  // last.
  for (const LeaseKey& key : shared.leases().release_user(person_id))
    shared.news().publish(
        Notice::record_freed(area_of(key.kind), std::string(record_word(key.kind)), key.record_id));
  shared.news().publish(Notice::people_changed());
}

models::OrderedJson h_list_users(HandlerContext& ctx, Json) {
  // The list and the grants are read in one hold of the connection, so they belong together; each
  // person costs one further grants lookup.
  auto everyone = ctx.database.with_connection([&](Connection& c) {
    std::vector<Person> out;
    for (auto& user : people::list_users(c)) {
      // Must come before the push_back, which moves user away together with the id used here.
      Grants grants = people::grants_for(c, user.id);
      out.push_back(Person{std::move(user), std::move(grants)});
    }
    return out;
  });
  return encode_result(models::encode(everyone));
}

models::OrderedJson h_create_user(HandlerContext& ctx, Json args) {
  auto a = decode_args<NewUser>(args);
  // No hold is taken here: create_user receives the whole Database, and ctx.passwords says where
  // the password is derived.
  auto user = people::create_user(
      ctx.database, ctx.actor,
      people::NewPerson{a.login, a.display_name, a.password, a.is_owner, a.grants}, ctx.passwords);
  // A new person holds no leases: only the notice.
  ctx.shared.news().publish(Notice::people_changed());
  return encode_result(user);
}

models::OrderedJson h_set_grants(HandlerContext& ctx, Json args) {
  auto a = decode_args<UserGrants>(args);
  refuse_self(ctx, a.user_id, "change the access of");
  // The owner flag and the grant rows change together or not at all.
  in_write_hold(ctx, [&](Connection& c) {
    // Tests whether the flag was sent, not its value: isOwner false still calls set_owner, with
    // false, and only an absent or null flag skips it.
    if (a.is_owner) people::set_owner(c, ctx.actor, a.user_id, *a.is_owner);
    people::set_grants(c, ctx.actor, a.user_id, a.grants);
  });
  people_changed(ctx.shared, a.user_id);
  return models::encode(models::Updated{});
}

models::OrderedJson h_set_active(HandlerContext& ctx, Json args) {
  auto a = decode_args<UserActive>(args);
  refuse_self(ctx, a.user_id, a.is_active ? "reactivate" : "deactivate");
  ctx.database.with_connection(
      [&](Connection& c) { people::set_active(c, ctx.actor, a.user_id, a.is_active); });
  // Reactivating goes through here as well, so it also ends any leases and sends the notice.
  people_changed(ctx.shared, a.user_id);
  return models::encode(models::Updated{});
}

models::OrderedJson h_change_password(HandlerContext& ctx, Json args) {
  auto a = decode_args<UserPassword>(args);
  // Setting one's own password without the current one would let anyone at
  // an unattended, signed-in computer take the account over.
  if (a.user_id == ctx.actor.id) throw people::own_password_elsewhere();
  // Unlike the grants, active and delete handlers, this one does not call people_changed, so the
  // person's edit leases stay as they are.
  people::change_password(ctx.database, ctx.actor, a.user_id, a.new_password, ctx.passwords);
  return models::encode(models::Updated{});
}

models::OrderedJson h_delete_user(HandlerContext& ctx, Json args) {
  auto a = decode_args<UserId>(args);
  refuse_self(ctx, a.user_id, "delete");
  ctx.database.with_connection(
      [&](Connection& c) { people::delete_user(c, ctx.actor, a.user_id); });
  people_changed(ctx.shared, a.user_id);
  // The reply is fixed: this line is reached only if delete_user did not throw.
  return models::encode(models::Deleted{true});
}

models::OrderedJson h_change_own_password(HandlerContext& ctx, Json args) {
  auto a = decode_args<OwnPassword>(args);
  // Checked before the database is touched, since the local owner has no current password to
  // compare.
  if (ctx.actor.id == Actor::local_owner().id) throw people::local_owner_has_no_password();
  people::change_own_password(ctx.database, ctx.actor.id, a.current_password, a.new_password,
                              ctx.passwords);
  return models::encode(models::Updated{});
}

}  // namespace vk::boundary::admin
