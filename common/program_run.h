// Programs the suite runs because a setting names them (a mailbox's drop
// event, a filter's run-program action, a scanner agent, ...). Such a
// program is only ever taken from one folder a local administrator owns,
// `Event Program Directory` under the root key (default <home>/programs):
// the name, after every link is followed, must lead to a regular file in it,
// and the file, the folder and every folder above it must belong to root
// (or to the user a non-root installation runs as, when it never ran as
// root) and be writable by nobody else (platform/trusted_files.h, the one
// rule of what a privileged process loads or runs). Anything else is
// refused with an error event naming the setting and the program. Programs start from an
// argument list (never a shell) in a process group of their own, with their
// output optionally taken off a pipe, and the group is killed when it
// outlives its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/tables/root.h"

namespace zv::programs {

inline constexpr const char* kFolderSetting = zv::settings::root::EventProgramDirectory.name.data();

struct ProcessOutcome {
  enum class Kind { Finished, StartFailed, TimedOut };
  Kind kind = Kind::StartFailed;
  uint32_t startError = 0;  // Win32-style code: 2 or 3 when missing, 5 when refused
  int exitCode = 0;         // Finished: the exit status, 128 + signal when killed by one
  int killError = 0;        // TimedOut: errno when the group could not be killed
  std::string output;       // the first outputLimit bytes of standard output, when captured
  std::string refusal;      // StartFailed by the folder rule: why
};

// Values only an administrator on the host itself may set: the program
// folder, the user the services run as and the router's sendmail program
// and its arguments, by name. Neither remote administration nor the
// automation objects write them.
bool IsLocalOnlySetting(std::string_view valueName);

// The folder programs come from, as configured (not resolved).
std::string ProgramFolder();

struct Resolution {
  std::string path;     // the file to run, every link followed; empty when not
  uint32_t error = 0;   // as ProcessOutcome::startError
  std::string refusal;  // set when the name leads outside the folder or the folder is not safe
};
// A bare name is looked for in the folder; a path must lead into it.
Resolution ResolveProgram(std::string_view name);

// The text of a refusal (the error event's): the program, the setting that
// named it, the folder and the reason.
std::string RefusalText(std::string_view setting, std::string_view program, const std::string& reason);

// Runs argv[0] after ResolveProgram; a refusal writes the error event (in the
// name of setting) and comes back as StartFailed with startError 5.
// timeoutMs 0 waits without limit.
ProcessOutcome RunSettingProgram(std::string_view setting, std::vector<std::string> argv, bool captureOutput,
                                 uint32_t timeoutMs, size_t outputLimit);

// The same start, wait and kill for a program the suite itself chose: argv[0]
// is a path, or a bare name looked for on PATH.
ProcessOutcome RunProcess(const std::vector<std::string>& argv, bool captureOutput, uint32_t timeoutMs,
                          size_t outputLimit);

}  // namespace zv::programs
