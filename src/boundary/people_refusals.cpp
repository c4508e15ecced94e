/*
 * Builds each refusal as a BoundaryError value and throws nothing itself; the caller throws what
 * it gets. The kind is fixed here beside the sentence, so callers choose only the case and supply
 * the names or details put into the text.
 */
#include "boundary/people_refusals.h"

#include <string>

namespace vk::boundary::people {

BoundaryError login_required() { return BoundaryError::invalid("A login name is required."); }

BoundaryError display_name_required() {
  return BoundaryError::invalid("A display name is required.");
}

BoundaryError password_too_short() {
  return BoundaryError::invalid("Password must be at least 8 characters.");
}

BoundaryError password_missing_classes() {
  return BoundaryError::invalid(
      "Password must contain an uppercase letter, a lowercase letter, and a number.");
}

// Quotes the login as it would be stored: " ann " typed by the caller is reported as "ann".
BoundaryError login_taken(std::string_view trimmed_login) {
  return BoundaryError::invalid("Someone is already using the login \"" +
                                std::string(trimmed_login) + "\".");
}

BoundaryError not_read_back() {
  return BoundaryError::internal("The new user could not be read back.");
}

// Also what change_own_password answers when the row disappears between its check and its write;
// own_account_gone covers only its first lookup.
BoundaryError person_gone() {
  return BoundaryError::invalid("That person is no longer in the list.");
}

// Takes no argument, so the text cannot vary with the cause of the failed sign-in.
BoundaryError sign_in_mismatch() {
  return BoundaryError::invalid("That login and password do not match.");
}

BoundaryError own_account_gone() {
  return BoundaryError::invalid("Your account is no longer in the list.");
}

BoundaryError current_password_wrong() {
  return BoundaryError::invalid("Your current password is not right.");
}

BoundaryError unsecured(std::string_view detail) {
  return BoundaryError::internal("Could not secure that password: " + std::string(detail));
}

// Only the Sqlite kind uses detail(); other kinds give their full what() text. If the conditional
// makes a temporary string, the const reference keeps it alive until the return.
BoundaryError map_db(const database::DatabaseError& error) {
  // SQLite's own words, without the store's "SQLite error: " prefix.
  const std::string& text =
      error.kind() == database::DatabaseError::Kind::Sqlite ? error.detail() : error.what();
  return BoundaryError::internal("Could not reach the user list: " + text);
}

// The actor may already hold write on Admin and still be refused, so the required and held access
// alone would not explain the denial; the added sentence does.
BoundaryError owner_only(const Actor& by) {
  return BoundaryError::denied_because(by.display_name, Area::Admin, Access::Write,
                                       by.access(Area::Admin),
                                       "Only an owner can change an owner's account.");
}

// The verb goes in as given: "delete" yields "You can't delete your own account."
BoundaryError self_action(std::string_view verb) {
  return BoundaryError::invalid("You can't " + std::string(verb) +
                                " your own account. Another administrator can.");
}

BoundaryError own_password_elsewhere() {
  return BoundaryError::invalid(
      "To change your own password, use Change password with your current one.");
}

BoundaryError local_owner_has_no_password() {
  return BoundaryError::invalid(
      "The person at the hosting computer signs in through the computer itself, so there is no "
      "password here to change.");
}

}  // namespace vk::boundary::people
