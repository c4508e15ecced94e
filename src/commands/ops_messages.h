// The refusals of the shared operation bodies. Each is carried as the
// message kind of DatabaseError (its display text is the message alone), so
// a local command and a boundary handler report it like any store failure.
#pragma once

namespace vk::commands::ops_messages {

inline constexpr const char* kSameAccount = "Cannot transfer to the same account";
inline constexpr const char* kCategoryNotFound = "Category not found";
inline constexpr const char* kEmptyKeyword = "Enter a keyword to categorize by.";
inline constexpr const char* kCategoryCycle =
    "A category can't be placed inside itself or one of its own subcategories.";
inline constexpr const char* kTransferDescription =
    "A transfer's description must still begin with \"Transfer to\" or \"Transfer from\".";

}  // namespace vk::commands::ops_messages
