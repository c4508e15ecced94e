// XLSX workbooks: the first byte picks the mapping (statement_rows.h), the
// rest is the file. The part cap is lowered from the program's so that one
// input cannot ask for hundreds of megabytes; the code paths are the same.
#include "services/importer/excel_reader.h"
#include "statement_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace im = vk::services::importer;
  if (size == 0) return 0;
  const im::ImportMapping mapping = vk::fuzz::mapping_from(data[0]);
  const std::string_view workbook(reinterpret_cast<const char*>(data) + 1, size - 1);
  im::XlsxLimits limits;
  limits.max_part_bytes = 4 << 20;
  std::vector<im::RawTransaction> rows;
  try {
    rows = im::read_excel(workbook, mapping, limits);
  } catch (const im::ImportError&) {
    return 0;
  }
  vk::fuzz::use_rows(rows, mapping.date_format);
  return 0;
}
