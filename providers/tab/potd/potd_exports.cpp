// ZVAIPOTD, the tab-delimited postoffice backend: the flat exports that the
// postoffice front (and the POP retrieval connector) look up by name. Each
// converts its pointers and calls the C++ function of the same name.
#include <cstdint>
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/po_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/potd/group_member_table.h"
#include "providers/tab/potd/group_table.h"
#include "providers/tab/potd/mailbox_table.h"
#include "providers/tab/potd/postoffice_table.h"

namespace {

// Runs once per process before the first call rather than from a load-time
// constructor, which could run before the static state of the runtime it
// calls has been set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Postoffice Service");
    zv::tab::LoadConfigurationDirectory();
  });
}

template <typename Record, typename Call>
int withRecord(Record* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

template <typename Call>
int withPosition(int32_t* position, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, position, call);
}

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::potd, Postoffice, PostofficeRecord)
ZV_TAB_RECORD_FAMILY(zv::potd, Mailbox, MailboxRecord)
ZV_TAB_RECORD_FAMILY(zv::potd, Group, GroupRecord)
ZV_TAB_RECORD_FAMILY(zv::potd, GroupMember, GroupMemberRecord)

ZV_TAB_RECORD_EXPORT(zv::potd, PostofficeGetLength, PostofficeRecord)
ZV_TAB_RECORD_EXPORT(zv::potd, MailboxGetLength, MailboxRecord)

ZV_EXTERN_C int PostofficeSetPosition(int32_t* position) {
  return withPosition(position, [](int32_t p) { return zv::potd::PostofficeSetPosition(p); });
}

ZV_EXTERN_C int MailboxSetPosition(int32_t* position) {
  return withPosition(position, [](int32_t p) { return zv::potd::MailboxSetPosition(p); });
}

ZV_EXTERN_C int MailboxGetByPosition(MailboxRecord* record, int32_t* position) {
  if (position == nullptr) return 0;
  return withRecord(record, [position](MailboxRecord& r) { return zv::potd::MailboxGetByPosition(r, *position); });
}
