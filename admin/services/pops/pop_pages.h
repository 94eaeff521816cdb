// The POP3 sheet's own pages and the access control dialog.
//
// "General" (ppgPOPOptionsv2): ports and their SSL requirement, the
// connection bound ("Maximum Recv Threads"), the alternate "@" characters,
// APOP and the NTLM and CRAM-MD5 tokens of "Extensions", the bindings, and
// "Access Control...". Apply checks the port ("You need to enter a port
// number.", "You need to enter a valid port number.") and, when it is on,
// the alternate port, then writes APOP, the bindings (not for a remote
// server), the port, the bound, the characters, the tokens, the alternate
// port switch (and the port when on), the SSL switches; after a change that
// needs one, the restart notice once per sheet (clsPPG POPDone, which the
// IMAP page shares).
//
// "Advanced" (ppgAdvanced): the client time-out, the alternate welcome text
// ("Scramble Welcome Enabled" 2 or 0; the text is kept when off) and
// concurrent mailbox access. No restart notice.
//
// "Access Control" (frmAccessControl): the default access ("Default Access
// Authorization", 1 granted, anything else shown as denied) and the POP
// access entries of that mode through ZVAOPS.Access. Opening writes
// nothing; choosing an option stores it at once and lists its entries; Add
// and Remove act at once on the store. A mask holding TAB, CR or LF is
// refused ("Failed to add POP access address."): it would break the table.
#pragma once

#include <memory>
#include <string>

#include "admin/services/frame/service_settings.h"
#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakePopOptionsPage();
std::unique_ptr<PropertyPage> MakePopAdvancedPage();

class frmAccessControl {
 public:
  // The dialog for listType "POP" on server, modal; returns when closed.
  static void SetAccess(Ui& ui, const ServiceSettings& settings, const std::string& listType,
                        const std::string& server);
};

}  // namespace zv::console::ext
