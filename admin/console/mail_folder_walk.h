// Mail folders of this machine reached without following a link: the walk
// starts at the mail root (or at a postoffice's own root, for a folder that
// does not lie below the mail root) and opens every folder below it as it
// is (platform/no_follow.h), so a link the service user put in place of a
// postoffice's, a mailbox's, its Inbox's or VCFROOT's folder is refused
// with a text that names it.
#pragma once

#include <string>

#include "platform/no_follow.h"

namespace zv::console {

// The folder the walk starts from: the mail root when the folder lies below
// it, else the part before the folder's MAILROOT, PUBROOT or VCFROOT.
std::string mailWalkRoot(const std::string& mailRoot, const std::string& folder);
// The mail root as mailWalkRoot compares folders with it, for many folders
// measured from one root.
std::string resolvedMailRoot(const std::string& mailRoot);
std::string mailWalkRootBelow(const std::string& resolvedRoot, const std::string& folder);
// A mail folder (resolved) opened from its walk root; with create, missing
// folders are made.
zv::nofollow::Folder openMailFolder(const std::string& mailRoot, const std::string& folder, bool create = false);

}  // namespace zv::console
