// Which files web pages may attach: the machine-wide settings under
// Components\ZVMail (attachments allowed, parent paths refused, the folder
// attachments must lie in, with %POSTOFFICE% and %MAILBOX% filled from the
// object).
#pragma once

#include <string>
#include <vector>

namespace zv::webmail {

// The settings of Components\ZVMail (zv::settings::webmail_component). The
// DWORD settings: true when the value is 1 (absent: 1).
bool attachmentsAllowed();
bool preventParentPaths();

// The folder from the settings; "" permits every path.
std::string attachmentFolder(const std::string& postoffice, const std::string& mailbox);
// The same from given setting texts.
std::string attachmentFolderFrom(const std::string& attachmentPath, const std::string& defaultPath,
                                 const std::string& postoffice, const std::string& mailbox);

// Each path, with links and ".." resolved, lies below the folder's real
// path; a folder that does not exist permits nothing.
bool pathsPermitted(const std::string& folder, const std::vector<std::string>& paths);

}  // namespace zv::webmail
