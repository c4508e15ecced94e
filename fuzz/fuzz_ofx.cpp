// OFX and QFX statements. The file form refuses text that is not UTF-8
// before the reader sees it, so such inputs end here too.
#include "services/importer/ofx_reader.h"
#include "statement_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace im = vk::services::importer;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!im::text::is_utf8(text)) return 0;
  std::vector<im::RawTransaction> rows;
  try {
    rows = im::read_ofx(text);
  } catch (const im::ImportError&) {
    return 0;
  }
  vk::fuzz::use_rows(rows, im::ImportMapping{}.date_format);
  return 0;
}
