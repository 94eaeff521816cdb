// The rendered ENVELOPE of recently fetched message files, shared by the
// sessions of the process: a client that lists a folder again is answered
// without reading every message header again. An entry counts only while
// its file has the inode, size and modification time it had when it was read; the
// cache keeps at most a fixed number of bytes, dropping the least recently
// used entries first.
#pragma once

#include <sys/stat.h>

#include <string>

namespace zv::imap {

bool LookupEnvelope(const std::string& path, const struct stat& file, std::string& envelope);
void StoreEnvelope(const std::string& path, const struct stat& file, const std::string& envelope);

}  // namespace zv::imap
