/*
 * Finds a versioned call table by symbol name at run time.
 */
#include "platform/program_copy.h"

#include <dlfcn.h>

namespace zv::program {

const void* programCalls(const char* exportName, int version) {
  // The default search order begins with the program, before its libraries.
  auto lookUp = reinterpret_cast<const void* (*)()>(dlsym(RTLD_DEFAULT, exportName));
  const void* calls = lookUp != nullptr ? lookUp() : nullptr;
  return calls != nullptr && *static_cast<const int*>(calls) == version ? calls : nullptr;
}

}  // namespace zv::program
