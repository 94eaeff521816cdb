// The dialogs the tree's menus, tasks and double-clicks open, each through
// the one public routine of its form. They take the snap-in for its Ui,
// CurrentHost and modules.
#pragma once

#include <cstdint>
#include <string>

namespace zv::console {

class Zelvane;

namespace frmNewPostOffice {
// True with the new postoffice's name when one was created.
bool CreateNewPostOffice(Zelvane& console, std::string& postoffice);
}
namespace frmDefaultMessage {
void EditMessage(Zelvane& console, const std::string& postoffice);
}
namespace frmSetQuota {
void SetQuotas(Zelvane& console, const std::string& postoffice, const std::string& host);
}
namespace frmPostofficeQuotaNotification {
// The quota notification agent's options of the postoffice on host (the
// server-wide ones for an empty postoffice), written by its OK.
void SetQuota(Zelvane& console, const std::string& host, const std::string& postoffice);
}
namespace frmPostofficeMailboxCleanUp {
// The clean-up agent's folders of the postoffice; each opens frmFolderClean.
void SetAgents(Zelvane& console, const std::string& host, const std::string& postoffice);
}
namespace frmFolderClean {
// The clean-up options "Agent-Purge-<folder>-..." of the postoffice on host,
// or the server-wide ones (scope 0, "GLOBAL") for an empty postoffice.
void EditFolder(Zelvane& console, const std::string& host, const std::string& postoffice, const std::string& folder);
}
namespace frmOptionValue {
// A preset's new value: kind 1 enabled/disabled, 2 a number (any text),
// 3 a time zone's standard name, 4 a character set name, 5 a message
// format; "" when cancelled or for another kind.
std::string GetValue(Zelvane& console, int16_t kind, const std::string& value);
}
namespace frmRedirectionAddress {
// The address entered; "" when cancelled. An empty description or caption
// keeps the dialog's own ("Enter e-mail address for redirection:", "Add
// Redirection Address").
std::string GetAddress(Zelvane& console, const std::string& description, const std::string& caption);
}
namespace frmPasswordReset {
// A new random password, shown once; "" unless accepted with OK.
std::string SelectRandomPassword(Zelvane& console);
}
namespace frmMapping {
// <name>@<domain> in one of the postoffice's domains on host; "" when
// nothing was chosen. It writes nothing itself.
std::string AddMapping(Zelvane& console, const std::string& postoffice, const std::string& host);
}
namespace frmForwardMail {
// Forwards the inbox's messages; true when at least one file was deleted.
bool ForwardMail(Zelvane& console, const std::string& postoffice, const std::string& mailbox);
}
namespace frmRecoverOrphan {
// The messages left in a former mailbox's inbox: 1 recover, 2 overwrite, 3 cancel.
int32_t DoRecover(Zelvane& console, const std::string& postoffice, const std::string& mailbox);
}
namespace frmGroupMember {
// "[SMTP:<address>]" typed by the user; "" when cancelled or when the dialog
// added mailboxes as members itself, which sets refresh.
std::string GetAddress(Zelvane& console, const std::string& postoffice, const std::string& group, bool& refresh);
}
namespace frmImportMembers {
void ImportMembers(Zelvane& console, const std::string& group, const std::string& postoffice);
}
namespace frmDirectoryEntry {
// Mode "Add" or "Edit"; true when an entry was saved.
bool AddDirectoryMember(Zelvane& console, const std::string& mode, const std::string& host,
                        const std::string& displayName, const std::string& account, const std::string& mailAddress);
}
namespace frmDirectoryImport {
bool Import(Zelvane& console, const std::string& host, const std::string& account);
}
namespace frmImportUsers {
void ImportUsers(Zelvane& console, const std::string& postoffice, const std::string& host);
}
namespace frmSelectWindowsUser {
// <domain>\<account> of the account chosen; "" when closed or when no
// domain and account were chosen.
std::string SelectUser(Zelvane& console);
}
namespace frmImportTXTUsers {
void ImportUsers(Zelvane& console, const std::string& postoffice, const std::string& host);
}
namespace frmExportUsers {
void ExportUsers(Zelvane& console, const std::string& postoffice);
}
namespace frmDeleteMessages {
void DeleteMessages(Zelvane& console, const std::string& postoffice, const std::string& mailbox);
}
namespace frmEmailUsers {
void SendMail(Zelvane& console, const std::string& postoffice, const std::string& mailbox);
}
namespace frmMessageDetails {
// The full path of a queue command file.
void DisplayMessage(Zelvane& console, const std::string& commandFile);
}
namespace frmServerQuotaNotification {
void FormLoad(Zelvane& console, const std::string& server);
}
namespace frmServerMailboxCleanUp {
void FormLoad(Zelvane& console, const std::string& server);
}
namespace frmLogin {
// True after a login to a remote host, which has set CurrentHost.
bool LoginToCluster(Zelvane& console);
}
namespace frmAddHost {
// The host typed; "" when cancelled.
std::string AddHost(Zelvane& console);
}
namespace frmClusterLogon {
// True with the user name and password entered; false (both "") when cancelled.
bool GetUsernamePassword(Zelvane& console, std::string& user, std::string& password);
}
namespace frmEncryptWizard {
// Scrambles every login's password with a key the administrator types.
void EncrpytPasswords(Zelvane& console, const std::string& host);
}
namespace frmProcessQuarantine {
// 1 ignore any filter processing, 2 process filters again, 0 cancelled.
int32_t Query(Zelvane& console);
}

}  // namespace zv::console
