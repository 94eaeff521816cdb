// This thread's count of tables that could not be read.
#include "providers/tab/engine/read_failures.h"

#include <cstring>

#include "common/provider_failures.h"
#include "platform/export.h"

namespace zv::tab {
namespace {

struct ReadFailures {
  int count = 0;
  std::string last;
};

ReadFailures& failures() {
  thread_local ReadFailures kept;
  return kept;
}

}  // namespace

void NoteTableReadFailure(const std::string& path, int err) {
  ReadFailures& kept = failures();
  ++kept.count;
  kept.last = "the table " + path + " cannot be read (" + std::strerror(err) + ")";
}

}  // namespace zv::tab

ZV_EXTERN_C int ProviderFailures(char* text, int size) {
  const auto& kept = zv::tab::failures();
  return zv::providers::CopyProviderFailure(kept.count, kept.last, text, size);
}
