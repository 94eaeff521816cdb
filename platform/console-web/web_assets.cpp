// The asset table over the embedded files.
#include "platform/console-web/web_assets.h"

#include <cstddef>
#include <cstdint>

#include "platform/fnv_hash.h"

namespace zv::consoleweb {
namespace embedded {
// Turns the table of embedded files into one list of assets, built at the first call of
// allAssets(), and finds entries in it by exact path. The bytes are views into the table, not
// copies.
struct File {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};
extern const File kFiles[];
extern const std::size_t kFileCount;
}  // namespace embedded

namespace {

// Judged by the lower-case ending alone; an embedded file of another kind needs a line here, or it
// is served as plain bytes.
std::string contentTypeOf(std::string_view path) {
  auto ends = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends(".html") || ends(".htm")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

// FNV-1a over the bytes: a tag that changes when a file does.
std::string etagOf(std::string_view bytes) {
  const uint64_t hash = zv::Fnv1a64(bytes);
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  // Highest digit first with leading zeros kept, so the tag is 16 digits long: 0x1f ends in
  // "001f".
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(hash >> shift) & 15];
  return out + "\"";
}

}  // namespace

const std::vector<Asset>& allAssets() {
  // A local static is initialised once even when threads race, and pointers from findAsset() stay
  // good because the list never changes.
  static const std::vector<Asset> assets = [] {
    std::vector<Asset> out;
    for (std::size_t i = 0; i < embedded::kFileCount; ++i) {
      const embedded::File& file = embedded::kFiles[i];
      std::string_view bytes(reinterpret_cast<const char*>(file.data), file.size);
      out.push_back({file.name, contentTypeOf(file.name), bytes, etagOf(bytes)});
    }
    return out;
  }();
  return assets;
}

const Asset* findAsset(std::string_view path) {
  for (const auto& asset : allAssets())
    if (asset.path == path) return &asset;
  return nullptr;
}

}  // namespace zv::consoleweb
