// The frame of an ODBC backend's flat exports: null records give 0, the
// backend is attached (settings read, shared connection opened) before the
// first call, and no exception leaves the library.
#pragma once

#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/odbc/engine/odbc_engine.h"

namespace zv::odbc {

inline void NoBackendSetup() {}

template <typename Attach, typename Record, typename Call>
int CallWithRecord(Attach attach, Record* record, Call call) noexcept {
  if (record == nullptr) return 0;
  try {
    attach();
    return call(*record);
  } catch (...) {
    return 0;
  }
}

template <typename Attach, typename Record, typename Call>
int CallWithRecords(Attach attach, Record* first, Record* second, Call call) noexcept {
  if (first == nullptr || second == nullptr) return 0;
  try {
    attach();
    return call(*first, *second);
  } catch (...) {
    return 0;
  }
}

}  // namespace zv::odbc

// The file that uses these defines attachBackend() first.
#define ZV_ODBC_RECORD_EXPORT(ns, name, Record)                                                              \
  ZV_EXTERN_C int name(Record* record) {                                                                     \
    return zv::odbc::CallWithRecord(attachBackend, record, [](Record& r) { return ns::name(r); });          \
  }
#define ZV_ODBC_EDIT_EXPORT(ns, name, Record)                                                                \
  ZV_EXTERN_C int name(Record* match, Record* values) {                                                      \
    return zv::odbc::CallWithRecords(attachBackend, match, values,                                           \
                                     [](Record& m, Record& v) { return ns::name(m, v); });                   \
  }
#define ZV_ODBC_POSITION_EXPORT(ns, name)                                                            \
  ZV_EXTERN_C int name(int32_t* position) {                                                           \
    return zv::odbc::CallWithRecord(attachBackend, position, [](int32_t p) { return ns::name(p); }); \
  }
#define ZV_ODBC_RECORD_FAMILY(ns, Entity, Record)      \
  ZV_ODBC_RECORD_EXPORT(ns, Entity##Add, Record)       \
  ZV_ODBC_RECORD_EXPORT(ns, Entity##Remove, Record)    \
  ZV_ODBC_EDIT_EXPORT(ns, Entity##Edit, Record)        \
  ZV_ODBC_RECORD_EXPORT(ns, Entity##Get, Record)       \
  ZV_ODBC_RECORD_EXPORT(ns, Entity##FindFirst, Record) \
  ZV_ODBC_RECORD_EXPORT(ns, Entity##FindNext, Record)

// The logging hook; the file defines engine() first.
#define ZV_ODBC_LOGGING_EXPORT()                                                                \
  ZV_EXTERN_C int SetLoggingFunction(intptr_t c1, ZvLoggingCallback cb, intptr_t c2, intptr_t c3) { \
    try {                                                                                       \
      return engine().SetLoggingFunction(c1, cb, c2, c3);                                       \
    } catch (...) {                                                                             \
      return 0;                                                                                 \
    }                                                                                           \
  }

// Defines the file's engine() and attachBackend(); setup runs once, before
// the engine first reads its settings. The engine is never destroyed: a
// connection closed at process exit would log through a callback whose
// library may already be gone.
#define ZV_ODBC_BACKEND_FRAME(settingsKey, setup)             \
  zv::odbc::Engine& engine() {                                \
    static zv::odbc::Engine* instance = new zv::odbc::Engine(settingsKey); \
    return *instance;                                         \
  }                                                           \
  void attachBackend() {                                      \
    static std::once_flag attached;                           \
    std::call_once(attached, [] {                             \
      SetLibraryDisplayName("Zelvane Database Provider");     \
      setup();                                                \
    });                                                       \
    engine().Load();                                          \
  }
