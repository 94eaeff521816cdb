// Reading what a stand-in front recorded: each call with its records'
// bytes, and the fields of a record as they were sent.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/script_host.h"
#include "testsupport/files.h"

namespace automationtest {

struct ProbeCall {
  std::string exportName;
  std::vector<std::string> records;  // bytes
};

inline std::string bytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The calls recorded so far; the log is emptied for the next look (a
// running script host keeps the log it was started with).
inline std::vector<ProbeCall> takeProbeCalls(const std::string& log) {
  std::vector<ProbeCall> out;
  for (const std::string& line : probeLines(log)) {
    ProbeCall c;
    size_t at = line.find(' ');
    c.exportName = line.substr(0, at);
    at = line.find(' ', at + 1);  // after host=
    while (at != std::string::npos) {
      size_t next = line.find(' ', at + 1);
      c.records.push_back(bytesOfHex(line.substr(at + 1, next == std::string::npos ? next : next - at - 1)));
      at = next;
    }
    out.push_back(c);
  }
  testsupport::WriteBytes(log, "");
  return out;
}

template <class Record>
Record recordOf(const std::string& bytes) {
  Record r;
  EXPECT_EQ(bytes.size(), sizeof r);
  std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
  return r;
}

// A text field as sent: its bytes up to the NUL; "!" when the rest is not blanks.
template <size_t N>
std::string sentText(const char (&field)[N]) {
  const char* nul = static_cast<const char*>(std::memchr(field, '\0', N));
  if (nul == nullptr) return "!";
  for (const char* p = nul + 1; p < field + N; ++p)
    if (*p != ' ') return "!";
  return std::string(field, nul);
}

}  // namespace automationtest
