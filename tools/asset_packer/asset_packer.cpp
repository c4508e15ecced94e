// vk-asset-packer: turns the built interface folder into the sources of the
// program's asset table.
//
//   vk-asset-packer <dist folder> <output folder>
//
// Writes, in the output folder:
//   asset_blobs.cpp   every file Brotli-compressed (window 22) as a byte
//                     array, its key ("/" + path relative to the folder), its
//                     media type and uncompressed size; the CSP hash of every
//                     ".js" file; the hashes of each page's inline scripts.
//   asset_keys.gperf  the keys with their table index, input for gperf, which
//                     builds the perfect-hash lookup.
// Files are rewritten only when their content changes, so an unchanged
// interface does not recompile the program. Exits 1 with a message on any
// failure (unreadable folder, failed compression), leaving no half output.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string key;
  std::string mime;
  std::string bytes;
  std::string compressed;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    if (read_file(path) == content) return;
  }
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, path);
}

std::string mime_of(const std::string& key) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},     {".svg", "image/svg+xml"},     {".png", "image/png"},
      {".ico", "image/x-icon"}, {".json", "application/json"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},   {".txt", "text/plain"},        {".map", "application/json"},
  };
  for (const auto& [ext, type] : kTypes) {
    std::string e = ext;
    if (key.size() >= e.size() && key.compare(key.size() - e.size(), e.size(), e) == 0) return type;
  }
  return "application/octet-stream";
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string compress(const std::string& bytes) {
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

// 'sha256-<base64 of the SHA-256 digest>' with its quotation marks.
std::string csp_hash(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
  b64.resize(static_cast<size_t>(n));
  return "'sha256-" + b64 + "'";
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bodies of a page's inline scripts (script elements without src).
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> found;
  std::string low = lower(html);
  size_t at = 0;
  while ((at = low.find("<script", at)) != std::string::npos) {
    size_t tag_end = low.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = low.substr(at, tag_end - at);
    size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src = tag.find(" src=") != std::string::npos ||
                   tag.find("\tsrc=") != std::string::npos ||
                   tag.find("\nsrc=") != std::string::npos;
    if (!has_src) found.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close + 1;
  }
  return found;
}

// A C++ string literal holding exactly these bytes.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  size_t line = 0;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      line += 1;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
      line += 4;
    }
    if (line >= 96) {
      out += "\"\n\"";
      line = 0;
    }
  }
  out += "\"";
  return out;
}

std::string quoted_key(const std::string& key) {
  std::string out = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vk-asset-packer <dist folder> <output folder>\n";
    return 1;
  }
  try {
    fs::path dist = argv[1];
    fs::path out = argv[2];
    if (!fs::is_directory(dist)) throw std::runtime_error("not a folder: " + dist.string());
    fs::create_directories(out);

    std::vector<Asset> assets;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (!entry.is_regular_file()) continue;
      std::string rel = fs::relative(entry.path(), dist).generic_string();
      Asset a;
      a.key = "/" + rel;
      a.mime = mime_of(a.key);
      a.bytes = read_file(entry.path());
      a.compressed = compress(a.bytes);
      assets.push_back(std::move(a));
    }
    std::sort(assets.begin(), assets.end(),
              [](const Asset& x, const Asset& y) { return x.key < y.key; });
    if (assets.empty()) throw std::runtime_error("no files in " + dist.string());

    std::ostringstream cpp;
    cpp << "// Generated by vk-asset-packer from the built interface. Do not edit.\n"
        << "#include \"desktop/asset_table.h\"\n\n"
        << "namespace vk::desktop::generated {\n\nnamespace {\n";
    for (size_t i = 0; i < assets.size(); ++i) {
      cpp << "const unsigned char kBlob" << i << "[" << assets[i].compressed.size() + 1 << "] =\n"
          << literal(assets[i].compressed) << ";\n";
    }
    std::vector<std::string> script_hashes;
    for (const auto& a : assets)
      if (ends_with(a.key, ".js")) script_hashes.push_back(csp_hash(a.bytes));
    std::sort(script_hashes.begin(), script_hashes.end());

    // Inline script hashes per page.
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    for (const auto& a : assets) {
      if (!ends_with(a.key, ".html")) continue;
      std::vector<std::string> hashes;
      for (const auto& body : inline_scripts(a.bytes)) hashes.push_back(csp_hash(body));
      pages.emplace_back(a.key, std::move(hashes));
    }
    for (size_t p = 0; p < pages.size(); ++p) {
      cpp << "const std::string_view kPageHashes" << p << "[] = {";
      for (const auto& h : pages[p].second) cpp << literal(h) << ", ";
      cpp << "\"\"};\n";
    }
    cpp << "}  // namespace\n\n";

    cpp << "const AssetEntry kAssets[] = {\n";
    for (size_t i = 0; i < assets.size(); ++i) {
      cpp << "  {" << literal(assets[i].key) << ", " << literal(assets[i].mime) << ", kBlob" << i
          << ", " << assets[i].compressed.size() << ", " << assets[i].bytes.size() << "},\n";
    }
    cpp << "};\nconst size_t kAssetCount = " << assets.size() << ";\n\n";

    cpp << "const std::string_view kScriptHashes[] = {\n";
    for (const auto& h : script_hashes) cpp << "  " << literal(h) << ",\n";
    cpp << "  \"\"};\nconst size_t kScriptHashCount = " << script_hashes.size() << ";\n\n";

    cpp << "const PageHashes kPageHashes[] = {\n";
    for (size_t p = 0; p < pages.size(); ++p)
      cpp << "  {" << literal(pages[p].first) << ", kPageHashes" << p << ", "
          << pages[p].second.size() << "},\n";
    cpp << "  {\"\", nullptr, 0}};\nconst size_t kPageHashCount = " << pages.size() << ";\n\n"
        << "}  // namespace vk::desktop::generated\n";

    std::ostringstream gperf;
    gperf << "%language=C++\n%define class-name AssetHash\n%define lookup-function-name find\n"
          << "%readonly-tables\n%struct-type\n%null-strings\n%compare-lengths\n"
          << "%{\n// Generated by vk-asset-packer. Do not edit.\n#include <cstring>\n"
          << "namespace vk::desktop::generated {\n%}\n"
          << "struct AssetSlot { const char* name; int index; };\n%%\n";
    for (size_t i = 0; i < assets.size(); ++i)
      gperf << quoted_key(assets[i].key) << ", " << i << "\n";
    gperf << "%%\n"
          << "int asset_index(const char* key, size_t len) {\n"
          << "  const AssetSlot* slot = AssetHash::find(key, len);\n"
          << "  return slot ? slot->index : -1;\n}\n"
          << "}  // namespace vk::desktop::generated\n";

    write_if_changed(out / "asset_blobs.cpp", cpp.str());
    write_if_changed(out / "asset_keys.gperf", gperf.str());
  } catch (const std::exception& e) {
    std::cerr << "vk-asset-packer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
