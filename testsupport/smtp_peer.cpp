#include "testsupport/smtp_peer.h"

#include <sstream>

#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace testsupport {

SmtpPeer::SmtpPeer(const std::string& folder, const std::string& mode) : folder_(folder) {
  const std::string portFile = folder_ + "/port";
  pid_ = StartProgram({ZV_PYTHON3, ZV_SMTP_PEERS_SCRIPT, portFile, folder_, mode}, folder_ + "/output.txt");
  if (pid_ < 0 || !WaitForFile(portFile, 30000)) {
    startError_ = "the SMTP peer did not start: " + ReadBytes(folder_ + "/output.txt");
    if (startError_.size() == 29) startError_ += "(no output)";
    return;
  }
  port_ = std::stoi(ReadBytes(portFile));
}

SmtpPeer::~SmtpPeer() {
  if (pid_ > 0) StopProgram(pid_, 5000);
}

std::vector<std::string> SmtpPeer::transcript() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(folder_ + "/transcript.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool SmtpPeer::waitClosed(int count, std::vector<std::string>& lines, int timeoutMs) const {
  return WaitFor(
      [&] {
        lines = transcript();
        int closed = 0;
        for (const std::string& line : lines) closed += line == "<closed>";
        return closed >= count;
      },
      timeoutMs);
}

std::string SmtpPeer::messageBytes(int n) const { return ReadBytes(folder_ + "/msg-" + std::to_string(n) + ".eml"); }

bool SmtpPeer::waitMessageInfo(int n, std::string& json, int timeoutMs) const {
  const std::string path = folder_ + "/msg-" + std::to_string(n) + ".json";
  if (!WaitForFile(path, timeoutMs)) return false;
  json = ReadBytes(path);
  return true;
}

}  // namespace testsupport
