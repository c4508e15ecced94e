// The password lock's file, encryption.json, as the program reads it at
// start: through the file road (which refuses text that is not UTF-8) and
// the text reader. A configuration read is written again and must read back
// equal. Refusals are EncryptionError; anything else escaping is a fault.
#include <cstdint>
#include <string>
#include <string_view>

#include "scratch_file.h"
#include "services/encryption_config.h"
#include "services/encryption_error.h"
#include "statement_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sv = vk::services;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)sv::load_config_file(vk::fuzz::scratch().write("encryption.json", text));
  } catch (const sv::EncryptionError&) {
  }
  sv::EncryptionConfig config;
  try {
    config = sv::parse_config(text);
  } catch (const sv::EncryptionError&) {
    return 0;
  }
  if (!(sv::parse_config(sv::format_config(config)) == config))
    vk::fuzz::fault("a written lock file reads back differently");
  return 0;
}
