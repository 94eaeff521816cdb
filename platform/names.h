// The one check for names that become path components (postoffice, mailbox,
// group, list, filter and item ids, folder path components from clients).
#pragma once

#include <string_view>

namespace zv::names {

// Refuses "." and "..", "/", "\", NUL and control characters, and the empty
// name unless allowEmpty.
bool isValidComponent(std::string_view name, bool allowEmpty = false);
// A relative folder path ("Inbox/Sub" or "Inbox\Sub"): every component valid,
// so the path stays below its root.
bool isValidRelativePath(std::string_view path);

}  // namespace zv::names
