// Refusal: an operation body refusing a request by a rule of its own, before
// or instead of writing anything. what() is the sentence, the same on every
// road; kind() says what was wrong, so the boundary can report it without
// reading the sentence. Every sentence is written once, in refusal.cpp.
#pragma once

#include "base/error.h"
#include "models/date.h"

namespace vk::commands {

class Refusal : public base::Error {
 public:
  enum class Kind {
    // The request cannot be done as asked; the person sending it can mend it.
    BadRequest,
    // A record the request names is not there.
    Missing,
    // The change would break a rule the stored records keep.
    BrokenRule,
  };

  // "Cannot transfer to the same account"
  static Refusal same_account();
  // "Category not found"
  static Refusal category_not_found();
  // "Enter a keyword to categorize by."
  static Refusal empty_keyword();
  // "A category can't be placed inside itself or one of its own subcategories."
  static Refusal category_cycle();
  // "A transfer's description must still begin with "Transfer to" or "Transfer from"."
  static Refusal transfer_description();
  // "That date range is too long."
  static Refusal range_too_long();
  // "A transfer is made with both of its accounts: use Transfer Money."
  static Refusal lone_transfer();

  Kind kind() const noexcept { return kind_; }

 private:
  Refusal(Kind kind, const char* sentence) : base::Error(sentence), kind_(kind) {}
  Kind kind_;
};

// The longest date range a report or the calendar may be asked for, so that
// one request cannot make a body build millions of rows while it holds the
// connection lock.
inline constexpr int kLongestRangeYears = 100;

// Throws Refusal::range_too_long when end falls after the same day
// kLongestRangeYears after start. A range of exactly that length is allowed,
// and an end before the start is not too long; when start plus that length
// lies past the calendar, no end the calendar holds is too far.
void require_short_range(const models::Date& start, const models::Date& end);

}  // namespace vk::commands
