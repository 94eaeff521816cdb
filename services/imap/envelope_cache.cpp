// The ENVELOPE of recently fetched message files.
#include "services/imap/envelope_cache.h"

#include "platform/freed_memory.h"
#include "services/imap/file_cache.h"

namespace zv::imap {
namespace {

FileCache<std::string>& cache() {
  static auto* instance = new FileCache<std::string>(size_t{64} << 20);  // lives as long as the process
  return *instance;
}

}  // namespace

bool LookupEnvelope(const std::string& path, const struct stat& file, std::string& envelope) {
  return cache().lookup(path, file, [&envelope](const std::string& kept) { envelope = kept; });
}

void StoreEnvelope(const std::string& path, const struct stat& file, const std::string& envelope) {
  cache().store(path, file, envelope, zv::memory::StringBytes(envelope));
}

void SetEnvelopeCacheBytes(size_t bytes) { cache().setLimit(bytes); }

void ClearEnvelopes() { cache().clear(); }

size_t EnvelopeCacheEntries() { return cache().entries(); }

}  // namespace zv::imap
