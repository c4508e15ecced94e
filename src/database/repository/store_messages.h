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
inline constexpr const char* kSavingsOutOfRange =
    "the total of the cancelled subscriptions is outside the range of money amounts";
inline constexpr const char* kEstimateOutOfRange =
    "the yearly savings of this item are outside the range of money amounts";

}  // namespace vk::database::repository::messages
