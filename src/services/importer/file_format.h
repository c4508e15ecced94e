// Statement file recognition by the file name's extension alone.
#pragma once

#include <filesystem>
#include <string>

namespace vk::services::importer {

// The format name of a statement file: "csv" (.csv), "excel" (.xlsx and
// .xls, both read as XLSX workbooks), "ofx" (.ofx and .qfx) or "qif" (.qif),
// the extension compared after full Unicode lower-casing. The extension is
// the text after the last dot of the file name; a name without a dot, or
// whose only dot leads it (".csv"), has none. Throws ImportError
// (UnsupportedFormat) with "No file extension" when there is none or it is
// not UTF-8, else with the lower-cased extension when it is not listed.
// The file is not opened.
std::string detect_file_format(const std::filesystem::path& path);

}  // namespace vk::services::importer
