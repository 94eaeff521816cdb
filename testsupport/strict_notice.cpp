/*
 * Runs a Python check script on a message file as a child program and turns its exit code and
 * output into a fault text, empty when the exit code is 0.
 */
#include "testsupport/strict_notice.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "testsupport/processes.h"

namespace testsupport {

std::string StrictNoticeFaults(const std::string& messageFile) {
  // The check's output goes beside no queue or mailbox a service may read.
  static std::atomic<int> counter{0};
  // The process id keeps test programs that run at once apart, the counter keeps the calls within
  // one program apart.
  const std::string output = (std::filesystem::temp_directory_path() /
                              ("zv-notice-check-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                                 .string();
  const ProgramResult r = RunProgram({ZV_PYTHON3, ZV_NOTICE_CHECK_SCRIPT, messageFile}, output, 60000);
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  if (r.exitCode == 0) return {};
  return r.output.empty() ? "the check ended with " + std::to_string(r.exitCode) : r.output;
}

}  // namespace testsupport
