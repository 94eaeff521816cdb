// The private header lines that carry a message's UID and IMAP flags while
// it has no index entry: "X-UID: <folder key>.<uid>" and "X-ZVTempFlags:
// <flag list>". Writing them into a message file, stripping them out, and
// testing for the flags line. The caller holds the folder's index lock;
// every rewrite replaces the file whole.
#pragma once

#include <cstdint>
#include <string>

namespace zv::store {

// Replaces an X-UID line (or adds one before the empty line that ends the
// header) and adds an X-ZVTempFlags line with flags when given and the file
// has none. A file without an empty line gets no new line. 1.
int WriteUidHeaders(const std::string& folder, const std::string& fileName, uint32_t folderKey, uint32_t uid,
                    const char* flags);
// Removes every X-UID and X-ZVTempFlags line; a file with neither stays
// untouched. 1. rewritten (optional) tells whether the file was replaced.
int StripUidHeaders(const std::string& folder, const std::string& fileName, bool* rewritten = nullptr);
// 1 when a header line begins with "X-ZVTempFlags: ", else 0.
int HasTempFlagsHeader(const std::string& folder, const std::string& fileName);

}  // namespace zv::store
