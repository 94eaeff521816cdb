// The service extension tests' helpers.
#include "admin/services/tests/extension_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace svctest {

using zv::reg::Hive;

// The path runs from "Servers" through the server's name to the parts in below, so {"Services",
// "POP"} with the default server becomes Servers, localhost, Services, POP. An empty below gives
// the server node itself.
std::string serverPath(const std::vector<std::string>& below, const std::string& server) {
  std::vector<std::string> full = {"Servers", server};
  full.insert(full.end(), below.begin(), below.end());
  return treetest::path(full);
}

// The returned reference is to one static object that each call refills. It stays valid for the
// whole run, but paths read through it after a later call are those of the later store; copy them
// to keep the old ones.
const Logs& freshLogs() {
  static Logs logs;
  const treetest::Store& store = treetest::freshStore();
  const std::string root = store.root + "/servicelogs";
  logs = {root + "/pop", root + "/imap", root + "/sf", root + "/httpmail", root + "/mta", root + "/popc"};
  const std::pair<const char*, const std::string*> keys[] = {
      {kPopKey, &logs.pop}, {kImapKey, &logs.imap}, {kConnectorKey, &logs.connector},
      {kHttpMailKey, &logs.httpMail}, {kMtaKey, &logs.mta}, {kPopcKey, &logs.retrieval}};
  for (const auto& [key, folder] : keys) {
    testsupport::MakeFolder(*folder);
    // Everything of the key goes but the providers a service needs to start.
    for (const std::string& subkey : zv::reg::subkeys(Hive::LocalMachine, key))
      if (!zv::path::equalNoCase(subkey, "Providers")) zv::reg::deleteKey(Hive::LocalMachine, std::string(key) + "\\" + subkey);
    // This clears the values of the key itself, where the loop before handled its subkeys. It has
    // to come before the three directory values are written, or it would delete them again.
    for (const zv::reg::NamedValue& value : zv::reg::values(Hive::LocalMachine, key))
      zv::reg::deleteValue(Hive::LocalMachine, key, value.name);
    // Each key gets all three names, whatever its service, and all three point at the same folder.
    setText(key, "Activity Log Directory", *folder);
    setText(key, "Debug Log File Directory", *folder);
    setText(key, "W3C Logging Directory", *folder);
  }
  return logs;
}

void setText(const std::string& key, const std::string& name, const std::string& value) {
  // EXPECT_TRUE marks the test as failed but lets it go on, so later checks still run after a
  // write that did not succeed.
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value));
}

void setDword(const std::string& key, const std::string& name, uint32_t value) {
  EXPECT_TRUE(zv::reg::setDword(Hive::LocalMachine, key, name, value));
}

void removeValue(const std::string& key, const std::string& name) {
  zv::reg::deleteValue(Hive::LocalMachine, key, name);
}

namespace {

// The type prefix keeps cases apart that would otherwise look alike: a missing value is "", an
// empty string value is "sz:", the number 7 is "dword:7" and the string 7 is "sz:7".
std::string describe(const std::optional<zv::reg::Value>& value) {
  if (!value) return "";
  if (value->type == zv::reg::REG_DWORD) return "dword:" + std::to_string(value->asDword());
  if (value->type == zv::reg::REG_SZ) return "sz:" + value->asString();
  return "type" + std::to_string(value->type) + ":" + value->asString();
}

}  // namespace

// Uses the same describe() as RemoteServer::stored, so the results for the two registries can be
// compared directly.
std::string stored(const std::string& key, const std::string& name) {
  return describe(zv::reg::getValue(Hive::LocalMachine, key, name));
}

std::string zvregGet(const std::string& key, const std::string& name) {
  // Each call uses this one output file, so calls must not overlap.
  const std::string out = treetest::home() + "/zvreg.out";
  auto result = testsupport::RunProgram({ZV_APP_DIR "/zvreg", "get", "HKLM\\" + key, name}, out, 15000);
  // Only exit code 1 means missing; after any other code the captured output is returned as it is.
  if (result.exitCode == 1) return "<missing>";
  std::string text = testsupport::ReadBytes(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void removeFile(const std::string& path) { EXPECT_EQ(std::remove(path.c_str()), 0) << path; }

// With secondsAgo at 0 or below, the file keeps the time of the write.
void writeFile(const std::string& path, const std::string& bytes, time_t secondsAgo) {
  testsupport::WriteBytes(path, bytes);
  if (secondsAgo > 0) {
    EXPECT_TRUE(testsupport::SetAge(path, secondsAgo));
  }
}

const Json& prompt(const Json& reply, size_t n) { return at(reply, "prompts." + std::to_string(n)); }

std::string pendingText(const Json& reply) {
  const Json* pending = reply.member("pending");
  return pending ? text(pending->member("text")) : std::string("<none>");
}

const Json& sheetOf(const Json& reply) { return at(reply, "sheet"); }

int sheetId(const Json& reply) { return static_cast<int>(at(reply, "sheet.id").integer); }

// The result points into sheet, so the reply that holds the sheet must outlive it. Null means that
// no page of that title has the control; if titles repeat, the search goes on to the next such
// page.
const Json* sheetControl(const Json& sheet, const std::string& page, const std::string& control) {
  const Json* pages = sheet.member("pages");
  if (!pages) return nullptr;
  for (const auto& one : pages->items) {
    if (text(one.member("title")) != page) continue;
    for (const auto& c : one.member("controls")->items)
      if (text(c.member("name")) == control) return &c;
  }
  return nullptr;
}

// As with sheetControl, the pointer is good only while form lives.
const Json* formControl(const Json& form, const std::string& control) {
  const Json* controls = form.member("controls");
  if (!controls) return nullptr;
  for (const auto& c : controls->items)
    if (text(c.member("name")) == control) return &c;
  return nullptr;
}

// ---- The remote server.

template <class F>
auto RemoteServer::onServer(F f) {
  // Copied into a string because the setenv below may invalidate the pointer getenv returns.
  const std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (home_ + "/registry").c_str(), 1);
  // The destructor puts the old registry path back on every way out, also when f throws. The
  // environment belongs to the whole process, so other threads see the switch while f runs.
  struct Back {
    std::string own;
    ~Back() { setenv("ZELVANE_REGISTRY", own.c_str(), 1); }
  } back{own};
  // The result is complete before back is destroyed, so f reads the registry while the server's
  // path is still set.
  return f();
}

RemoteServer::RemoteServer() {
  // home_ must be set first: the administration, the folders and onServer's registry path are all
  // built from it.
  home_ = testsupport::FreshFolder(treetest::home() + "/remote-server");
  admin_ = std::make_unique<automationtest::RemoteAdministration>(home_, kName);
  testsupport::MakeFolder(home_ + "/queues");
  testsupport::MakeFolder(home_ + "/logs/pop");
  onServer([&] {
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                                   home_ + "/queues"));
    // Each area takes two values: "Current Provider" names a subkey, and that subkey holds the
    // DLL. For Providers\System, the name "Tab Delimited" leads to Providers\System\Tab Delimited
    // with ZVAISOTD.DLL.
    for (const auto& [area, dll] : std::vector<std::pair<std::string, std::string>>{
             {"Providers\\System", "ZVAISOTD.DLL"}, {"Providers\\Server", "ZVAISVTD.DLL"},
             {"Providers\\Address Map", "ZVAIAMTD.DLL"}, {"Providers\\Authentication", "ZVAIAUTD.DLL"}}) {
      const std::string key = std::string(kRoot) + "\\" + area;
      EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited"));
      EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll));
    }
    return 0;
  });
}

// Built on the first call and then shared by the whole test process, so registry values one test
// sets here are still there for the next.
RemoteServer& RemoteServer::get() {
  static RemoteServer server;
  return server;
}

void RemoteServer::setText(const std::string& key, const std::string& name, const std::string& value) {
  onServer([&] { return zv::reg::setString(Hive::LocalMachine, key, name, value); });
}

void RemoteServer::setDword(const std::string& key, const std::string& name, uint32_t value) {
  onServer([&] { return zv::reg::setDword(Hive::LocalMachine, key, name, value); });
}

std::string RemoteServer::stored(const std::string& key, const std::string& name) {
  return onServer([&] { return describe(zv::reg::getValue(Hive::LocalMachine, key, name)); });
}

std::unique_ptr<Console> loopbackConsole() {
  // The server goes into the store before the console is constructed.
  treetest::Builder().server(kRemote);
  auto console = std::make_unique<Console>();
  // The host name here is written out and must stay equal to kRemote, the name of the server just
  // added.
  Json reply = (*console)(R"({"do":"host","name":"127.0.0.1"})");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  return console;
}

}  // namespace svctest
