// The strict server security policy (the product's services outside a
// fixed exception list run under IZV_SYSTEM instead of the local system
// account) and the registry read grants of the outside tool SETACL.EXE.
// The policy's state is "Service Policy" of the root key's Security
// subkey: "Hard" while applied, empty (or blanks, or absent) when not.
#pragma once

#include <string>

#include "tools/installer/installer.h"

namespace zv::installer {

inline constexpr char kServiceExceptions[] = "ZVMTAS,ZVLCS,ZVPOPCS,ZVPTRCS,ZVPOCS,ZVSMSCS,ZVRADMS";
inline constexpr char kSetAclWarning[] =
    "Warning: the SETACL command could not be found in the Zelvane BIN directory and Zelvane services may have "
    "issues accessing the registry. You should undo/soften the server and resolve this issue";

// Whether "Service Policy", trimmed, is not empty.
bool ServerPolicyApplied();
// Read access to HKLM\<key> for the account through SETACL.EXE over the
// remote path \\<computer>\MACHINE\<key> (computer "" = this one). 1 when
// SETACL ran and the remote registry service runs, else 0.
int GrantRegistryRead(Installer& installer, const std::string& account, const std::string& computer,
                      const std::string& key);
// SOFTWARE\Classes for IZV_ADMIN, then IZV_USER; the warning box when
// either could not be granted.
void ApplyRegistryPermissions(Installer& installer);

}  // namespace zv::installer
