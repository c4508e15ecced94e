// A statement file as the import screen opens it: the columns offered for
// mapping (CSV header and separator detection), the preview and the import
// itself, through the file roads the commands take. The first byte picks
// the file's extension (bits 0-1: .csv, .ofx, .qfx, .qif), the second the
// mapping (statement_rows.h), the rest is the file.
//
// The preview must show what the import stores: for a file that the
// preview reads whole (no longer than its first read), both refuse it or
// the preview's rows are the import's first ones, exactly. Refusals are
// ImportError; anything else escaping is a fault.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scratch_file.h"
#include "services/importer/importer.h"
#include "statement_rows.h"

namespace {

namespace im = vk::services::importer;

constexpr const char* kNames[] = {"statement.csv", "statement.ofx", "statement.qfx",
                                  "statement.qif"};

template <class F>
auto refused_or(F&& read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const im::ImportError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const im::ImportMapping mapping = vk::fuzz::mapping_from(data[1]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto file = vk::fuzz::scratch().write(kNames[data[0] & 3], bytes);

  (void)refused_or([&] { return im::detect_columns(file); });
  const auto preview = refused_or([&] { return im::preview_import(file, mapping); });
  const auto imported = refused_or([&] { return im::import_file(file, mapping).to_vector(); });
  if (preview) {
    if (preview->size() > im::kPreviewRows) vk::fuzz::fault("the preview shows too many rows");
    vk::fuzz::use_rows(*preview, mapping.date_format);
  }
  if (imported) vk::fuzz::use_rows(*imported, mapping.date_format);

  if (bytes.size() <= im::kPreviewFirstBytes) {
    if (preview.has_value() != imported.has_value())
      vk::fuzz::fault("the preview and the import disagree on refusing the file");
    if (preview) {
      const size_t n = std::min(imported->size(), im::kPreviewRows);
      if (*preview != std::vector<im::RawTransaction>(imported->begin(), imported->begin() + n))
        vk::fuzz::fault("the preview shows other rows than the import stores");
    }
  }
  return 0;
}
