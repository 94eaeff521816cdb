// The fronts zvradms loads and the exports it runs for EXEC. Only the
// suite's own fronts and the store library are loaded, by a bare name, from
// the application directory, and only when the file found there (links
// followed) lies in that folder itself. Only their record-style exports are
// called: every one of those takes one or two pointers to records or 32-bit
// positions and returns an integer, so the parameters of a request can be
// passed as pointers without guessing at a signature. The store library's
// exports have many signatures, so of it only those listed by name are run.
// Loaded fronts stay loaded for the life of the process. "ZVAIPC" names the
// POP retrieval accounts, which have no front: it loads the backend that
// Connectors\POP\Providers\Configuration names, and only its POPRetreiver*
// record exports are run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/radms/radms_request.h"

namespace zv::radms {

// "ZVAIPO.DLL", "zvaipo" -> "ZVAIPO"; "" for anything that is not one of the
// fronts or that carries a folder.
std::string frontBaseName(std::string_view library);

struct LoadedFront {
  void* handle = nullptr;
  std::string baseName;  // "ZVAIPO"
  std::string path;   // the file it was loaded from
  std::string error;  // why not, when handle is nullptr
};

// The front named by a LOAD request (a library name as the clients send it),
// loaded once per file from the application directory. handle nullptr, with
// the reason in error, when it is refused or cannot be loaded.
LoadedFront loadFront(std::string_view library);

// Number of pointer arguments of a record-style export, 0 when name is not one.
int recordExportArity(std::string_view name);
// The same for an export of the front named by its base name ("ZVAISP").
int exportArity(std::string_view front, std::string_view name);

// Runs name of front with the parameters as its arguments. False when the
// front does not export it, it is not record-style or the parameter count
// does not fit.
bool callFrontExport(const LoadedFront& front, const std::string& name, std::vector<Parameter>& parameters,
                     int32_t& result);

}  // namespace zv::radms
