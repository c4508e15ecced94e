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

  // "A transfer can't be split: its two halves move the money between the accounts."
  static Refusal split_transfer();
  // "This transaction is already split."
  static Refusal already_split();
  // "A part of a split can't be split again."
  static Refusal split_of_part();
  // "A split needs at least two parts."
  static Refusal too_few_parts();
  // "Each part's amount must be more than zero."
  static Refusal part_not_positive();
  // "The parts must add up to the transaction's amount."
  static Refusal parts_unbalanced();
  // "A transaction is split into its parts with Split transaction."
  static Refusal split_by_parts();
  // "A split transaction and its parts keep their amount, account and type:
  // remove the split to change them."
  static Refusal split_kept();
  // "A part of a split goes with its split: use Remove split."
  static Refusal part_delete();
  // "A transfer stays a transfer: delete it and enter it again to change its type."
  static Refusal transfer_type();

  // "Give the transaction a description."
  static Refusal blank_description();
  // "Give the budget a name."
  static Refusal blank_budget_name();
  // "Give the goal a name."
  static Refusal blank_goal_name();
  // "The amount of a transfer must be more than zero."
  static Refusal transfer_not_positive();
  // "A budget's amount can't be negative."
  static Refusal negative_budget();
  // "A goal's amounts can't be negative."
  static Refusal negative_goal();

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
