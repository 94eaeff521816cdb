// The descriptors of files, folders and registry keys (HKLM).
//
// A file or folder keeps its own part (control flags, owner, explicit
// entries) in the extended attribute user.zelvane.security, or, where its
// file system keeps no such attributes, in the system database. A registry
// key keeps it in the system database. What an item reads as is its own
// part followed, unless it is protected, by the entries its parent passes
// down (INHERITED_ACE, computed at every read, never stored). An item
// without a descriptor of its own is unprotected with no explicit entries
// and owned by BUILTIN\Administrators.
//
// Writing a file's or folder's descriptor also applies its allow entries
// as POSIX access ACL entries (posix_acl.h), and when a folder's
// inheritable entries change the POSIX form of the items below that
// inherit from it is brought along.
//
// Failures set the Win32-style last error (zv::path::lastError): 2 or 3
// for an item that does not exist, 5 when it cannot be written.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/security_descriptor.h"

namespace zv::system {

inline constexpr char kDefaultOwnerSid[] = "S-1-5-32-544";

// The absolute path a file descriptor is kept under (resolved without
// regard to case, "\" as "/", no trailing "/").
std::string descriptorPath(std::string_view path);

// What the item reads as.
bool getFileDescriptor(std::string_view path, SecurityDescriptor& out);
// The item's own part; present is false when it has none.
bool getStoredFileDescriptor(std::string_view path, SecurityDescriptor& out, bool& present);
// Replaces the item's own part with sd's control flags and the entries
// of sd without INHERITED_ACE; the owner when sd names one, else the one
// it had.
bool setFileDescriptor(std::string_view path, const SecurityDescriptor& sd);

// The same for a registry key of HKLM ("SOFTWARE\Zelvane\Zelvane").
bool getKeyDescriptor(std::string_view key, SecurityDescriptor& out);
bool setKeyDescriptor(std::string_view key, const SecurityDescriptor& sd);

}  // namespace zv::system
