// Statement bytes as the readers receive them, before any reader: the
// charset an OFX header declares (read from the raw bytes, as the import
// does), then the bytes decoded with it, with none (Windows-1252) and with a
// charset the first byte picks from a list of the ones banks use and of
// stateful and multi-byte converters. Decoding never fails and always gives
// UTF-8 without a leading byte order mark; bytes that are UTF-8 after the
// mark and hold no NUL byte (a NUL beside the first character is UTF-16)
// come back as they stand, whatever was declared.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/importer/statement_text.h"
#include "services/importer/text.h"
#include "statement_rows.h"

namespace {

namespace im = vk::services::importer;

constexpr std::string_view kCharsets[] = {
    "",           "UTF-8",      "windows-1252",    "windows-1250", "windows-1251", "ISO-8859-15",
    "ISO-8859-2", "UTF-16",     "UTF-16BE",        "UTF-32",       "Shift_JIS",    "GB18030",
    "Big5",       "EUC-KR",     "ISO-2022-JP",     "UTF-7",        "IBM037",       "SCSU",
    "BOCU-1",     "HZ-GB-2312", "no such charset", "windows-99999"};

void decode_with(std::string_view bytes, std::string_view charset) {
  const std::string out = im::decode_statement_text(std::string(bytes), charset);
  if (!im::text::is_utf8(out)) vk::fuzz::fault("decoded text is not UTF-8");
  const std::string_view unmarked = im::without_bom(bytes);
  if (im::text::is_utf8(unmarked) && unmarked.find('\0') == std::string_view::npos &&
      out != unmarked)
    vk::fuzz::fault("UTF-8 text changed by decoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string declared = im::ofx_declared_charset(bytes);
  decode_with(bytes, declared);
  decode_with(bytes, "");
  decode_with(bytes, kCharsets[data[0] % std::size(kCharsets)]);
  return 0;
}
