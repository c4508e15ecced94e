// The handlers of the administration operations: list_users, create_user,
// set_user_grants, set_user_active, change_user_password, delete_user and
// change_own_password. Each decodes its arguments, makes the checks that
// depend only on who is acting (before the database is touched), runs the
// people store (people.h) and, after the connection lock is released,
// announces a change to an existing person with people_changed.
//
// Checks on who is acting:
//   set_user_grants, set_user_active, delete_user on one's own id:
//     "You can't <verb> your own account. Another administrator can.";
//   change_user_password on one's own id: use change_own_password instead;
//   change_own_password by the local owner, who has no password here.
// The owner rule (people.h) is tested with the stored person, in the same
// hold as the write.
#pragma once

#include <string>

#include "boundary/handler_context.h"

namespace vk::boundary::admin {

models::OrderedJson h_list_users(HandlerContext& ctx, models::Json args);
models::OrderedJson h_create_user(HandlerContext& ctx, models::Json args);
models::OrderedJson h_set_grants(HandlerContext& ctx, models::Json args);
models::OrderedJson h_set_active(HandlerContext& ctx, models::Json args);
models::OrderedJson h_change_password(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_user(HandlerContext& ctx, models::Json args);
models::OrderedJson h_change_own_password(HandlerContext& ctx, models::Json args);

// The records those handlers read their arguments as, for the registry's rows.
extern const models::Shape kCreateUserArgs;
extern const models::Shape kSetGrantsArgs;
extern const models::Shape kSetActiveArgs;
extern const models::Shape kChangePasswordArgs;
extern const models::Shape kDeleteUserArgs;
extern const models::Shape kChangeOwnPasswordArgs;

// After a change to an existing person: ends every edit lease they hold
// (one record_freed notice each, in the order released), then publishes one
// people_changed notice. Takes the lease table's lock and then the news
// ring's, one at a time; call it without the connection lock.
void people_changed(SharedState& shared, const std::string& person_id);

}  // namespace vk::boundary::admin
