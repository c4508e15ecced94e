#include "services/importer/importer.h"

namespace vk::services::importer {

std::vector<RawTransaction> import_file(const std::filesystem::path& path,
                                        const ImportMapping& mapping) {
  const std::string format = detect_file_format(path);
  if (format == "csv") return import_csv(path, mapping);
  if (format == "excel") return import_excel(path, mapping);
  if (format == "ofx") return import_ofx(path);
  return import_qif(path);
}

std::vector<RawTransaction> preview_import(const std::filesystem::path& path,
                                           const ImportMapping& mapping) {
  std::vector<RawTransaction> rows = import_file(path, mapping);
  if (rows.size() > kPreviewRows) rows.resize(kPreviewRows);
  return rows;
}

}  // namespace vk::services::importer
