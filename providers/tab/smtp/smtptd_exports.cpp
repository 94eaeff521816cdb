// ZVAISMTD, the tab-delimited SMTP configuration backend: the eighteen record
// exports that the SMTP configuration front looks up by name. Each converts
// its pointers and calls the C++ function of the same name. There is no
// Initialize, UnInitialize or SetLoggingFunction here.
#include <mutex>

#include "common/sysutil.h"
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

template <typename Record, typename Call>
int withRecord(Record* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

template <typename Record, typename Call>
int withRecords(Record* first, Record* second, Call call) noexcept {
  return zv::tab::CallWithRecords(attachBackend, first, second, call);
}

}  // namespace

#define ZV_SMTPTD_RECORD_EXPORT(name, Record) \
  ZV_EXTERN_C int name(Record* record) { return withRecord(record, [](Record& r) { return zv::smtptd::name(r); }); }
#define ZV_SMTPTD_EDIT_EXPORT(name, Record)                                                             \
  ZV_EXTERN_C int name(Record* match, Record* values) {                                                 \
    return withRecords(match, values, [](Record& m, Record& v) { return zv::smtptd::name(m, v); });   \
  }
#define ZV_SMTPTD_FAMILY(Entity, Record)            \
  ZV_SMTPTD_RECORD_EXPORT(Entity##Add, Record)       \
  ZV_SMTPTD_RECORD_EXPORT(Entity##Remove, Record)    \
  ZV_SMTPTD_EDIT_EXPORT(Entity##Edit, Record)        \
  ZV_SMTPTD_RECORD_EXPORT(Entity##Get, Record)       \
  ZV_SMTPTD_RECORD_EXPORT(Entity##FindFirst, Record) \
  ZV_SMTPTD_RECORD_EXPORT(Entity##FindNext, Record)

ZV_SMTPTD_FAMILY(SMTPAccess, SMTPAccessRecord)
ZV_SMTPTD_FAMILY(SMTPBlacklist, SMTPBlacklistRecord)
ZV_SMTPTD_FAMILY(SMTPDomain, SMTPDomainRecord)
