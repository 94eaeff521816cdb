// The IMAP sheet's "General" page (ppgGeneralv2): ports and their SSL
// requirement, the connection bound ("Limit Receive Threads", "Maximum Recv
// Threads"), public folders, the AUTH=NTLM and AUTH=CRAM-MD5 tokens of
// "Extensions", the idle time-out and the bindings. Apply checks and writes
// step by step: a refused step keeps what came before written. After a
// change that needs one, the restart notice once per sheet (clsPPG POPDone).
#pragma once

#include <memory>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakeImapGeneralPage();

}  // namespace zv::console::ext
