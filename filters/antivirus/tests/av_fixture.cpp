// The scanning core's test installation.
#include "filters/antivirus/tests/av_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "common/registry_access.h"
#include "filters/antivirus/report_sink.h"
#include "filters/antivirus/scanner_run.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace avtest {

namespace {

// Gives the tests a fresh start inside one temporary home. The home is a static built on first use
// and shared by the tests of a process, so SetUp has to clear the registry keys and renew the
// folders each time. SetUp also collects report texts in the fixture, and TearDown ends that. The
// setters write the values that RunScanner reads again on every call, so a test can change them
// between two scans.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("antivirus-core-tests", {"registry", "run", "logs", "queues"});
  return home;
}

}  // namespace

std::string CoreTest::home() const { return Home().root(); }

void CoreTest::SetUp() {
  // Must come before setString below, which writes the scratch directory into the very key deleted
  // here.
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, zv::antivirus::AgentKey(kFilter));
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, zv::antivirus::FiltersKey());
  WriteRegistryString(ZV_ROOT_KEY "\\Connectors", "Connector Root Directory", (home() + "/queues").c_str());
  setString("Antivirus Scratch Directory", scratch());
  testsupport::FreshFolder(scratch());
  testsupport::FreshFolder(home() + "/queues");
  testsupport::FreshFolder(home() + "/scan tools");
  chmod((home() + "/scan tools").c_str(), 0700);
  WriteRegistryString(ZV_ROOT_KEY, "Event Program Directory", (home() + "/scan tools").c_str());
  zv::antivirus::SetReportWriter([this](const std::string& text) { reports.push_back(text); });
}

// The writer set in SetUp holds a pointer to this fixture, and GoogleTest builds a new fixture for
// each test, so the writer must not outlive it.
void CoreTest::TearDown() { zv::antivirus::SetReportWriter(nullptr); }

void CoreTest::queue(const std::string& name, std::string_view bytes) {
  testsupport::WriteBytes(home() + "/queues/" + kConnector + "/Inbound/Messages/" + name, bytes);
}

std::map<std::string, std::string> CoreTest::partFiles(const std::string& message) const {
  std::map<std::string, std::string> files;
  for (const auto& [path, bytes] : testsupport::FilesBelow(scratchFolder(message)))
    files[path.substr(path.rfind('/') + 1)] = bytes;
  return files;
}

std::string CoreTest::script(const std::string& name, const std::string& body) {
  std::string path = home() + "/scan tools/" + name;
  testsupport::WriteBytes(path, "#!/bin/sh\n" + body + "\n");
  // Without the execute bit the script could not be started by its path.
  chmod(path.c_str(), 0700);
  return path;
}

std::string CoreTest::installedScanner() {
  const std::string path = home() + "/scan tools/clamscan";
  std::error_code error;
  // The error_code overload turns a missing clamscan into an empty path instead of an exception.
  std::filesystem::copy_file("/usr/bin/clamscan", path, std::filesystem::copy_options::overwrite_existing, error);
  return error ? std::string() : path;
}

void CoreTest::setString(const char* name, const std::string& value) {
  WriteRegistryString(zv::antivirus::AgentKey(kFilter).c_str(), name, value.c_str());
}

void CoreTest::setDword(const char* name, uint32_t value) {
  WriteRegistryDword(zv::antivirus::AgentKey(kFilter).c_str(), name, value);
}

void CoreTest::setTimeout(uint32_t milliseconds) {
  WriteRegistryDword(zv::antivirus::FiltersKey().c_str(), "Process Timeout", milliseconds);
}

}  // namespace avtest
