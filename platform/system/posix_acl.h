// The POSIX side of the descriptors: an allow entry of an account or group
// that has a POSIX user or group of the same name in lower case (the group
// Users is "users") becomes a named entry of the item's POSIX access ACL:
// read or list -> r, write or append -> w, execute -> x, and a folder's
// list right also x. Deny entries have no POSIX form and are only recorded
// in the descriptor. The named user and group entries of an item's ACL are
// the descriptor's: applying replaces them all, and leaves the owner, the
// owning group and the others as they are.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/system/security_descriptor.h"

namespace zv::system {

struct PosixGrant {
  bool isGroup = false;
  id_t id = 0;
  unsigned perms = 0;  // 4 read, 2 write, 1 execute
  bool operator==(const PosixGrant&) const = default;
};

// The grants an item's whole DACL gives it, ordered by kind and id.
std::vector<PosixGrant> posixGrantsOf(const std::vector<Ace>& dacl, bool isFolder);
// The grants the inheritable allow entries of a folder's DACL would give
// the items below it (what a change of the folder must pass down).
std::vector<PosixGrant> inheritablePosixGrants(const std::vector<Ace>& dacl);
// Sets the item's named entries to grants (a mask over them); true when
// done or when there was nothing to change.
bool applyPosixGrants(const std::string& path, const std::vector<PosixGrant>& grants);

}  // namespace zv::system
