// The tables of the SMTP configuration backend and its per-thread find
// cursors.
//
//   SMTP-ACCESS     access rules (Mode 0)    AddressMask, Status, AccessRight, Account
//   SMTP-DENY       deny rules (Mode not 0)  the same columns
//   SMTP-BLACKLIST  blacklist entries        TargetDomainName, BannedDomainName, Status, Account
//   DOMAIN          SMTP domains             the 11 fields of SMTPDomainRecord in record order
//
// A rule's Mode is not stored: it is the choice of table. One cursor serves
// both rule tables, so a FindNext after a FindFirst on the deny list goes on
// in whichever list its record's Mode selects.
#pragma once

#include <cstdint>
#include <string_view>

#include "providers/tab/engine/tab_table.h"

namespace zv::smtptd {

inline constexpr std::string_view kAccessTable = "SMTP-ACCESS";
inline constexpr std::string_view kDenyTable = "SMTP-DENY";
inline constexpr std::string_view kBlacklistTable = "SMTP-BLACKLIST";
inline constexpr std::string_view kDomainTable = "DOMAIN";

inline std::string_view AccessTableFor(int32_t mode) { return mode == 0 ? kAccessTable : kDenyTable; }

zv::tab::FindCursor& AccessCursor();
zv::tab::FindCursor& BlacklistCursor();
zv::tab::FindCursor& DomainCursor();

}  // namespace zv::smtptd
