// Commas in statement amounts. Banks write "1,234.56" and "1.234,56" alike;
// a comma is read as the decimal separator when it is the last separator of
// the amount and one or two digits follow it (then points and spaces before
// it group thousands: "-1.006,60", "1 234,5"); otherwise commas group
// thousands ("1,234", "1,234.56", also "1,23,456.78"). An amount whose
// commas fit neither reading has no value: it must never be read as a
// number with its commas dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk::services::importer {

// `s` with its commas resolved: a decimal comma becomes '.', the thousands
// separators before it are removed; thousands commas are removed. Text
// around the number (a sign, a currency) is kept as it stands. nullopt when
// the commas fit neither reading. A text without a comma is returned as is.
std::optional<std::string> resolve_commas(std::string_view s);

}  // namespace vk::services::importer
