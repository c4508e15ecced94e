/*
 * Turns the raw bytes of a statement into UTF-8, trying the readings in order of how certain they
 * are: UTF-16 by the first two bytes, UTF-8 by validity, then the charset passed in, then
 * Windows-1252. The scan of an OFX header works on the bytes before any decoding and gives a
 * converter name that fits the decoder's charset argument, with an empty name standing for no
 * usable declaration. No state is kept between calls: each conversion opens its own ICU
 * converters, and the owning pointers close them.
 */
#include "services/importer/statement_text.h"

#include <unicode/ucnv.h>

#include <memory>
#include <optional>

#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The ICU name of a declared charset.
std::string converter_name(std::string_view declared) {
  std::string name = upper_ascii(text::trim(declared));
  // An empty result makes the decoder use Windows-1252, so a file declared as plain ASCII that
  // still holds bytes above 0x7F can be read.
  if (name.empty() || name == "NONE" || name == "USASCII" || name == "US-ASCII") return "";
  if (name == "1252" || name == "WINDOWS-1252" || name == "CP1252" || name == "ISO-8859-1" ||
      name == "ISO8859-1" || name == "8859-1" || name == "LATIN1" || name == "LATIN-1")
    return "windows-1252";
  // A bare code page number gets ICU's prefix: "1250" becomes "windows-1250". The empty name,
  // which would pass this test too, has already returned.
  if (name.find_first_not_of("0123456789") == std::string::npos) return "windows-" + name;
  return name;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return c;
}

// The bytes in the charset, converted to UTF-8 in pieces.
std::string convert(std::string_view bytes, UConverter* from) {
  UErrorCode status = U_ZERO_ERROR;
  Converter to(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8 + 16);
  UChar pivot[4096];
  // ICU converts through UTF-16 in the pivot. These two pointers must outlive a round, since a
  // full output buffer can leave converted units there that the next round has to write first.
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  char buffer[1 << 14];
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  for (bool first = true;; first = false) {
    char* target = buffer;
    // ICU functions return at once when handed a failure status, so the overflow of the last round
    // has to be cleared.
    status = U_ZERO_ERROR;
    ucnv_convertEx(to.get(), from, &target, buffer + sizeof buffer, &source, source_end, pivot,
                   &pivot_source, &pivot_target, pivot + 4096, first, true, &status);
    out.append(buffer, static_cast<size_t>(target - buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
  return out;
}

}  // namespace

std::string_view without_bom(std::string_view s) {
  if (s.starts_with(kBom)) s.remove_prefix(kBom.size());
  return s;
}

std::optional<std::string> utf16_converter_of(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  if (b0 == 0xFF && b1 == 0xFE) return "UTF-16LE";
  if (b0 == 0xFE && b1 == 0xFF) return "UTF-16BE";
  // Without a byte order mark: a statement starts with a printable ASCII
  // character ('<', '!', a header letter), whose other byte is zero.
  auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
  // A leading '<' is 3C 00 in little-endian and 00 3C in big-endian order.
  if (printable(b0) && b1 == 0) return "UTF-16LE";
  if (b0 == 0 && printable(b1)) return "UTF-16BE";
  return std::nullopt;
}

std::string decode_statement_text(std::string bytes, std::string_view charset) {
  if (auto utf16 = utf16_converter_of(bytes)) {
    // What a UTF-16 text declares of its charset was written in UTF-16 too.
    Converter from = open_converter(*utf16);
    if (from) {
      std::string_view body(bytes);
      // Only a byte order mark can start with FE or FF here, because the detection without a mark
      // needs a printable or zero first byte.
      if (static_cast<unsigned char>(body[0]) >= 0xFE) body.remove_prefix(2);
      return convert(body, from.get());
    }
  }
  if (std::string_view(bytes).starts_with(kBom)) bytes.erase(0, kBom.size());
  if (text::is_utf8(bytes)) return bytes;
  // Bytes declared UTF-8 that are not are most likely Windows-1252.
  std::string name =
      charset.empty() || charset == "UTF-8" ? std::string("windows-1252") : std::string(charset);
  Converter from = open_converter(name);
  if (!from && name != "windows-1252") from = open_converter("windows-1252");
  if (!from) return bytes;
  std::string out = convert(bytes, from.get());
  // A converter that still leaves invalid UTF-8 (it should not) is not
  // trusted: the Windows-1252 reading maps every byte.
  if (!text::is_utf8(out)) {
    Converter latin = open_converter("windows-1252");
    if (latin) out = convert(bytes, latin.get());
  }
  return out;
}

std::string ofx_declared_charset(std::string_view bytes) {
  bytes = without_bom(bytes);
  // Version 2: <?xml version="1.0" encoding="..."?>
  if (size_t decl = bytes.substr(0, 1024).find("<?xml"); decl != std::string_view::npos) {
    std::string_view head = bytes.substr(decl, 1024);
    size_t end = head.find("?>");
    // Without "?>" in the window, end is npos and the whole window is searched.
    head = head.substr(0, end);
    size_t at = head.find("encoding");
    if (at != std::string_view::npos) {
      size_t q = head.find_first_of("\"'", at);
      if (q != std::string_view::npos) {
        // The closing quote must be the same character as the opening one, so
        // encoding='ISO-8859-1' yields windows-1252.
        size_t q2 = head.find(head[q], q + 1);
        if (q2 != std::string_view::npos) return converter_name(head.substr(q + 1, q2 - q - 1));
      }
    }
    return "";
  }
  // Version 1: header lines "NAME:VALUE" before the first tag.
  std::string_view header = bytes.substr(0, bytes.find('<'));
  std::string charset, encoding;
  for (size_t start = 0; start < header.size();) {
    size_t nl = header.find('\n', start);
    std::string_view line = header.substr(start, nl == std::string_view::npos ? nl : nl - start);
    start = nl == std::string_view::npos ? header.size() : nl + 1;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = upper_ascii(text::trim(line.substr(0, colon)));
    std::string_view value = line.substr(colon + 1);
    if (key == "CHARSET")
      charset = converter_name(value);
    else if (key == "ENCODING")
      encoding = upper_ascii(text::trim(value));
  }
  // ENCODING outranks CHARSET: with ENCODING:UTF-8 and CHARSET:1252 the result is UTF-8, whereas
  // ENCODING:USASCII leaves windows-1252.
  if (encoding == "UTF-8" || encoding == "UNICODE") return "UTF-8";
  return charset;
}

}  // namespace vk::services::importer
