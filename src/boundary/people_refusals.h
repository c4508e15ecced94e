// The refusals of the people store and of the administration operations,
// every sentence written once, in people_refusals.cpp. All are of kind
// invalid except the three marked internal and owner_only (denied).
#pragma once

#include <string_view>

#include "boundary/actor.h"
#include "boundary/boundary_error.h"
#include "database/database_error.h"

namespace vk::boundary::people {

BoundaryError login_required();
BoundaryError display_name_required();
BoundaryError password_too_short();
BoundaryError password_missing_classes();
// "Someone is already using the login "<login>"."
BoundaryError login_taken(std::string_view trimmed_login);
BoundaryError not_read_back();  // internal
BoundaryError person_gone();
BoundaryError sign_in_mismatch();
BoundaryError own_account_gone();
BoundaryError current_password_wrong();
// internal: "Could not secure that password: <detail>"
BoundaryError unsecured(std::string_view detail);
// internal: "Could not reach the user list: <the store's text>"
BoundaryError map_db(const database::DatabaseError& error);

// Changing an owner's account, or anyone's owner flag, by someone who is not
// an owner: denied, with a sentence of its own.
BoundaryError owner_only(const Actor& by);

// "You can't <verb> your own account. Another administrator can."
BoundaryError self_action(std::string_view verb);
// An administrator setting their own password without the current one.
BoundaryError own_password_elsewhere();
// The local owner has no password of this store.
BoundaryError local_owner_has_no_password();

}  // namespace vk::boundary::people
