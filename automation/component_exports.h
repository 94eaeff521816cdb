// The three exports every component library of automation classes has: its
// factory and its self-registration under the ProgIDs it serves. A component
// names its ProgIDs and its factory once:
//   ZV_AUTOMATION_COMPONENT(kProgIds, createObject)
#pragma once

#include <string>

#include "platform/automation/object_factory.h"
#include "platform/export.h"

// Expand this once per library, at global scope, because the three exports have fixed names.
// progIds must be an array that a range-for can walk. The factory runs inside a catch-all, so an
// exception becomes a null object instead of leaving the C export. Registration finds the library
// from the address of DllRegisterServer itself, so the path entered is that of the library holding
// this code. It stops at the first failure: if the second of three ids fails, the first stays
// registered and the third is not tried. Unregistration tries every id and reports a failure at
// the end.
#define ZV_AUTOMATION_COMPONENT(progIds, factory)                                                    \
  ZV_EXTERN_C zv::automation::Dispatch* CreateAutomationObject(const char* progId) {                 \
    try {                                                                                            \
      return factory(progId);                                                                        \
    } catch (...) {                                                                                  \
      return nullptr;                                                                                \
    }                                                                                                \
  }                                                                                                  \
  ZV_EXTERN_C int32_t DllRegisterServer() {                                                          \
    std::string library = zv::automation::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)); \
    if (library.empty()) return zv::automation::kRegistrationFailed;                                 \
    for (const char* id : progIds)                                                                   \
      if (!zv::automation::registerClass(id, library)) return zv::automation::kRegistrationFailed;  \
    return 0;                                                                                        \
  }                                                                                                  \
  ZV_EXTERN_C int32_t DllUnregisterServer() {                                                        \
    int32_t result = 0;                                                                              \
    for (const char* id : progIds)                                                                   \
      if (!zv::automation::unregisterClass(id)) result = zv::automation::kRegistrationFailed;        \
    return result;                                                                                   \
  }
