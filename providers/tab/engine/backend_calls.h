// The frame of a backend's flat exports: null records give 0, the backend is
// attached once before the first call, and no exception leaves the library.
// Each backend passes its own attach routine (display name, configuration
// directory, anything else it reads once).
#pragma once

#include "platform/export.h"

namespace zv::tab {

// A call whose arguments the callee checks itself.
template <typename Attach, typename Call>
int CallGuarded(Attach attach, Call call) noexcept {
  try {
    attach();
    return call();
  } catch (...) {
    return 0;
  }
}

template <typename Attach, typename Record, typename Call>
int CallWithRecord(Attach attach, Record* record, Call call) noexcept {
  if (record == nullptr) return 0;
  return CallGuarded(attach, [&] { return call(*record); });
}

template <typename Attach, typename Record, typename Call>
int CallWithRecords(Attach attach, Record* first, Record* second, Call call) noexcept {
  if (first == nullptr || second == nullptr) return 0;
  return CallGuarded(attach, [&] { return call(*first, *second); });
}

}  // namespace zv::tab

// The flat exports of a backend's record functions in namespace ns, through
// the frame above. The file that uses them defines attachBackend() first.
#define ZV_TAB_RECORD_EXPORT(ns, name, Record)                                                              \
  ZV_EXTERN_C int name(Record* record) {                                                                    \
    return zv::tab::CallWithRecord(attachBackend, record, [](Record& r) { return ns::name(r); });           \
  }
#define ZV_TAB_EDIT_EXPORT(ns, name, Record)                                                                \
  ZV_EXTERN_C int name(Record* match, Record* values) {                                                     \
    return zv::tab::CallWithRecords(attachBackend, match, values,                                           \
                                    [](Record& m, Record& v) { return ns::name(m, v); });                   \
  }
// Add, Remove, Edit, Get, FindFirst and FindNext of one kind of record.
#define ZV_TAB_RECORD_FAMILY(ns, Entity, Record)      \
  ZV_TAB_RECORD_EXPORT(ns, Entity##Add, Record)       \
  ZV_TAB_RECORD_EXPORT(ns, Entity##Remove, Record)    \
  ZV_TAB_EDIT_EXPORT(ns, Entity##Edit, Record)        \
  ZV_TAB_RECORD_EXPORT(ns, Entity##Get, Record)       \
  ZV_TAB_RECORD_EXPORT(ns, Entity##FindFirst, Record) \
  ZV_TAB_RECORD_EXPORT(ns, Entity##FindNext, Record)
