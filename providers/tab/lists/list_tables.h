// The list backend's tables and per-thread find cursors.
//
//   POSTOFFICES\<po>\LIST            one line per list, 38 columns (list_line.h)
//   POSTOFFICES\<po>\LISTS\<list>    one line per member: its address
//
// The postoffice (AccountName) and list names become path components and are
// checked before any file is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "providers/tab/engine/tab_table.h"

namespace zv::lstd {

// The list table of a postoffice; nothing when the name is refused.
std::optional<std::string> ListTable(std::string_view postoffice);
// The folder of a postoffice's member tables; nothing when the name is refused.
std::optional<std::string> MemberFolder(std::string_view postoffice);
// The member table of one list; nothing when a name is refused.
std::optional<std::string> MemberTable(std::string_view postoffice, std::string_view list);

// A list name as a query: empty (any list) or a valid path component.
bool IsListQueryName(std::string_view list);

zv::tab::FindCursor& ListCursor();
zv::tab::FindCursor& MemberCursor();

}  // namespace zv::lstd
