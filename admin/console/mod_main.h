// modMain: what the console does to postoffices, mailboxes, domains, groups
// and address maps, for its menus, Delete, dialogs and pages. One ModMain
// stands for the console's CurrentHost and the Ui its prompts go to; make
// one where needed (it is cheap and keeps nothing between calls):
//
//   ModMain(ui(), CurrentHost).DeleteMailbox(item.tag, item.key());
//
// Every call creates its automation objects, binds each to CurrentHost
// (Host, then SetHost) before its first use and lets them go before it
// returns, so every answer is the providers' as they stand. Folders and
// files are touched only when CurrentHost is this machine (IsRemoteHost
// false), through the platform's case-insensitive paths: an existing folder
// is found in any case, a missing one is made in the spelling of the store
// and the fronts (POSTOFFICES, MAILROOT, PUBROOT, GROUPS, MAILBOXES, Inbox,
// POSTOFFICE.SYS, MAILBOX.SYS, <mailbox>.SYS). A postoffice, mailbox or
// group name that is no single path component ("", ".", "..", "/", "\",
// control characters) is refused before any record, folder or file is
// touched, with the operation's own message. A multi-step operation does
// not roll back: the first failing step ends it, the steps before stay.
//
// Messages (title "Error", critical icon unless said):
//   CreateMailbox     "Error creating mailbox:" + description, also for a
//                     record or login the provider refuses; false then
//   DeleteMailbox     asks "Are you sure you wish to delete the mailbox? All
//                     messages for this mailbox will be deleted." (Yes/No,
//                     critical, "Delete"); a folder that cannot be deleted:
//                     the in-use text and nothing else removed; other errors
//                     "Error deleting mailbox. Error:" + description
//   GetMailboxPassword  a missing login is made again with a random password
//                     after "Failed to get password entry from ..."; then ""
//   CreatePostoffice  a left-over mail folder: the three-line warning
//                     (exclamation, "Warning"), then on; errors and a refused
//                     record "Error creating postoffice. Error: " + description
//   DeletePostoffice  "Error deleting postoffice. Error:" + description;
//                     domains: "Error removing domain. Error: " + description
//   DeleteGroup       refused: "Could not delete group. Please try again.";
//                     "Error deleting group. Error: " + description
//   ImportGroupMembers  "Error importing group members. Error: " + description
// Operations without a message of their own let errors of the object layer
// (zv::automation::AutomationError) through to the calling handler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "admin/console/address_text.h"
#include "admin/console/console_utilities.h"
#include "admin/console/mod_config.h"
#include "admin/console/validation.h"

namespace zv::console {

class Ui;

// GetAddressTargetType.
enum AddressTargetType : int32_t {
  kNotLocalTarget = 0,
  kMailboxTarget = 1,
  kGroupTarget = 2,
  kListTarget = 3,
};

class ModMain {
 public:
  ModMain(Ui& ui, std::string currentHost);

  const std::string& currentHost() const { return currentHost_; }
  bool isLocal() const { return !IsRemoteHost(currentHost_); }
  Ui& ui() const { return ui_; }
  // The configuration accessors, their messages on the same Ui.
  const ModConfig& config() const { return config_; }

  // ---- Address maps -------------------------------------------------------
  // Maps "[SMTP:<address>]" to "[<connector>:<postoffice>/<target>]" with
  // Account = postoffice (every caller passes "SF"); the result is not looked at.
  void AddAddressMapping(const std::string& connector, const std::string& address, const std::string& postoffice,
                         const std::string& target);
  // True when "[SMTP:<address>]" is mapped (blocked included); postoffice and
  // destination then hold its Account and DestinationAddress, else stay.
  bool GetAddressMapping(const std::string& address, std::string& postoffice, std::string& destination);
  // The first Internet address mapped to "[SF:<postoffice>/<name>]", bare
  // ("" for a source that is no SMTP address); nullopt (the Empty of the
  // callers) when nothing is mapped to it.
  std::optional<std::string> GetMailboxSMTPAddress(const std::string& name, const std::string& postoffice);
  // Every map of the postoffice to target ("" = every map of the postoffice).
  // An empty postoffice removes nothing (it would match every account);
  // the same holds for RemoveLogins and RemoveDomains.
  void RemoveAddressMapsForTarget(const std::string& target, const std::string& postoffice);
  // Removes the blocked entry of sourceAddress (the stored text,
  // "[SMTP:<address>]"): true when the provider removed it; nullopt and no
  // call for "".
  std::optional<bool> RemoveAddressMapping(const std::string& sourceAddress);
  // 0 to 3 (AddressTargetType); an "[SF:" address costs one group look-up.
  int32_t GetAddressTargetType(const std::string& postoffice, const std::string& address);
  // A group of the postoffice on host has this RecipientAddress.
  bool IsGroupAddress(const std::string& postoffice, const std::string& recipientAddress, const std::string& host);

  // ---- Mailboxes ----------------------------------------------------------
  // Record (Status 1, no redirection), login <mailbox>@<postoffice> with the
  // rights given ("USER", "ADMIN"), and on this machine the folders down to
  // the Inbox and <config>/POSTOFFICES/<po>/MAILBOXES/<mailbox>.SYS copied
  // from the postoffice's MAILBOX.SYS (when that exists; never overwriting).
  // No address map: callers add those. True when record and login were made
  // (a failing copy is shown and still gives true: the mailbox works).
  bool CreateMailbox(const std::string& postoffice, const std::string& mailbox, const std::string& password,
                     int32_t limit, const std::string& rights);
  // The same for a mailbox whose folders were made before its records
  // (MailboxFolderMaker): their refusal ("" when they are there) is shown
  // as CreateMailbox shows a folder's, and then nothing is added (false).
  // recordRefused runs when the store refuses the mailbox's record (another
  // program added the name meanwhile): the folders are not this mailbox's.
  bool CreateMailboxWithFolders(const std::string& postoffice, const std::string& mailbox,
                                const std::string& password, int32_t limit, const std::string& rights,
                                const std::string& folderRefusal, const std::function<void()>& recordRefused);
  // "<mailbox>@<domain>" for every domain of the postoffice that is not
  // mapped yet (anywhere, blocked included). Errors end it silently.
  void AddMailboxDomainAddresses(const std::string& postoffice, const std::string& mailbox);
  // Asks first; true when it went through (folder, record, maps and login
  // gone), false when the answer was No or a step failed.
  bool DeleteMailbox(const std::string& postoffice, const std::string& mailbox);
  // Record and login Status 1 (0); a missing login is left alone.
  void EnableMailbox(const std::string& postoffice, const std::string& mailbox);
  void DisableMailbox(const std::string& postoffice, const std::string& mailbox);
  // The login's password on host; "" (after its messages) when the login is
  // missing, which is made again with a random password and empty rights.
  std::string GetMailboxPassword(const std::string& mailbox, const std::string& postoffice, const std::string& host);
  // The postoffice's logins named userName ("" = every login of the postoffice).
  void RemoveLogins(const std::string& postoffice, const std::string& userName);
  bool MailboxExists(const std::string& postoffice, const std::string& mailbox);
  // As the provider's length reports it (0, or -1 when it cannot read them).
  int32_t GetMailboxCount(const std::string& postoffice, const std::string& host);
  // The login name of a mailbox: <mailbox>@<postoffice>.
  static std::string LoginName(const std::string& postoffice, const std::string& mailbox);

  // ---- Postoffices --------------------------------------------------------
  // The record (Account = Name = name, Status 1); on this machine the
  // configuration folder with GROUPS, the mail folder with MAILROOT and
  // PUBROOT, and copies of the server-wide POSTOFFICE.SYS and MAILBOX.SYS
  // templates (when present; never overwriting: an existing copy ends it
  // with the error message). host names whose configuration and mail root
  // are used; callers pass CurrentHost. True when the record was made and
  // every step went through.
  bool CreatePostoffice(const std::string& name, const std::string& host);
  // Records (by account, then by name), every address map, login and
  // domain of the postoffice (blocked entries, account "SYSTEM", stay),
  // then on this machine its configuration and mail folders. The caller has
  // asked. True when it went through to the end.
  bool DeletePostoffice(const std::string& name, const std::string& host);
  bool PostofficeExists(const std::string& name);
  void EnablePostoffice(const std::string& name);
  void DisablePostoffice(const std::string& name);

  // ---- Domains ------------------------------------------------------------
  void CreateDomain(const std::string& domain, const std::string& postoffice);
  // "" = every domain of the postoffice. An error shows "Error removing
  // domain. Error: " and the description.
  void RemoveDomains(const std::string& postoffice, const std::string& domain);
  void EnableDomain(const std::string& postoffice, const std::string& domain);
  void DisableDomain(const std::string& postoffice, const std::string& domain);
  // True when the domain exists; postoffice then holds its AccountName, else stays.
  bool GetDomainPostoffice(const std::string& domain, std::string& postoffice);
  // The postoffice's maps "[SMTP:<local>@<old domain>]" (domain without
  // regard to case) become "[SMTP:<local>@<new domain>]", local part as it
  // was; other domains and sources that are no SMTP address stay.
  void RenameDomainAddresses(const std::string& postoffice, const std::string& oldDomain,
                             const std::string& newDomain);

  // ---- Groups -------------------------------------------------------------
  // The record, then its maps, then on this machine GROUPS/<group>.* of the
  // postoffice's configuration folder (errors there ignored). True when the
  // record was removed.
  bool DeleteGroup(const std::string& group, const std::string& postoffice);
  void EnableGroup(const std::string& group, const std::string& postoffice);
  void DisableGroup(const std::string& group, const std::string& postoffice);
  // address: a connector address ("[SMTP:a@b]", "[SF:po/mailbox]").
  void AddGroupMember(const std::string& address, const std::string& group, const std::string& postoffice);
  // Adds field `column` (from 1, split at delimiter, trimmed, "[SMTP:"
  // wrapper removed) of each non-empty line that IsValidEmailAddress takes.
  // skipFirstLine drops the first line (also an empty one) and is cleared.
  // True when a non-empty line gave no valid address; nullopt after the
  // error message (members added before stay).
  std::optional<bool> ImportGroupMembers(const std::string& filePath, const std::string& group,
                                         const std::string& postoffice, int16_t column, const std::string& delimiter,
                                         bool& skipFirstLine);
  // Adds every member of oldGroup to newGroup; removes the old members only
  // when every add was taken (else both groups keep them). host is not
  // consulted: CurrentHost is.
  void MoveGroupMembers(const std::string& postoffice, const std::string& host, const std::string& oldGroup,
                        const std::string& newGroup);

 private:
  // The in-use text and the postoffice folder warning, as shown.
  void showError(const std::string& text) const;
  bool createMailbox(const std::string& postoffice, const std::string& mailbox, const std::string& password,
                     int32_t limit, const std::string& rights, const std::string* folderRefusal,
                     const std::function<void()>* recordRefused);

  Ui& ui_;
  std::string currentHost_;
  ModConfig config_;
};

// Texts of the messages, for callers and tests that compare them.
inline constexpr const char* kDeleteMailboxQuestion =
    "Are you sure you wish to delete the mailbox? All messages for this mailbox will be deleted.";
// Followed by "\r\nmailbox to make sure ..."; see MailboxInUseText.
std::string MailboxInUseText(const std::string& mailbox);
inline constexpr const char* kPostofficeFolderExistsWarning =
    "The Post Office directory already exists for the Post Office you are trying to add.\r\n"
    "This means that it could already contain messages and configuration data from an unsuccessful\r\n"
    "previous removal. You should check the contents.";
inline constexpr const char* kGroupNotDeleted = "Could not delete group. Please try again.";
// A request's changes that could not be written to the configuration store.
inline constexpr const char* kChangesNotSaved = "The changes could not be saved. Please try again.";
inline constexpr const char* kGroupImportRejected =
    "There were errors importing the list due to invalid email addresses. Not all addresses could be imported.";

}  // namespace zv::console
