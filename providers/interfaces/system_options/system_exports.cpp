// ZVAISO, the system options front: options of the system, postoffices and
// mailboxes (forwarded to the backend under Providers\System or to the
// selected host), registry values of a selected host, and the string and
// buffer encryption, which always runs here, and the control of the suite's
// services here or on the selected host. Each export converts its
// arguments and calls the C++ function of the same name; no exception leaves
// an export.
#include <cstdint>

#include "platform/export.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/system_options/buffer_crypto.h"
#include "providers/interfaces/system_options/option_calls.h"
#include "providers/interfaces/system_options/remote_registry.h"
#include "providers/interfaces/system_options/service_control.h"
#include "providers/interfaces/system_options/string_crypto.h"
#include "providers/interfaces/system_options/system_front.h"

namespace {

template <class Call>
int guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return 0;
  }
}

// The option exports' buffers, of the size their callers give.
std::span<char> callerBuffer(char* buffer) { return {buffer, buffer ? zv::sysopt::kOptionCallBuffer : 0}; }

}  // namespace

ZV_FRONT_LIFETIME(zv::sysopt::systemFront())

ZV_EXTERN_C int GetOption(int scope, char* query, char* valueName, char* value) {
  return guarded([&] {
    return zv::sysopt::GetOption(zv::sysopt::systemFront(), scope, callerBuffer(query), callerBuffer(valueName),
                                 callerBuffer(value));
  });
}

ZV_EXTERN_C int SetOption(int scope, char* query, char* valueName, char* value) {
  return guarded([&] {
    return zv::sysopt::SetOption(zv::sysopt::systemFront(), scope, callerBuffer(query), callerBuffer(valueName),
                                 callerBuffer(value));
  });
}

ZV_EXTERN_C int GetSystemOption(SystemOptionRecord* record) {
  return guarded([&] { return zv::sysopt::GetSystemOption(zv::sysopt::systemFront(), record); });
}

ZV_EXTERN_C int SetSystemOption(SystemOptionRecord* record) {
  return guarded([&] { return zv::sysopt::SetSystemOption(zv::sysopt::systemFront(), record); });
}

ZV_EXTERN_C int GetRemoteRegistryWord(char* host, char* keyPath, char* valueName, uint32_t* value) {
  return guarded([&] { return zv::sysopt::GetRemoteRegistryWord(host, keyPath, valueName, value); });
}

ZV_EXTERN_C int SetRemoteRegistryWord(char* host, char* keyPath, char* valueName, uint32_t* value) {
  return guarded([&] { return zv::sysopt::SetRemoteRegistryWord(host, keyPath, valueName, value); });
}

ZV_EXTERN_C int GetRemoteRegistryString(char* host, char* keyPath, char* valueName, char* out) {
  return guarded([&] {
    return zv::sysopt::GetRemoteRegistryString(host, keyPath, valueName,
                                               {out, out ? zv::sysopt::kRegistryStringSize : 0});
  });
}

ZV_EXTERN_C int SetRemoteRegistryString(char* host, char* keyPath, char* valueName, char* value) {
  return guarded([&] { return zv::sysopt::SetRemoteRegistryString(host, keyPath, valueName, value); });
}

ZV_EXTERN_C int SetupCrypto() {
  return guarded([] { return zv::sysopt::SetupCrypto(); });
}

ZV_EXTERN_C int EncryptString(char* passPhrase, char* plainText, char* out) {
  return guarded([&] {
    return zv::sysopt::EncryptString(passPhrase, plainText, {out, out ? zv::sysopt::kStringCryptoOutSize : 0});
  });
}

ZV_EXTERN_C int DecryptString(char* passPhrase, char* cipherText, char* out) {
  return guarded([&] {
    return zv::sysopt::DecryptString(passPhrase, cipherText, {out, out ? zv::sysopt::kStringCryptoOutSize : 0});
  });
}

ZV_EXTERN_C int EncryptBuffer(char* key, char* input, char* out) {
  return guarded([&] {
    return zv::sysopt::EncryptBuffer(key, input, {out, out ? zv::sysopt::EncryptBufferRoom(key, input) : 0});
  });
}

ZV_EXTERN_C int DecryptBuffer(char* key, char* input, char* out) {
  return guarded([&] {
    return zv::sysopt::DecryptBuffer(key, input, {out, out ? zv::sysopt::DecryptBufferRoom(input) : 0});
  });
}

ZV_EXTERN_C int ZVServiceFindFirst(ServiceRecord* record) {
  return guarded([&] { return zv::sysopt::ZVServiceFindFirst(record); });
}

ZV_EXTERN_C int ZVServiceFindNext(ServiceRecord* record) {
  return guarded([&] { return zv::sysopt::ZVServiceFindNext(record); });
}

ZV_EXTERN_C int ZVServiceGetStatus(ServiceRecord* record) {
  return guarded([&] { return zv::sysopt::ZVServiceGetStatus(record); });
}

ZV_EXTERN_C int ZVServiceStart(ServiceRecord* record) {
  return guarded([&] { return zv::sysopt::ZVServiceStart(record); });
}

ZV_EXTERN_C int ZVServiceStop(ServiceRecord* record) {
  return guarded([&] { return zv::sysopt::ZVServiceStop(record); });
}

ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(zv::sysopt::systemFront())
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
