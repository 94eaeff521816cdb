// Table names of the list backend and its find cursors.
#include "providers/tab/lists/list_tables.h"

#include "providers/tab/potd/po_fields.h"

namespace zv::lstd {

namespace {

// Builds the paths of a postoffice's list and member tables and lends out the cursors that find
// walks keep their place in. A path is joined only after the names in it pass IsPathName. The
// cursors are thread_local, one for lists and one for members, so walks on two threads do not
// share a position.
thread_local zv::tab::FindCursor listCursor;
thread_local zv::tab::FindCursor memberCursor;

std::string postofficeFolder(std::string_view postoffice) { return "POSTOFFICES\\" + std::string(postoffice); }

}  // namespace

std::optional<std::string> ListTable(std::string_view postoffice) {
  if (!zv::potd::IsPathName(postoffice, false)) return std::nullopt;
  return postofficeFolder(postoffice) + "\\LIST";
}

std::optional<std::string> MemberFolder(std::string_view postoffice) {
  if (!zv::potd::IsPathName(postoffice, false)) return std::nullopt;
  return postofficeFolder(postoffice) + "\\LISTS";
}

std::optional<std::string> MemberTable(std::string_view postoffice, std::string_view list) {
  auto folder = MemberFolder(postoffice);
  // MemberFolder has already checked the postoffice, so only the list name is left to check.
  if (!folder || !zv::potd::IsPathName(list, false)) return std::nullopt;
  return *folder + "\\" + std::string(list);
}

bool IsListQueryName(std::string_view list) { return zv::potd::IsPathName(list, true); }

zv::tab::FindCursor& ListCursor() { return listCursor; }
zv::tab::FindCursor& MemberCursor() { return memberCursor; }

}  // namespace zv::lstd
