// zvsetup into a benchmark's temporary home (its logs folder takes the
// output): nothing when it worked, else what zvsetup printed.
#pragma once

#include <optional>
#include <string>

#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace benchsetup {

inline std::optional<std::string> SetUpInstallation(testsupport::TempHome& home) {
  const std::string output = home.path("logs/zvsetup.out");
  auto setup = testsupport::RunProgram({ZV_APP_DIR "/zvsetup", "--home", home.root(), "--app-dir", ZV_APP_DIR},
                                       output, 120000);
  if (setup.exitCode == 0) return std::nullopt;
  return testsupport::ReadBytes(output);
}

}  // namespace benchsetup
