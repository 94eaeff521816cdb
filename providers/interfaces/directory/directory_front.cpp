// ZVAIDP, the directory front: directory records forwarded to the backend
// named under Providers\Directory or to the selected remote host, the
// positioned calls SetPosition and GetLength, and the process's start-up:
// the backend, then the directory sinks, then the options provider that
// names a postoffice's default sink.
#include "providers/interfaces/directory/directory_front.h"

#include "common/option_provider.h"
#include "common/registry_access.h"
#include "providers/interfaces/directory/directory_sinks.h"
#include "providers/interfaces/front_exports.h"

namespace {

constexpr zv::front::FrontDescription kDirectoryFront = {
    "ZVAIDP.DLL",
    ZV_ROOT_KEY "\\Providers\\Directory",
    "Zelvane Directory Provider",
    false,
};

zv::front::Front directoryFront{kDirectoryFront};

__attribute__((constructor)) void attachDirectoryFront() {
  directoryFront.load();
  zv::directory::RegisterDirectorySinks();
  zv::options::Load();
}

__attribute__((destructor)) void detachDirectoryFront() {
  zv::directory::UnloadDirectorySinks();
  zv::options::Unload();
  directoryFront.unload();
}

}  // namespace

namespace zv::directory {

const zv::front::Front& DirectoryFront() { return directoryFront; }

int TableAdd(DirectoryRecord& r) { return zv::front::forwardRecord(directoryFront, "DirectoryAdd", &r); }
int TableRemove(DirectoryRecord& r) { return zv::front::forwardRecord(directoryFront, "DirectoryRemove", &r); }
int TableEdit(DirectoryRecord& m, DirectoryRecord& v) {
  return zv::front::forwardEdit(directoryFront, "DirectoryEdit", &m, &v);
}
int TableGet(DirectoryRecord& r) { return zv::front::forwardRecord(directoryFront, "DirectoryGet", &r); }
int TableFindFirst(DirectoryRecord& r) { return zv::front::forwardRecord(directoryFront, "DirectoryFindFirst", &r); }
int TableFindNext(DirectoryRecord& r) { return zv::front::forwardRecord(directoryFront, "DirectoryFindNext", &r); }

}  // namespace zv::directory

ZV_FRONT_RECORD_FAMILY(directoryFront, Directory, DirectoryRecord)
ZV_FRONT_SET_POSITION_EXPORT(directoryFront, SetPosition)
ZV_FRONT_GET_LENGTH_EXPORT(directoryFront, GetLength, DirectoryRecord)

// Ends an enumeration that needs no clean-up: neither the backend nor a
// remote host is asked.
ZV_EXTERN_C int DirectoryFindClose(DirectoryRecord*) { return 1; }

ZV_FRONT_GET_LAST_ERROR_EXPORT(DirectoryGetLastError)
ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(directoryFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
