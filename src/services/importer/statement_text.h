// The text of a statement file. Statements come from banks of many
// countries: besides UTF-8, most European exports are Windows-1252, and OFX
// headers declare their own charset ("CHARSET:1252", an XML encoding).
//
// UTF-16 text (spreadsheet programs save "Unicode text" so), told by its
// byte order mark or, without one, by a zero byte beside the first
// character, is decoded from UTF-16 whatever else it declares; unpaired
// surrogates become U+FFFD. A UTF-8 byte order mark is removed before any
// reader sees the text. Other bytes that are valid UTF-8 are UTF-8,
// whatever a header declares (banks declare 1252 over UTF-8 text); the rest
// are decoded with ICU's converter of the declared charset, or of
// Windows-1252 when none is declared or ICU does not know it. Bytes a
// charset does not map become U+FFFD. Never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk::services::importer {

// The ICU converter name of a UTF-16 text ("UTF-16LE", "UTF-16BE"), or
// nullopt for a text that is not UTF-16.
std::optional<std::string> utf16_converter_of(std::string_view bytes);

// `charset` is an ICU converter name; empty means Windows-1252.
std::string decode_statement_text(std::string bytes, std::string_view charset = {});

// The charset an OFX statement declares as an ICU converter name: the
// version 1 header's CHARSET (with ENCODING:UTF-8 meaning UTF-8) or the XML
// declaration's encoding; empty when it declares none that names one.
// ISO-8859-1 is read as Windows-1252, its superset, as browsers do: files
// labelled Latin-1 carry the euro sign and curly quotes of 1252.
std::string ofx_declared_charset(std::string_view bytes);

// `s` without a leading UTF-8 byte order mark.
std::string_view without_bom(std::string_view s);

}  // namespace vk::services::importer
