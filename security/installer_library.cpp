// ZVINSTALLER: the installation package's two exports.
#include "platform/export.h"
#include "security/installer_support.h"

ZV_EXTERN_C int KillProcessByFileName(const char* text) { return KillProcessesByFileName(text); }

ZV_EXTERN_C int RegistryKeyExists(const char* path) { return LocalMachineKeyExists(path); }
