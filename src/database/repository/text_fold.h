// Case folding of stored text for the store's comparisons: the full Unicode
// lower-case mapping (root locale, so no language rules), which unlike
// SQLite's LOWER also folds letters outside A to Z ("É" becomes "é").
// Ill-formed UTF-8 becomes U+FFFD. Pure ASCII text takes a fast path with the
// same result.
#pragma once

#include <string>
#include <string_view>

namespace vk::database::repository {

std::string unicode_lower(std::string_view text);

}  // namespace vk::database::repository
