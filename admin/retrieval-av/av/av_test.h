// The test of an antivirus preset on this machine with the standard
// anti-virus test file, and the runner under it.
//
// TestAntivirusPreset reads the preset's stored values, writes
// <scratch>/EICAR.ZIP (owner-only: the 68-character test string and CR LF),
// runs `Antivirus Parameters` split into words with "[AGENT]" and
// "[FILENAME]" replaced inside them (the plug-in's own command builder; no
// shell ever reads it), and judges the exit code or the file's removal as
// the preset says. 1 passed, 0 failed; failures show "AV-1000".."AV-1006"
// (GetAVTestMessage). The test file never outlives the test. With `Capture
// Output` the scanner's whole output is shown in "AV Test Results".
//
// RunAndCapture starts argv with posix_spawn in the working folder, standard
// output on a pipe drained while it runs (in pieces of up to 256 bytes, so
// a talkative program never blocks), standard input and error on
// /dev/null; it waits without limit and gives the exit code (128 + the
// signal of a killed program), 1 when the program cannot be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/retrieval-av/av/av_config.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

inline constexpr char kTestFileName[] = "EICAR.ZIP";

int RunAndCapture(const std::vector<std::string>& argv, const std::string& workingDirectory, std::string& output);
std::string GetAVTestMessage(int code, const std::string& inserted);
int32_t TestAntivirusPreset(Ui& ui, const FilterConfig& config, const std::string& preset, const std::string& host);

}  // namespace zv::console::ext
