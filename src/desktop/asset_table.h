// The asset table: the built interface, embedded in the program at build
// time as Brotli-compressed files, looked up by a perfect hash.
//
// resolve_asset() maps a request path to the file to serve:
//   "/" (or "")                  -> "/index.html"
//   a key of the table           -> that file
//   else path + ".html"          -> that file, if present
//   else path + "/index.html"    -> that file, if present
//   else                          -> the table's "/index.html" (so the
//                                    interface's own routes load the page)
// It returns null only for a table without "/index.html". The table is
// read-only and shared by all threads without a lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vk::desktop {

struct AssetEntry {
  std::string_view path;      // key, beginning with "/"
  std::string_view mime;      // media type sent with the file
  const unsigned char* data;  // one raw Brotli stream
  size_t size;                // compressed bytes
  size_t original_size;       // bytes after decompression
};

// The script hashes of one page's inline scripts.
struct PageHashes {
  std::string_view page;
  const std::string_view* hashes;
  size_t count;
};

// A table of assets with its lookup, so code and tests can use tables other
// than the program's own.
class AssetTable {
 public:
  using Lookup = int (*)(const char* key, size_t len);
  AssetTable(const AssetEntry* entries, size_t count, Lookup lookup)
      : entries_(entries), count_(count), lookup_(lookup) {}

  // The program's own table (generated from the built interface).
  static const AssetTable& program();

  // Exact lookup; null when absent.
  const AssetEntry* find(std::string_view key) const;
  const AssetEntry* resolve(std::string_view path) const;

  const AssetEntry* begin() const { return entries_; }
  const AssetEntry* end() const { return entries_ + count_; }
  size_t size() const { return count_; }

 private:
  const AssetEntry* entries_;
  size_t count_;
  Lookup lookup_;
};

// The uncompressed bytes of an entry. Throws std::runtime_error when the
// stream is corrupt or its length differs from original_size.
std::string decompress(const AssetEntry& entry);

namespace generated {
extern const AssetEntry kAssets[];
extern const size_t kAssetCount;
extern const std::string_view kScriptHashes[];
extern const size_t kScriptHashCount;
extern const PageHashes kPageHashes[];
extern const size_t kPageHashCount;
int asset_index(const char* key, size_t len);
}  // namespace generated

}  // namespace vk::desktop
