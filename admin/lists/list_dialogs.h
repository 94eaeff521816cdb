// The list server extension's two dialogs of its own:
//   frmGroupMember    "Add Member to List": one address typed (spaces
//                     cannot be typed); OK refuses an empty text ("You need
//                     to enter an address.") and one the list's address
//                     rule refuses ("Not a valid email address."), else
//                     gives "[SMTP:<address>]"; any other close gives ""
//   frmImportMembers  the console's "Import Members" dialog with the
//                     list's differences: no column chosen when the columns
//                     are listed, none required to import, entries
//                     "<value>: <n>", the members added to the list on the
//                     given server
#pragma once

#include <string>

#include "platform/console/ui.h"

namespace zv::console::ext {

namespace frmListMember {
std::string GetAddress(Ui& ui);
}

namespace frmListImport {
void ImportMembers(Ui& ui, const std::string& list, const std::string& postoffice, const std::string& host);
}

}  // namespace zv::console::ext
