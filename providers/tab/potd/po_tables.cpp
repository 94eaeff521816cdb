// Table names of the postoffice backend and its find cursors.
#include "providers/tab/potd/po_tables.h"

#include "providers/tab/potd/po_fields.h"

namespace zv::potd {

namespace {

thread_local zv::tab::FindCursor postofficeCursor;
thread_local zv::tab::FindCursor mailboxCursor;
thread_local zv::tab::FindCursor groupCursor;
thread_local zv::tab::FindCursor groupMemberCursor;

std::string postofficeFolder(std::string_view postoffice) {
  return "POSTOFFICES\\" + std::string(postoffice);
}

}  // namespace

std::optional<std::string> MailboxTable(std::string_view postoffice) {
  if (!IsPathName(postoffice, false)) return std::nullopt;
  return postofficeFolder(postoffice) + "\\MAILBOX";
}

std::optional<std::string> GroupTable(std::string_view postoffice) {
  if (!IsPathName(postoffice, false)) return std::nullopt;
  return postofficeFolder(postoffice) + "\\GROUP";
}

std::optional<std::string> GroupMemberTable(std::string_view postoffice, std::string_view group) {
  if (!IsPathName(postoffice, false) || !IsPathName(group, false)) return std::nullopt;
  return GroupFolder(postoffice) + "\\" + std::string(group);
}

std::string GroupFolder(std::string_view postoffice) { return postofficeFolder(postoffice) + "\\GROUPS"; }

zv::tab::FindCursor& PostofficeCursor() { return postofficeCursor; }
zv::tab::FindCursor& MailboxCursor() { return mailboxCursor; }
zv::tab::FindCursor& GroupCursor() { return groupCursor; }
zv::tab::FindCursor& GroupMemberCursor() { return groupMemberCursor; }

}  // namespace zv::potd
