// The postoffice backend's tables and per-thread find cursors.
//
//   POSTOFFICE                          Name, Status, Account
//   POSTOFFICES\<po>\MAILBOX            Mailbox, Status, SizeLimit, RedirectStatus, RedirectAddress
//   POSTOFFICES\<po>\GROUP              RecipientAddress, GroupFile, GroupName, GroupStatus
//   POSTOFFICES\<po>\GROUPS\<group>     Address
//
// The postoffice and group names become path components and are checked
// before any file is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "providers/interfaces/po_records.h"
#include "providers/tab/engine/tab_table.h"

namespace zv::potd {

inline constexpr std::string_view kPostofficeTable = "POSTOFFICE";

// The table of a postoffice's mailboxes, groups, or one group's members;
// nothing when a name is not a valid path component.
std::optional<std::string> MailboxTable(std::string_view postoffice);
std::optional<std::string> GroupTable(std::string_view postoffice);
std::optional<std::string> GroupMemberTable(std::string_view postoffice, std::string_view group);
// POSTOFFICES\<po>\GROUPS, the folder of a postoffice's member tables.
std::string GroupFolder(std::string_view postoffice);

// The find cursors of the calling thread.
zv::tab::FindCursor& PostofficeCursor();
zv::tab::FindCursor& MailboxCursor();
zv::tab::FindCursor& GroupCursor();
zv::tab::FindCursor& GroupMemberCursor();

}  // namespace zv::potd
