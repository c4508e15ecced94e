/*
 * Lookup and unpacking of the embedded files. Both lookups end in find(), which accepts the
 * generated hash's index only after a range check and a key comparison; resolve() repeats it with
 * rewritten paths, and decompress() unpacks the entry anew at each call, since nothing here caches
 * the bytes.
 */
#include "desktop/asset_table.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace vk::desktop {

const AssetTable& AssetTable::program() {
  static const AssetTable table(generated::kAssets, generated::kAssetCount,
                                &generated::asset_index);
  return table;
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  int index = lookup_(key.data(), key.size());
  if (index < 0 || static_cast<size_t>(index) >= count_) return nullptr;
  const AssetEntry* entry = &entries_[index];
  // The perfect hash already compared the key; this guards a lookup that
  // belongs to another table.
  return entry->path == key ? entry : nullptr;
}

const AssetEntry* AssetTable::resolve(std::string_view path) const {
  if (path.empty() || path == "/") return find("/index.html");
  if (const AssetEntry* exact = find(path)) return exact;
  std::string candidate(path);
  candidate += ".html";
  if (const AssetEntry* page = find(candidate)) return page;
  candidate.assign(path);
  // Both "/docs" and "/docs/" become "/docs/index.html". back() is defined here because an empty
  // path has already returned.
  if (candidate.back() != '/') candidate += '/';
  candidate += "index.html";
  if (const AssetEntry* index = find(candidate)) return index;
  return find("/index.html");
}

std::string decompress(const AssetEntry& entry) {
  std::string out(entry.original_size, '\0');
  // Goes in as the buffer's capacity and comes out as the bytes written: a longer stream fails to
  // decode, a shorter one fails the size comparison.
  size_t size = out.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(entry.size, entry.data, &size,
                                                       reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.original_size)
    throw std::runtime_error("corrupt asset " + std::string(entry.path));
  return out;
}

}  // namespace vk::desktop
