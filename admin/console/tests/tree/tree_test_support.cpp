// The console tree tests' installation, store, builder and request helpers.
#include "admin/console/tests/tree/tree_test_support.h"

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace treetest {
namespace {

using zv::console::BoundObject;
using zv::reg::Hive;

// Has no backslash at its end, so code that adds a subkey must put one in between.
constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// The folder is made on the first call. A static inside the function is needed because setUp()
// runs while the program's globals are being initialised, when a global in another source file
// might not exist yet.
testsupport::TempHome& installation() {
  static testsupport::TempHome folder("console-tree", {"registry", "run", "logs"});
  return folder;
}

// Installs the product once for the whole program. It runs before any test, where a gtest check
// would belong to no test, so a failure is printed and returned as false; home() later turns that
// into a failed test.
bool setUp() {
  installation();
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  // Output goes to a file so that it can be printed if the setup fails.
  const std::string output = installation().path("logs/zvsetup.out");
  auto result = testsupport::RunProgram({ZV_APP_DIR "/zvsetup", "--home", installation().root(), "--app-dir", ZV_APP_DIR},
                                        output, 120000);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "zvsetup failed (%d): %s\n", result.exitCode, testsupport::ReadBytes(output).c_str());
    return false;
  }
  // The mailbox's contact card lives in the directory sinks, which the run
  // command leaves off; the directory front reads the switch once per process.
  return zv::reg::setDword(Hive::LocalMachine, std::string(kRootKey) + "\\Providers\\Directory\\Sinks",
                           "Sinks Enabled", 1);
}

// Made before any test runs.
const bool kInstalled = setUp();

// Holds empty paths until the first freshStore(). store() returns a reference to this object, so a
// reference kept by a caller shows the new values after the next freshStore().
Store current;
int stores = 0;

// An empty relative key means the product's root key itself; "Connectors\SF" becomes
// "SOFTWARE\Zelvane\Zelvane\Connectors\SF". A failed write marks the test as failed but lets it
// run on.
void setText(const std::string& relative, const char* name, const std::string& value) {
  const std::string key = relative.empty() ? std::string(kRootKey) : std::string(kRootKey) + "\\" + relative;
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value));
}

// The add methods report success as exactly 1. The method's name is printed on failure, since this
// line is shared by nearly all the Builder's steps.
void expectAdded(BoundObject& object, const char* method) {
  EXPECT_EQ(object.call(method), 1) << method;
}

}  // namespace

// Tests reach the installation through here, so a failed setup shows up as a failure in the test
// that asks for it.
const std::string& home() {
  EXPECT_TRUE(kInstalled);
  return installation().root();
}

const Store& freshStore() {
  // Called only for its check that the installation succeeded.
  home();
  // One store for the program (the backends keep the folders they were
  // loaded with), emptied for each test.
  Store s;
  ++stores;
  // The path is the same every time; only the contents are thrown away, so folders remembered from
  // an earlier test stay valid.
  s.root = testsupport::FreshFolder(installation().path("store"));
  s.config = s.root + "/config";
  s.mail = s.root + "/mail";
  s.queues = s.root + "/queues";
  s.badMail = s.queues + "/BadMail";
  s.quarantine = s.queues + "/Quarantine";
  s.debugLogs = s.root + "/logs/admin";
  s.inbound = s.queues + "/SMTP/Inbound";
  // The inbound folder is not in this list: the Store only names its path, and a test that needs
  // the folder has to make it.
  for (const std::string* folder : {&s.config, &s.mail, &s.badMail, &s.quarantine, &s.debugLogs})
    testsupport::MakeFolder(*folder);
  // From here on the registry is pointed at the folders just made, so that the code under test
  // reads and writes inside the store.
  setText("", "Configuration Directory", s.config);
  setText("", "Mail Root", s.mail);
  setText("", "Data Directory", s.root + "/data");
  setText("Connectors\\SF", "Mail Root Directory", s.mail);
  setText("CONNECTORS", "Connector Root Directory", s.queues);
  setText("", "Bad Mail Directory", s.badMail);
  setText("", "Quarantine Directory", s.quarantine);
  setText("Services\\Administration", "Debug Log File Directory", s.debugLogs);
  const std::string administration = std::string(kRootKey) + "\\Administration";
  // The registry outlives the store's folder, so values set by an earlier test must be removed one
  // by one. The result is not checked, because a value that was never set is no error. A test that
  // sets another lasting value needs it added to one of these lists.
  for (const char* name : {"Virtual List Limit", "Mailbox display method", "Remote Administration Enabled"})
    zv::reg::deleteValue(Hive::LocalMachine, administration, name);
  // The tests of the agents' menu write these two switches; without them an agent counts as
  // disabled.
  for (const char* agent : {"Agents\\Quota Management", "Agents\\Mailbox Clean"})
    zv::reg::deleteValue(Hive::LocalMachine, std::string(kRootKey) + "\\" + agent, "Enabled");
  // Defaults a new mailbox takes, which tests of the mailbox sheet set.
  for (const char* name : {"Default Mailbox Quota", "Create Emails for All Domains"})
    zv::reg::deleteValue(Hive::LocalMachine, kRootKey, name);
  // Published only when the folders and registry values are in place.
  current = s;
  return current;
}

const Store& store() { return current; }

// Pattern of the Builder's steps: make the object by its class name on the shared host_, set its
// properties by name, call its add method and return *this so that calls can be chained. A mistake
// in a step fails the test without stopping the chain. The postoffice should come first in a
// chain, since the other items name it.
Builder& Builder::postoffice(const std::string& name, int status) {
  BoundObject po("ZVAOPO.Postoffice", host_);
  po.setText("Account", name);
  po.setText("Name", name);
  po.setNumber("Status", status);
  expectAdded(po, "AddPostoffice");
  return *this;
}

Builder& Builder::mailbox(const std::string& postoffice, const std::string& name, int limit, int status,
                          const std::string& redirect, int redirectStatus) {
  // The object's "Mailbox" property takes the mailbox's name, and "Postoffice" the name of its
  // owner.
  BoundObject box("ZVAOPO.Mailbox", host_);
  box.setText("Postoffice", postoffice);
  box.setText("Mailbox", name);
  box.setText("RedirectAddress", redirect);
  box.setNumber("RedirectStatus", redirectStatus);
  box.setNumber("Status", status);
  box.setNumber("Limit", limit);
  box.setNumber("Size", 0);
  expectAdded(box, "AddMailbox");
  return *this;
}

Builder& Builder::domain(const std::string& postoffice, const std::string& name, int status) {
  BoundObject domain("ZVAOSM.Domain", host_);
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", name);
  domain.setNumber("Status", status);
  domain.setNumber("DomainRedirectionStatus", 0);
  domain.setText("DomainRedirectionHosts", "");
  expectAdded(domain, "AddDomain");
  return *this;
}

Builder& Builder::group(const std::string& postoffice, const std::string& name, int status) {
  BoundObject group("ZVAOPO.Group", host_);
  group.setText("GroupFile", "");
  group.setText("Postoffice", postoffice);
  group.setText("GroupName", name);
  // The group's own address is made from the two names: "company" and "staff" give
  // "[SF:company/staff]".
  group.setText("RecipientAddress", "[SF:" + postoffice + "/" + name + "]");
  group.setNumber("GroupStatus", status);
  expectAdded(group, "AddGroup");
  return *this;
}

Builder& Builder::member(const std::string& postoffice, const std::string& group, const std::string& address) {
  BoundObject member("ZVAOPO.GroupMember", host_);
  member.setText("Address", address);
  member.setText("Postoffice", postoffice);
  // The group's name goes into the property called "Mailbox"; there is no separate property for
  // the group here.
  member.setText("Mailbox", group);
  expectAdded(member, "AddGroupMember");
  return *this;
}

Builder& Builder::directory(const std::string& postoffice, const std::string& displayName,
                            const std::string& address) {
  BoundObject entry("ZVAODP.Directory", host_);
  entry.setText("Account", postoffice);
  entry.setText("DirectoryEntryID", "");
  entry.setText("DirectoryLocatorID", "");
  entry.setText("DisplayName", displayName);
  entry.setText("MailAddress", address);
  entry.setNumber("EntryType", 1);
  expectAdded(entry, "AddDirectory");
  return *this;
}

Builder& Builder::addressMap(const std::string& postoffice, const std::string& source,
                             const std::string& destination) {
  BoundObject map("ZVAOAM.AddressMap", host_);
  map.setText("Account", postoffice);
  map.setText("SourceAddress", source);
  map.setText("DestinationAddress", destination);
  map.setText("Scope", "");
  map.setNumber("Status", 1);
  expectAdded(map, "AddAddressMap");
  return *this;
}

Builder& Builder::option(const std::string& postoffice, const std::string& mailbox, const std::string& name,
                         const std::string& value) {
  BoundObject select("ZVAOSO.Setting", host_);
  BoundObject option("ZVAOSO.Option", host_, false);
  option.setNumber("Scope", 2);
  // Names the mailbox the option belongs to: "company" and "sales" give "company/sales".
  option.setText("Query", postoffice + "/" + mailbox);
  option.setText("ValueName", name);
  option.setText("Value", value);
  // Any result but 0 counts as success here, unlike the add methods, which must return exactly 1.
  EXPECT_NE(option.call("SetOption"), 0);
  return *this;
}

Builder& Builder::server(const std::string& name) {
  BoundObject server("ZVAOSV.Server", host_);
  // Address and display name are the same, so a test can use one name for both the server and its
  // node.
  server.setText("Address", name);
  server.setText("DisplayName", name);
  server.setNumber("Port", -1);
  server.setNumber("Status", 1);
  expectAdded(server, "AddServer");
  return *this;
}

void writeFile(const std::string& path, const std::string& bytes) { testsupport::WriteBytes(path, bytes); }

// Writes the message before the command file, so a command file with a message never appears
// without it. Passing null for the message leaves a command file on its own.
void queueItem(const std::string& folder, const std::string& name, const std::string& command, const char* message) {
  if (message) writeFile(folder + "/messages/" + name, message);
  writeFile(folder + "/" + name, command);
}

// Written by the JSON writer, so quotes, backslashes and control characters in a name are escaped
// and the name can be pasted into a request.
std::string quoted(const std::string& text) { return zv::writeJson(Json::fromText(text)); }

// Gives a JSON array as text, starting at the root node: {"Servers", "localhost"} becomes
// ["Zelvane Management","Servers","localhost"]. It is ready for use in a request and must not go
// through quoted() again.
std::string path(const std::vector<std::string>& below) {
  std::string out = "[\"Zelvane Management\"";
  for (const auto& name : below) out += "," + quoted(name);
  return out + "]";
}

std::string machinePath(const std::vector<std::string>& below) {
  std::vector<std::string> full = {"Duzozuvez Uvezadi"};
  full.insert(full.end(), below.begin(), below.end());
  return path(full);
}

std::vector<std::string> column(const Json& reply, size_t n) {
  std::vector<std::string> out;
  for (const auto& row : at(reply, "view.rows").items) {
    const Json* cells = row.member("cells");
    // A row too short for the column still adds an entry, so the result has one entry per row and
    // positions match the list on screen.
    out.push_back(cells && n < cells->items.size() ? text(&cells->items[n]) : "<none>");
  }
  return out;
}

std::vector<std::string> promptTexts(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& prompt : at(reply, "prompts").items) out.push_back(text(prompt.member("text")));
  return out;
}

// Checks that the first prompt is the Service Control form and returns the texts of the prompts
// after it, so tests can compare only the messages that follow.
std::vector<std::string> afterServiceControl(const Json& reply) {
  std::vector<std::string> texts = promptTexts(reply);
  const auto& prompts = at(reply, "prompts").items;
  // Must return before the checks below: they read prompts[0], and the erase at the end needs at
  // least one entry.
  if (prompts.empty()) {
    ADD_FAILURE() << "the Service Control dialog was not reported: " << zv::writeJson(reply);
    return texts;
  }
  EXPECT_EQ(text(prompts[0].member("kind")), "form");
  EXPECT_EQ(text(prompts[0].member("title")), "Service Control");
  // The answer has to be present and be a JSON null, meaning the form took none of the request's
  // answers. The pointer is tested first because a missing member gives null.
  EXPECT_TRUE(prompts[0].member("answer") && prompts[0].member("answer")->kind == Json::Kind::Null)
      << zv::writeJson(prompts[0]);
  texts.erase(texts.begin());
  return texts;
}

std::vector<std::string> menuStates(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& item : at(reply, "items").items) {
    const Json* enabled = item.member("enabled");
    // An item without an "enabled" field counts as inactive, just like one where it is false. An
    // inactive mnuSendDiag would read "mnuSendDiag:inactive".
    out.push_back(text(item.member("name")) + (enabled && enabled->boolean ? "" : ":inactive"));
  }
  return out;
}

}  // namespace treetest
