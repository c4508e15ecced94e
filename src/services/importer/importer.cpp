#include "services/importer/importer.h"

#include "services/importer/statement_file.h"
#include "services/importer/statement_text.h"

namespace vk::services::importer {

RawRows import_file(const std::filesystem::path& path, const ImportMapping& mapping,
                    Dropped dropped) {
  const std::string format = detect_file_format(path);
  if (format == "csv") return import_csv(path, mapping, dropped);
  if (format == "excel") return import_excel(path, mapping, dropped);
  if (format == "ofx") return import_ofx(path, dropped);
  return import_qif(path, mapping.date_format, dropped);
}

std::vector<std::string> detect_columns(const std::filesystem::path& path) {
  const std::string format = detect_file_format(path);
  if (format == "csv") return detect_csv_columns(path);
  if (format == "excel") return detect_excel_columns(path);
  return {kSelfDescribing};
}

std::vector<RawTransaction> preview_import(const std::filesystem::path& path,
                                           const ImportMapping& mapping) {
  const std::string format = detect_file_format(path);
  RawRows rows;
  if (format == "excel") {
    // A workbook is an archive: its sheet is read whole, under the caps.
    rows = import_excel(path, mapping);
  } else {
    // Text statements are read from the start until they hold one row more
    // than is shown (so the last row shown is whole) or the file ends.
    const auto kind = format == "csv" ? ImportError::Kind::Csv : ImportError::Kind::Io;
    for (uint64_t limit = kPreviewFirstBytes;; limit *= 4) {
      StatementPrefix prefix = read_statement_prefix(path, kind, limit);
      if (format == "csv") {
        rows = read_csv(decode_statement_text(std::move(prefix.bytes)), mapping);
      } else if (format == "ofx") {
        std::string charset = ofx_declared_charset(prefix.bytes);
        rows = read_ofx(decode_statement_text(std::move(prefix.bytes), charset));
      } else {
        rows = read_qif(decode_statement_text(std::move(prefix.bytes)), mapping.date_format);
      }
      if (prefix.whole || rows.size() > kPreviewRows) break;
    }
  }
  rows.truncate(kPreviewRows);
  return rows.to_vector();
}

}  // namespace vk::services::importer
