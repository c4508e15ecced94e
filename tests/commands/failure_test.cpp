// Every failure is read in one place for every road: its kind and its text,
// and the local command's error value made from them.
#include "commands/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "commands/command_error.h"
#include "commands/command_table.h"
#include "commands/init_error.h"
#include "commands/refusal.h"
#include "database/database_error.h"
#include "models/record_codec.h"

namespace vk::commands {
namespace {

using database::DatabaseError;
using Kind = Failure::Kind;

// The failure is read inside the handler because current_failure works on the exception being
// handled, and there is none once the handler is left.
template <class F>
Failure failure_of(F&& thrower) {
  try {
    thrower();
  } catch (...) {
    return current_failure();
  }
  // A callable that throws nothing marks the test as failed, and the empty Failure returned lets
  // the caller carry on.
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

// Two rows share the prefix "Invalid data: " yet differ in kind: a write the store refuses is
// Mendable, while stored data found broken is Failed, even when worded like a complaint about
// input. Reading the kind from the text would mix them up.
TEST(Failure, EachErrorIsReadByItsTypeAndKindNeverByItsText) {
  struct Case {
    const char* what;
    std::function<void()> thrower;
    Kind kind;
    const char* text;
  } cases[] = {
      {"a request the body refuses", [] { throw Refusal::same_account(); }, Kind::Mendable,
       "Cannot transfer to the same account"},
      {"a missing record", [] { throw Refusal::category_not_found(); }, Kind::Failed,
       "Category not found"},
      {"a broken rule", [] { throw Refusal::category_cycle(); }, Kind::Failed,
       "A category can't be placed inside itself or one of its own subcategories."},
      {"a write the store refuses", [] { throw DatabaseError::write_refused("worded anew"); },
       Kind::Mendable, "Invalid data: worded anew"},
      // Stored data found broken, whatever its message looks like.
      {"stored data",
       [] { throw DatabaseError::invalid_data("the name may be at most 5 characters long"); },
       Kind::Failed, "Invalid data: the name may be at most 5 characters long"},
      {"a store failure", [] { throw DatabaseError::not_found(); }, Kind::Failed,
       "Record not found"},
      // A reader's message is an Error too, but no sentence for the person.
      {"a reader's message", [] { throw models::DecodeError("invalid length 3"); }, Kind::Internal,
       "vornKettle hit an internal error: invalid length 3"},
      {"a module's error", [] { throw CommandError::managed_setting(); }, Kind::Stated,
       "That setting is managed by Sharing."},
      {"a plain exception", [] { throw std::runtime_error("boom"); }, Kind::Internal,
       "vornKettle hit an internal error: boom"},
      {"anything else", [] { throw 42; }, Kind::Internal,
       "vornKettle hit an internal error: unknown failure"},
  };
  for (const auto& c : cases) {
    // Names the row in failure messages, since all rows share the same checks.
    SCOPED_TRACE(c.what);
    const Failure f = failure_of(c.thrower);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.text, c.text);
    // A local command answers with the text.
    try {
      // Thrown a second time because the first exception ended with failure_of, and the function
      // below needs a live one.
      c.thrower();
    } catch (...) {
      // For every kind in this table the error value is the bare text as a JSON string; the
      // opening error is tested separately because it is not.
      EXPECT_EQ(failure_of_current_exception(), models::OrderedJson(c.text));
    }
  }
}

// An opening failure carries its message twice: alone in `text`, and in `object` beside its kind.
// The local command answers with the object.
TEST(Failure, OpeningTheBudgetIsAnsweredAsAnObject) {
  // Kept in a variable so that the same error can be thrown for each of the two readers.
  auto thrower = [] { throw InitError::refused("in use"); };
  const Failure f = failure_of(thrower);
  EXPECT_EQ(f.kind, Kind::Opening);
  EXPECT_EQ(f.text, "in use");
  EXPECT_EQ(f.object.dump(), R"({"kind":"refused","message":"in use"})");
  try {
    thrower();
  } catch (...) {
    EXPECT_EQ(failure_of_current_exception().dump(), R"({"kind":"refused","message":"in use"})");
  }
}

}  // namespace
}  // namespace vk::commands
