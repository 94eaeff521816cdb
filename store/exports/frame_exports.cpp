// ZVAISP exports of the library frame, the memory calls, the host selection
// and the logging hook. Each converts its arguments and calls the C++
// function of the same name; no exception leaves the library.
#include <cstdint>

#include "common/logging_hook.h"
#include "common/remote_admin.h"
#include "platform/export.h"
#include "store/api/option_provider.h"
#include "store/frame/store_library.h"

namespace {

template <typename Call>
int guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return 0;
  }
}

}  // namespace

ZV_EXTERN_C int StoreLibrary_Init() { return guarded([] { return zv::store::StoreLibrary_Init(); }); }

ZV_EXTERN_C int StoreLibrary_UnInit() { return guarded([] { return zv::store::StoreLibrary_UnInit(); }); }

ZV_EXTERN_C int StoreLibrary_ThreadInit() { return guarded([] { return zv::store::StoreLibrary_ThreadInit(); }); }

ZV_EXTERN_C int StoreLibrary_ThreadRelease() {
  return guarded([] { return zv::store::StoreLibrary_ThreadRelease(); });
}

ZV_EXTERN_C void* Memory_Allocate(int32_t size) { return zv::store::Memory_Allocate(size); }

ZV_EXTERN_C int Memory_Free(void* block) { return zv::store::Memory_Free(block); }

ZV_EXTERN_C int SetCurrentHost(const char* host) { return RemoteAdmin_SetCurrentHost(host); }

// Handed on to the option provider when it is loaded (the store itself
// keeps no callback).
ZV_EXTERN_C int SetLoggingFunction(intptr_t callerValue, ZvLoggingCallback callback, intptr_t extra1,
                                   intptr_t extra2) {
  return guarded([&] {
    return ForwardSetLoggingFunction(zv::store::LoadedOptionProvider(), callerValue, callback, extra1, extra2);
  });
}
