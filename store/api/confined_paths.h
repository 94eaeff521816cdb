// Full paths that callers (and remote callers through the administration
// service) hand the store, kept inside the folder tree they belong to. A
// path is taken only when it is absolute, has no "." or ".." component and
// no control characters, and lies below its root twice over: as written
// (components resolved without case) and with every symbolic link resolved,
// so neither "..", a sibling such as "BadMail2" nor a link that points
// elsewhere leads out.
#pragma once

#include <string>

#include "platform/paths.h"

namespace zv::store {

// The path as it is on disk (resolved without case, "/"), or "" when
// refused. With allowRoot the root itself is accepted, else only what lies
// below it.
std::string ConfinedPath(const std::string& path, const std::string& root, bool allowRoot);
// ConfinedPath(path, root, allowRoot), with ConfinedPath(root, "/", false)
// in confinedRoot ("" when refused, and then "" returned too), for a root
// as zv::path::resolve gives it: the root is not looked up again, nor
// looked at when rootSeen holds what resolving it saw.
std::string ConfinedPathAndRoot(const std::string& path, const std::string& root, bool allowRoot,
                                std::string& confinedRoot, const zv::path::Seen* rootSeen = nullptr);

}  // namespace zv::store
