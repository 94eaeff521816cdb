// ZVAISMTD, the tab-delimited SMTP configuration backend: the eighteen record
// exports that the SMTP configuration front looks up by name. Each converts
// its pointers and calls the C++ function of the same name. There is no
// Initialize, UnInitialize or SetLoggingFunction here.
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/smtp/access_table.h"
#include "providers/tab/smtp/blacklist_table.h"
#include "providers/tab/smtp/domain_table.h"

namespace {

// Once per process before the first call, rather than from a load-time
// constructor that could run before the runtime's own state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane SMTP TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::smtptd, SMTPAccess, SMTPAccessRecord)
ZV_TAB_RECORD_FAMILY(zv::smtptd, SMTPBlacklist, SMTPBlacklistRecord)
ZV_TAB_RECORD_FAMILY(zv::smtptd, SMTPDomain, SMTPDomainRecord)
