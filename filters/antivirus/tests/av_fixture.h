// A throw-away installation for the scanning core's tests: a queue root, a
// scanning filter's key with a scratch directory whose name holds a blank,
// queued messages, part files, stand-in scanner scripts and the report
// texts the core writes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace avtest {

inline constexpr const char* kFilter = "AVTEST";
inline constexpr const char* kConnector = "SMTP";

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string home() const;
  std::string scratch() const { return home() + "/scratch dir"; }
  std::string scratchFolder(const std::string& message) const { return scratch() + "/" + message; }
  std::string partPath(const std::string& message, int n) const {
    return scratchFolder(message) + "/" + std::to_string(n) + ".ATT";
  }
  // Queues a message file of the connector.
  void queue(const std::string& name, std::string_view bytes);
  // The part files of a message's scratch folder, by file name.
  std::map<std::string, std::string> partFiles(const std::string& message) const;
  // An executable shell script in the program folder (whose name holds a blank).
  std::string script(const std::string& name, const std::string& body);
  // The command-line scanner copied into the program folder; empty when the
  // system has none.
  std::string installedScanner();
  // Settings of the scanning filter's key (strings and DWORDs), and the
  // Filters key's `Process Timeout`.
  void setString(const char* name, const std::string& value);
  void setDword(const char* name, uint32_t value);
  void setTimeout(uint32_t milliseconds);

  std::vector<std::string> reports;
};

}  // namespace avtest
