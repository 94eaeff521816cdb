// The antivirus plug-in's test installation on top of the core's: the
// report log folder, command files beside the queued messages, the
// command-line scanner with a signature file of the test's own, the
// postoffice option files of the system options backend, and the report
// texts read back from the log.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "filters/antivirus/plugin_settings.h"
#include "filters/antivirus/tests/av_fixture.h"

namespace avtest {

// Failed deletion attempts since the test began (the retries do not pause).
extern std::atomic<int> failedDeletions;

// Bytes that the test signature matches, and the name the scanner gives it.
inline constexpr const char* kSignedText = "xx ZVTESTSIGNATURE xx";
inline constexpr const char* kVirusName = "Zelvane.Test.Sig.UNOFFICIAL";

class PluginTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings read at attach, for the C++ entries.
  const zv::antivirus::PluginSettings& settings() const;

  std::string queueFolder() const { return home() + "/queues/" + kConnector + "/Inbound"; }
  std::string queuedPath(const std::string& name) const { return queueFolder() + "/Messages/" + name; }
  std::string commandPath(const std::string& name) const { return queueFolder() + "/" + name; }
  // Queues a message with its command file.
  void queueItem(const std::string& name, const std::string& message, const std::string& command);
  // The scanning filter (or another) set up with the command-line scanner.
  void useCommandLineScanner(const std::string& filter = kFilter);
  // A string or DWORD of another filter's key.
  void setFilterString(const std::string& filter, const char* name, const std::string& value);
  void setFilterDword(const std::string& filter, const char* name, uint32_t value);
  // A postoffice option of the system options backend.
  void setPostofficeOption(const std::string& postoffice, const std::string& name, const std::string& value);

  std::string reportFolder() const { return home() + "/report logs"; }
  // The report log's bytes (all of today's files).
  std::string reportBytes() const;
  // Its lines without time stamps, header and start lines.
  std::vector<std::string> reportLines() const;
  // The queue items other than the given one: the notices.
  std::vector<std::string> noticeNames(const std::string& infected) const;
};

// The base64 body line that decodes to kSignedText.
inline constexpr const char* kSignedBase64 = "eHggWlZURVNUU0lHTkFUVVJFIHh4";

}  // namespace avtest
