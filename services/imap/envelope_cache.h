// The rendered ENVELOPE of recently fetched message files, shared by the
// sessions of the process: a client that lists a folder again is answered
// without reading every message header again. An entry counts only while
// its file has the inode, size and modification time it had when it was read; the
// cache keeps at most its number of bytes (64 MiB unless set), dropping the
// least recently used entries first.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace zv::imap {

bool LookupEnvelope(const std::string& path, const struct stat& file, std::string& envelope);
void StoreEnvelope(const std::string& path, const struct stat& file, const std::string& envelope);
// 0 keeps nothing.
void SetEnvelopeCacheBytes(size_t bytes);
void ClearEnvelopes();
size_t EnvelopeCacheEntries();

}  // namespace zv::imap
