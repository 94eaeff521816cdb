// Giving one account read or full access to a folder or file (modMain's
// folder grants and the single read grant of the web set-up): unless
// forced, an account that already has an entry in the item's access list
// (allow or deny) is left alone; otherwise the permission editor gets the
// switch text ("\"<path>\" /t /e /g <account>:F" ...) and, when it does not
// take the job, the system folder's CACLS runs with the same switches.
// Each answers true when its work is done (granted, or the access was
// there) and false after an error or a declined question.
#pragma once

#include <string>

#include "tools/installer/installer.h"

namespace zv::installer {

// modFSPermissions.AccountHasAccessEntry: whether an entry of the item's
// DACL names the account; false after any failure, which is logged.
bool AccountHasAccessEntry(Installer& installer, const std::string& account, const std::string& path);

// Read of the folder itself (" /e /g ", ":R").
bool GrantDirectoryOwnerFileReadAccess(Installer& installer, const std::string& path, const std::string& account,
                                       bool force);
// Read of the whole tree (" /t /e /g ", ":R").
bool GrantDirectoryOwnerReadAccess(Installer& installer, const std::string& path, const std::string& account,
                                   bool force);
// Full control of the whole tree (" /t /e /g ", ":F"); with confirm the
// message store question is asked first (the wait window closed).
bool GrantDirectoryOwnerAccess(Installer& installer, const std::string& path, const std::string& account, bool force,
                               bool confirm);
// Read of one folder or file without the items below it.
bool GrantSingleDirectoryOwnerReadAccess(Installer& installer, const std::string& path, const std::string& account,
                                         bool force);

inline constexpr char kMessageStoreQuestion[] =
    "Zelvane ZVInstaller is about to reset the permissions on messages and folders within the Message Store. This "
    "could take hours to execute depending on the size of the message store. Do you wish to reset these "
    "permissions?";

}  // namespace zv::installer
