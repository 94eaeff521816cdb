// This thread's count of tables that could not be read.
#include "providers/tab/engine/read_failures.h"

#include <cstdio>
#include <cstring>

#include "common/provider_failures.h"
#include "platform/export.h"

namespace zv::tab {
namespace {

// Trivially destructible: a thread_local with a destructor would keep the
// library from being unloaded while the thread lives.
struct ReadFailures {
  int count;
  char last[768];
};

thread_local ReadFailures t_failures;

}  // namespace

void NoteTableReadFailure(const std::string& path, int err) {
  ++t_failures.count;
  std::snprintf(t_failures.last, sizeof t_failures.last, "the table %s cannot be read (%s)", path.c_str(),
                std::strerror(err));
}

}  // namespace zv::tab

ZV_EXTERN_C int ProviderFailures(char* text, int size) {
  return zv::providers::CopyProviderFailure(zv::tab::t_failures.count, zv::tab::t_failures.last, text, size);
}
