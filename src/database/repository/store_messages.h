// The messages the store itself carries in DatabaseError::InvalidData (the
// display text is "Invalid data: " followed by the message). Kept here so no
// message is written in two places.
#pragma once

namespace vk::database::repository::messages {

// A derived sum (a balance, the yearly savings) that money amounts cannot
// hold: the read fails rather than show a wrong figure.
inline constexpr const char* kBalanceOutOfRange =
    "an account balance is outside the range of money amounts";
// A write refused because the balance of its account could not be read
// after it.
inline constexpr const char* kBalanceWouldLeaveRange =
    "this would put the account's balance outside the range of money amounts";
// A write refused because some total over the whole budget (the reports'
// sums across accounts, categories and months) could not be formed after it.
inline constexpr const char* kTotalsWouldLeaveRange =
    "this would put the budget's totals outside the range of money amounts";
// Finer amounts than this leave too little room for the ordinary amounts
// beside them in one account: a balance takes the largest scale of its
// terms.
inline constexpr unsigned kMostAmountDecimals = 18;
inline constexpr const char* kAmountTooFine =
    "an amount may have at most 18 digits after the decimal point";
inline constexpr const char* kSavingsOutOfRange =
    "the total of the cancelled subscriptions is outside the range of money amounts";
inline constexpr const char* kEstimateOutOfRange =
    "the yearly savings of this item are outside the range of money amounts";

}  // namespace vk::database::repository::messages
