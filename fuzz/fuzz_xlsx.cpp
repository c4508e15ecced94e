// XLSX workbooks: the first byte picks the mapping (statement_rows.h), the
// rest is the file. The part cap is lowered from the program's so that one
// input cannot ask for hundreds of megabytes; the code paths are the same.
#include <zip.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The entries of an archive held in memory; false when it is not one.
bool unpack(const uint8_t* data, size_t size, size_t max_part, Parts& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
  if (src == nullptr) return false;
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (z == nullptr) {
    zip_source_free(src);
    return false;
  }
  bool ok = true;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; ok && i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) != 0 || st.size > max_part) {
      ok = false;
      break;
    }
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (f == nullptr) {
      ok = false;
      break;
    }
    std::string bytes(st.size, '\0');
    ok = zip_fread(f, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size());
    zip_fclose(f);
    parts.emplace_back(st.name, std::move(bytes));
  }
  zip_discard(z);
  return ok && !parts.empty();
}

// The parts packed as a new archive; empty on failure.
std::string pack(const Parts& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (out == nullptr) return {};
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  if (z == nullptr) {
    zip_source_free(out);
    zip_source_free(out);
    return {};
  }
  for (const auto& [name, bytes] : parts) {
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t i =
        s == nullptr ? -1 : zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (i < 0) {
      zip_source_free(s);
      continue;
    }
    // Stored, not deflated: packing stays cheap, and the seeds and the
    // plain byte mutations keep deflated parts in the corpus.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  std::string result;
  if (zip_close(z) != 0) {
    zip_discard(z);
  } else if (zip_source_open(out) == 0) {
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t len = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    if (len > 0) {
      result.resize(static_cast<size_t>(len));
      if (zip_source_read(out, result.data(), result.size()) != len) result.clear();
    }
    zip_source_close(out);
  }
  zip_source_free(out);
  return result;
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

// Most byte changes to an archive break its checksums, and the reader then
// never reaches the XML inside. So three times in four one part is
// unpacked, mutated and packed again; otherwise the bytes are mutated as
// they stand (the mapping byte and the archive's own structure).
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand rng(seed);
  Parts parts;
  if (size < 2 || rng() % 4 == 0 || !unpack(data + 1, size - 1, max_size, parts))
    return LLVMFuzzerMutate(data, size, max_size);
  std::string& part = parts[rng() % parts.size()].second;
  const size_t old_size = part.size();
  part.resize(old_size + 256);
  part.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(part.data()), old_size, part.size()));
  const std::string archive = pack(parts);
  if (archive.empty() || archive.size() + 1 > max_size)
    return LLVMFuzzerMutate(data, size, max_size);
  if (rng() % 8 == 0) data[0] = static_cast<uint8_t>(rng());
  std::memcpy(data + 1, archive.data(), archive.size());
  return archive.size() + 1;
}
