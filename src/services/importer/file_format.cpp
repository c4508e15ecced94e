/*
 * Picks a statement format from a path's extension alone, without opening the file: extension_of
 * cuts out the suffix, and detect_file_format matches it without case and throws when it is absent
 * or not one it knows.
 */
#include "services/importer/file_format.h"

#include <optional>
#include <string_view>

#include "base/utf8.h"
#include "services/importer/import_error.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

std::optional<std::string_view> extension_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  // A dot in front marks a hidden name, so ".csv" has no extension, while "a.b.csv" gives "csv"
  // and "a." an empty one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::string detect_file_format(const std::filesystem::path& path) {
  auto ext = extension_of(path.native());
  if (!ext || !text::is_utf8(*ext)) throw ImportError::no_extension();
  std::string lower = base::full_lower_case(*ext);
  if (lower == "csv") return "csv";
  if (lower == "xlsx" || lower == "xls") return "excel";
  if (lower == "ofx" || lower == "qfx") return "ofx";
  if (lower == "qif") return "qif";
  throw ImportError::unsupported_extension(lower);
}

}  // namespace vk::services::importer
