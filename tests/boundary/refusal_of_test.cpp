// What a peer is told of a handler's failure: the kind of refusal follows
// the kind of the error, never the wording of its message.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "boundary/dispatch.h"
#include "commands/command_error.h"
#include "commands/init_error.h"
#include "commands/refusal.h"
#include "database/database_error.h"
#include "database/repository/text_limits.h"

namespace vk::boundary {
namespace {

using database::DatabaseError;

TEST(RefusalOf, EachFailureReachesThePeerByItsKind) {
  struct Case {
    const char* what;
    std::function<void()> thrower;
    ErrorKind kind;
    std::string sentence;
  } cases[] = {
      {"a text too long",
       [] {
         throw DatabaseError::write_refused(database::repository::text_too_long("payee", 500));
       },
       ErrorKind::Invalid, "Invalid data: the payee may be at most 500 characters long"},
      // The same refusal reworded is still the sender's to mend ...
      {"a refused write worded anew",
       [] { throw DatabaseError::write_refused("payees are kept short"); }, ErrorKind::Invalid,
       "Invalid data: payees are kept short"},
      // ... and broken stored data worded like a refusal is still this computer's fault.
      {"stored data worded like a refusal",
       [] { throw DatabaseError::invalid_data("the payee may be at most 500 characters long"); },
       ErrorKind::Internal, "Invalid data: the payee may be at most 500 characters long"},
      {"a missing record", [] { throw DatabaseError::not_found(); }, ErrorKind::Internal,
       "Record not found"},
      {"a request the body refuses", [] { throw commands::Refusal::empty_keyword(); },
       ErrorKind::Invalid, "Enter a keyword to categorize by."},
      {"a missing category", [] { throw commands::Refusal::category_not_found(); },
       ErrorKind::Internal, "Category not found"},
      // A module's sentence is written for this computer's user, not a peer.
      {"a module's error", [] { throw commands::CommandError::managed_setting(); },
       ErrorKind::Internal,
       "vornKettle hit an internal error: That setting is managed by Sharing."},
      {"opening the budget", [] { throw commands::InitError::failed("disk gone"); },
       ErrorKind::Internal, "vornKettle hit an internal error: disk gone"},
      {"a reader's message", [] { throw models::DecodeError("invalid type: null"); },
       ErrorKind::Internal, "vornKettle hit an internal error: invalid type: null"},
      {"a plain exception", [] { throw std::logic_error("boom"); }, ErrorKind::Internal,
       "vornKettle hit an internal error: boom"},
      {"anything else", [] { throw 7; }, ErrorKind::Internal,
       "vornKettle hit an internal error: unknown failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.thrower();
      ADD_FAILURE() << "nothing was thrown";
    } catch (...) {
      const BoundaryError refusal = refusal_of(commands::current_failure());
      EXPECT_EQ(refusal.kind(), c.kind);
      EXPECT_EQ(refusal.sentence(), c.sentence);
    }
  }
}

}  // namespace
}  // namespace vk::boundary
