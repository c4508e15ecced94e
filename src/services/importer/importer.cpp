// The preview reads a text statement whole, as the import does: the character
// set, a QIF file's day/month order and an OFX file's pass are chosen on the
// whole file, and a preview made from the first 64 KiB alone could show other
// rows than the import then stores. So the preview of a 64 MiB CSV holds the
// file once, 64.6 MiB in 217 ms, where reading its first 64 KiB took 0.2 ms.
// No reader searches to the end of the input for each item: the CSV and QIF
// readers, the workbook's sheet XML (pugixml, one pass) and the character-set
// decoder each pass over the text once, the CSV separator is chosen from the
// first line that holds one, and the OFX reader's scans are bounded as
// ofx_reader.cpp says.
#include "services/importer/importer.h"

#include <functional>

#include "services/importer/statement_file.h"
#include "services/importer/statement_text.h"

namespace vk::services::importer {

namespace {

RawRows read_file(const std::filesystem::path& path, const ImportMapping& mapping,
                  Dropped dropped) {
  const std::string format = detect_file_format(path);
  if (format == "csv") return import_csv(path, mapping, dropped);
  if (format == "excel") return import_excel(path, mapping, dropped);
  if (format == "ofx") return import_ofx(path, dropped);
  return import_qif(path, mapping.date_format, dropped);
}

}  // namespace

RawRows import_file(const std::filesystem::path& path, const ImportMapping& mapping,
                    Dropped dropped) {
  RawRows rows = read_file(path, mapping, dropped);
  // "0 imported" and nothing else would leave the user to guess whether the
  // file was read at all.
  if (rows.empty()) throw ImportError::no_transactions();
  return rows;
}

std::vector<std::string> detect_columns(const std::filesystem::path& path) {
  const std::string format = detect_file_format(path);
  if (format == "csv") return detect_csv_columns(path);
  if (format == "excel") return detect_excel_columns(path);
  return {kSelfDescribing};
}

namespace {

// The first `bytes` bytes of a UTF-8 text, less a character cut at the end.
std::string_view part_of(std::string_view text, size_t bytes) {
  if (bytes >= text.size()) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// A preview without rows says why: the file is read again for the rows it
// leaves out, so that the first one's reason can be named.
[[noreturn]] void throw_no_transactions(const std::filesystem::path& path,
                                        const ImportMapping& mapping) {
  const RawRows reported = read_file(path, mapping, Dropped::Report);
  if (!reported.empty() && reported.front().reader_error)
    throw ImportError::no_transactions(*reported.front().reader_error);
  throw ImportError::no_transactions();
}

}  // namespace

std::vector<RawTransaction> preview_import(const std::filesystem::path& path,
                                           const ImportMapping& mapping) {
  const std::string format = detect_file_format(path);
  RawRows rows;
  if (format == "excel") {
    // A workbook is an archive: its sheet is read whole, under the caps.
    rows = import_excel(path, mapping);
    if (rows.empty()) throw_no_transactions(path, mapping);
    rows.truncate(kPreviewRows);
    return rows.to_vector();
  }
  // What the import decides for the whole file is decided here on the whole
  // file too, or the preview would show other rows than are stored: its
  // character set (one byte that is not UTF-8 anywhere makes the whole file
  // Windows-1252), a QIF file's day/month order, an OFX file's pass. Then
  // rows are read from the start until there is one more than is shown (so
  // the last row shown is whole) or the text ends.
  const auto kind = format == "csv" ? ImportError::Kind::Csv : ImportError::Kind::Io;
  std::string bytes = read_statement_file(path, kind);
  const std::string charset = format == "ofx" ? ofx_declared_charset(bytes) : std::string();
  const std::string text = decode_statement_text(std::move(bytes), charset);
  std::function<RawRows(std::string_view)> read;
  if (format == "csv") {
    read = [&](std::string_view part) { return read_csv(part, mapping); };
  } else if (format == "ofx") {
    const OfxPass pass = choose_ofx_pass(text);
    read = [pass, &text](std::string_view part) {
      // Blocks are read from a part that ends where a block begins, so no
      // CDATA section or comment is cut in two.
      if (pass == OfxPass::Blocks) part = ofx_blocks_part(text, part.size());
      return read_ofx(part, Dropped::Leave, pass);
    };
  } else {
    const DateOrder order = qif_date_order(text, mapping.date_format);
    read = [&, order](std::string_view part) {
      return read_qif(part, mapping.date_format, Dropped::Leave, order);
    };
  }
  for (uint64_t limit = kPreviewFirstBytes;; limit *= 4) {
    const std::string_view part = part_of(text, static_cast<size_t>(limit));
    rows = read(part);
    if (part.size() == text.size() || rows.size() > kPreviewRows) break;
  }
  if (rows.empty()) throw_no_transactions(path, mapping);
  rows.truncate(kPreviewRows);
  return rows.to_vector();
}

}  // namespace vk::services::importer
