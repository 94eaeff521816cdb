// The antivirus plug-in's test installation.
#include "filters/antivirus/tests/plugin_fixture.h"

#include <unistd.h>

#include "common/registry_access.h"
#include "filters/antivirus/plugin_disposal.h"
#include "filters/antivirus/scanner_run.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace avtest {

// Builds the test installation in the registry and under the test's home folder, and takes back
// the settings and the retry hook afterwards. The helpers write filter settings, queue items and
// postoffice files before a call, and read the report and the notices after it. The counter here
// is shared with the disposal tests: SetUp sets it to zero and the replaced retry pause raises it.
std::atomic<int> failedDeletions{0};

using zv::antivirus::AgentKey;
using zv::antivirus::FiltersKey;

void PluginTest::SetUp() {
  CoreTest::SetUp();
  // Registry values outlive a test, so the keys that tests write to are removed first. Check
  // Service Access from the postoffice test, for example, would otherwise still apply in the next
  // one.
  for (const char* key : {ZV_ROOT_KEY "\\System", ZV_ROOT_KEY "\\CONNECTORS\\SMTP"})
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, key);
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Quarantine Directory");
  WriteRegistryString(ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
  WriteRegistryString(ZV_ROOT_KEY, "Configuration Directory", (home() + "/config").c_str());
  const char* area = ZV_ROOT_KEY "\\Providers\\System";
  WriteRegistryString(area, "Current Provider", "TD");
  WriteRegistryString(ZV_ROOT_KEY "\\Providers\\System\\TD", "Provider DLL", "ZVAISOTD.DLL");
  testsupport::FreshFolder(home() + "/config");
  testsupport::FreshFolder(reportFolder());
  testsupport::MakeFolder(queueFolder() + "/Messages");
  WriteRegistryString(FiltersKey().c_str(), "Activity Log Directory", reportFolder().c_str());
  WriteRegistryDword(FiltersKey().c_str(), "Activity Log Enabled", 1);
  WriteRegistryString(ZV_ROOT_KEY "\\CONNECTORS\\SMTP", "Bad Mail Notification Sender Address",
                      "postmaster@example.com");
  WriteRegistryString(ZV_ROOT_KEY "\\CONNECTORS\\SMTP", "Local Domain Name", "mail.example.com");
  // Comes after the registry writes above so that the settings are read with them in place.
  // TearDown releases them again.
  zv::antivirus::ReadAntivirusSettings();
  failedDeletions = 0;
  // Replaces the wait between delete attempts: failed deletions cost no time, and each call of the
  // hook counts as one. The length of the pause is ignored.
  zv::antivirus::SetDeleteRetryPause([](int) { ++failedDeletions; });
}

void PluginTest::TearDown() {
  zv::antivirus::ReleaseAntivirusSettings();
  // Passing null takes the counting function out again, so it does not stay in force after the
  // test.
  zv::antivirus::SetDeleteRetryPause(nullptr);
  CoreTest::TearDown();
}

const zv::antivirus::PluginSettings& PluginTest::settings() const { return zv::antivirus::AttachSettings(); }

void PluginTest::queueItem(const std::string& name, const std::string& message, const std::string& command) {
  queue(name, message);
  testsupport::WriteBytes(commandPath(name), command);
}

// Gives the named filter the complete set of scanner values, so a test that wants something
// different has to override it after this call. The filters share one signature file, which is
// written again with the same content each time.
void PluginTest::useCommandLineScanner(const std::string& filter) {
  const std::string signatures = home() + "/test signatures.ndb";
  testsupport::WriteBytes(signatures, "Zelvane.Test.Sig:0:*:5a56544553545349474e4154555245\n");
  setFilterString(filter, "Antivirus Agent", installedScanner());
  // The file name contains a space, so the path needs its quotes to stay one argument on the
  // command line.
  setFilterString(filter, "Antivirus Parameters", "[AGENT] --no-summary -d \"" + signatures + "\" [FILENAME]");
  setFilterDword(filter, "Exit Code Enabled", 1);
  setFilterString(filter, "Exit Codes", "1");
  setFilterDword(filter, "Exit Codes Error Inclusive", 1);
  setFilterDword(filter, "Parse Result Status", 1);
  setFilterString(filter, "Parse Result Mask", ": || FOUND");
}

void PluginTest::setFilterString(const std::string& filter, const char* name, const std::string& value) {
  WriteRegistryString(AgentKey(filter).c_str(), name, value.c_str());
}

void PluginTest::setFilterDword(const std::string& filter, const char* name, uint32_t value) {
  WriteRegistryDword(AgentKey(filter).c_str(), name, value);
}

void PluginTest::setPostofficeOption(const std::string& postoffice, const std::string& name,
                                     const std::string& value) {
  // Writes the file anew with one option in it, so a second call for the same postoffice replaces
  // the first option and does not add to it.
  testsupport::WriteBytes(home() + "/config/POSTOFFICES/" + postoffice + "/POSTOFFICE.SYS",
                          "[General]\r\n" + name + "=" + value + "\r\n");
}

std::string PluginTest::reportBytes() const {
  std::string bytes;
  // Joins the content of whatever files are in the report folder, so callers need not know the
  // dated file name. Without a file the result is empty.
  for (const auto& [path, content] : testsupport::FilesBelow(reportFolder())) bytes += content;
  return bytes;
}

std::vector<std::string> PluginTest::reportLines() const {
  std::vector<std::string> lines;
  const std::string bytes = reportBytes();
  size_t from = 0;
  while (from < bytes.size()) {
    size_t end = bytes.find("\r\n", from);
    // A last line without CR LF runs to the end of the text. The next start then lies 2 beyond the
    // size, which ends the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(from, end - from);
    from = end + 2;
    // "MM/DD/YY hh:mm:ss<TAB>" before every line but the header.
    if (line.size() > 18 && line[17] == '\t') line = line.substr(18);
    // Drops the header and the Start line so that tests count only what their calls reported. An
    // End line is kept. The check works on both because the stamp of 17 characters and its tab
    // were cut off before, and the header has none.
    if (line.rfind("Time\t", 0) == 0 || line.rfind("Start\t", 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> PluginTest::noticeNames(const std::string& infected) const {
  std::vector<std::string> names;
  // Whatever item is in the queue besides the infected one counts as a notice, so a test that
  // queues further items would get those names too.
  for (const zv::path::DirEntry& entry : zv::path::list(queueFolder(), "*.MAI"))
    if (!entry.isDirectory && entry.name != infected) names.push_back(entry.name);
  return names;
}

}  // namespace avtest
