// zvsend's command line: the arguments joined by single blanks, switches
// found case-sensitively anywhere in it, each value running to the next
// " /" or the end, untrimmed; and the run that fills one Message of the
// send tool's profile and sends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::send {

// The program's arguments (without its name) joined by single blanks.
std::string commandLineOf(const std::vector<std::string>& arguments);
// The text after the first occurrence of switchText up to the terminator,
// or to the end; "" when the switch is missing.
std::string switchValue(const std::string& commandLine, const std::string& switchText,
                        const std::string& terminator = " /");
// /H: as server and port: "host", "host:PORT", "[v6]" or "[v6]:PORT";
// port 0 when none is given.
void splitServer(const std::string& value, std::string& server, int32_t& port);

// The usage box's four paragraphs.
const std::string& usageText();

// One run: what goes to standard error, and the exit status (0 sent, 1
// not sent or an error, 2 usage).
struct RunResult {
  int exitStatus = 0;
  std::string errorOutput;
};
RunResult run(const std::string& commandLine);

}  // namespace zv::send
