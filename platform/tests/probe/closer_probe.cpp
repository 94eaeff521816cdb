// A plug-in with its own copy of the platform: replacing a file starts that
// copy's closing thread, which must be gone before the library is.
#include "platform/export.h"
#include "platform/paths.h"

ZV_EXTERN_C int ProbeReplaceFile(const char* path) {
  return zv::path::writeFileAtomic(path, "first") && zv::path::writeFileAtomic(path, "second") ? 1 : 0;
}
