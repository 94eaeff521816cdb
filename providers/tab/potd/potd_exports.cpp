// ZVAIPOTD, the tab-delimited postoffice backend: the flat exports that the
// postoffice front (and the POP retrieval connector) look up by name. Each
// converts its pointers and calls the C++ function of the same name.
#include <cstdint>
#include <mutex>

#include "common/sysutil.h"
#include "platform/export.h"
#include "providers/interfaces/po_records.h"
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
int withRecord(Record* record, Call call) {
  if (record == nullptr) return 0;
  attachBackend();
  return call(*record);
}

template <typename Record, typename Call>
int withRecords(Record* first, Record* second, Call call) {
  if (first == nullptr || second == nullptr) return 0;
  attachBackend();
  return call(*first, *second);
}

template <typename Call>
int withPosition(int32_t* position, Call call) {
  if (position == nullptr) return 0;
  attachBackend();
  return call(*position);
}

}  // namespace

#define ZV_POTD_RECORD_EXPORT(name, Record) \
  ZV_EXTERN_C int name(Record* record) { return withRecord(record, [](Record& r) { return zv::potd::name(r); }); }
#define ZV_POTD_EDIT_EXPORT(name, Record)                                                            \
  ZV_EXTERN_C int name(Record* match, Record* values) {                                              \
    return withRecords(match, values, [](Record& m, Record& v) { return zv::potd::name(m, v); }); \
  }
#define ZV_POTD_FAMILY(Entity, Record)            \
  ZV_POTD_RECORD_EXPORT(Entity##Add, Record)       \
  ZV_POTD_RECORD_EXPORT(Entity##Remove, Record)    \
  ZV_POTD_EDIT_EXPORT(Entity##Edit, Record)        \
  ZV_POTD_RECORD_EXPORT(Entity##Get, Record)       \
  ZV_POTD_RECORD_EXPORT(Entity##FindFirst, Record) \
  ZV_POTD_RECORD_EXPORT(Entity##FindNext, Record)

ZV_POTD_FAMILY(Postoffice, PostofficeRecord)
ZV_POTD_FAMILY(Mailbox, MailboxRecord)
ZV_POTD_FAMILY(Group, GroupRecord)
ZV_POTD_FAMILY(GroupMember, GroupMemberRecord)

ZV_POTD_RECORD_EXPORT(PostofficeGetLength, PostofficeRecord)
ZV_POTD_RECORD_EXPORT(MailboxGetLength, MailboxRecord)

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
