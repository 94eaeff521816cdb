// The machine's Security and Cluster tabs and the remote login: the
// password panel and wizard on a table of clear logins (the backup, the
// key, the logins still matching, a failure that puts both back), the
// integrated authentication switch, the cluster modes with their share
// record, relocation and services' account, and the login dialog against
// a management service on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "automation/tests/remote_admin.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// These names repeat those of the sibling test of the server pages. Both sets lie in an unnamed
// namespace, so each source file has its own and they do not clash when linked together.
constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
const std::string kAuth = std::string(kRoot) + "\\Providers\\Authentication";
const std::string kShare = std::string(kRoot) + "\\Cluster\\Shares\\ZELVANE$";
const std::string kAdministration = std::string(kRoot) + "\\Administration";
// Lies outside the product's root: this is where the platform registers a service and the account
// it runs as. The cluster test reads ObjectName here.
const std::string kPopService = "SYSTEM\\CurrentControlSet\\Services\\ZVPOPS";

std::optional<std::string> string(const std::string& key, const char* name) {
  return zv::reg::getString(Hive::LocalMachine, key, name);
}

// One answer to a form, with the fields filled before the button is pressed:
// form(R"("txtKey":"77")", "cmdNext") gives {"set":{"txtKey":"77"},"press":"cmdNext"}.
std::string form(const std::string& sets, const std::string& button) {
  return R"({"set":{)" + sets + R"(},"press":")" + button + "\"}";
}
// An answer that leaves the fields as they are and only presses a button, used to step through the
// wizard's panels or to cancel.
std::string press(const std::string& button) { return R"({"press":")" + button + "\"}"; }
// The texts of the message boxes of a reply (its forms left out).
std::vector<std::string> messages(const Json& reply) {
  std::vector<std::string> out;
  // A form has an empty text in the prompts. With the forms gone an index counts message boxes
  // alone, so it differs from an index into promptsOf().
  for (const std::string& text : promptsOf(reply))
    if (!text.empty()) out.push_back(text);
  return out;
}

// The tests here change the encryption key of the logins, which outlives the store of a single
// test, so the fixture remembers it before each test and writes it back afterwards.
class MachinePages : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    // The General tab checks the data folder at every apply of the sheet.
    testsupport::MakeFolder(store().root + "/data");
    // Read before a test can delete or replace it. The optional keeps a missing key apart from an
    // empty one.
    savedKey_ = string(kAuth, "Encryption Key");
  }
  void TearDown() override {
    if (savedKey_) zv::reg::setString(Hive::LocalMachine, kAuth, "Encryption Key", *savedKey_);
  }
  // Opens the machine's properties and shows one page. The reply is filled before the driver is
  // returned, so a caller that only wants to look can cancel in the same statement and read it
  // afterwards.
  SheetDriver machine(const std::string& page, Json* reply = nullptr) {
    const std::string node = machinePath({});
    console_(R"({"do":"select","path":)" + node + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + node + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver driver(console_, text(&at(opened, "sheet.id")));
    Json shown = driver.show(page);
    if (reply) *reply = shown;
    return driver;
  }
  // Logins written in clear, as an installation without a key has them.
  std::string clearTable(const std::string& extra = "") {
    // The fields are separated by tabs and each row ends in a carriage return and a line feed; the
    // third field is the password and the fifth the rights. Extra rows must have the same shape.
    // The text is returned so that a test can compare files with it byte by byte.
    zv::reg::deleteValue(Hive::LocalMachine, kAuth, "Encryption Key");
    const std::string table = "ann@company\t1\tsecret-one\tcompany\tUSER\t\r\n"
                              "bob@company\t1\tsecret-two\tcompany\tADMIN\tdesk\r\n" +
                              extra;
    writeFile(store().config + "/AUTH.TAB", table);
    return table;
  }
  std::optional<std::string> savedKey_;
  Console console_;
};

// ---- Security ----------------------------------------------------------------------

TEST_F(MachinePages, TheSecurityPanelFollowsTheKey) {
  zv::reg::setString(Hive::LocalMachine, kAuth, "Encryption Key", "4711");
  Json reply;
  // The sheet is closed again at once, so the page below is opened anew and reads the registry
  // after the key has gone.
  machine("Security", &reply).cancel();
  // The two panels exclude each other: with a key stored panel 0 shows, without one panel 1. The
  // button for going back stays greyed even with a key.
  EXPECT_TRUE(visibleOf(reply, "Security", "picDisplay(0)"));
  EXPECT_FALSE(visibleOf(reply, "Security", "picDisplay(1)"));
  EXPECT_FALSE(enabledOf(reply, "Security", "cmdUnencrypt"));
  zv::reg::deleteValue(Hive::LocalMachine, kAuth, "Encryption Key");
  machine("Security", &reply).cancel();
  EXPECT_FALSE(visibleOf(reply, "Security", "picDisplay(0)"));
  EXPECT_TRUE(visibleOf(reply, "Security", "picDisplay(1)"));
}

TEST_F(MachinePages, IntegratedAuthenticationIsAServerOption) {
  // One object serves the whole test. Scope, Query and ValueName stay set, so each store or read
  // only has to deal with Value.
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", 0);
  option.setText("Query", "AUTH");
  option.setText("ValueName", "WindowsAuthenticationEnabled");
  // An empty value and "0" both leave the box empty, and blanks round the 1 are ignored. The last
  // case leaves "0" stored, so ticking the box after the loop is a real change.
  for (const auto& [stored, checked] : std::vector<std::pair<const char*, const char*>>{{"", "0"}, {" 1 ", "1"}, {"0", "0"}}) {
    option.setText("Value", stored);
    option.call("SetOption");
    Json reply;
    machine("Security", &reply).cancel();
    EXPECT_EQ(valueOf(reply, "Security", "chkWindowsAuthentication"), checked) << stored;
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  }
  SheetDriver security = machine("Security");
  security.set("Security", "chkWindowsAuthentication", "\"1\"");
  security.ok();
  // Emptied first, so that the "1" can only come from GetOption and not from a text left in the
  // object.
  option.setText("Value", "");
  option.call("GetOption");
  EXPECT_EQ(option.text("Value"), "1");
}

TEST_F(MachinePages, TheWizardChecksItsKey) {
  clearTable();
  SheetDriver security = machine("Security");
  // An empty key is refused on the key panel; letters never reach the box.
  Json reply = security.press("Security", "cmdEncrypt",
                              ",\"answers\":[" + press("cmdNext") + ",\"ok\"," +
                                  form(R"("txtKey":"12ab")", "cmdNext") + "," + press("cmdCancel") + "]");
  std::vector<std::string> prompts = promptsOf(reply);
  // Index 0 is the key panel, so the refusal is the second prompt. How many prompts follow it is
  // left open.
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(prompts[1], "You must enter a number for the key.");
  // The wizard was cancelled after its refusal, and no key may be left behind by that.
  EXPECT_EQ(string(kAuth, "Encryption Key"), std::nullopt);
  // A key stored meanwhile stops the run before anything is touched.
  reply = security.press("Security", "cmdEncrypt",
                         ",\"answers\":[" + form(R"("txtKey":"99")", "cmdNext") + "]");
  // Only one answer was given, so the wizard waits on its next panel. The test needs this pause to
  // change the registry in the middle of the run, and stops here if there is none.
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  // Plays a second administrator who stores a key after the wizard has opened. The run has to look
  // at the registry again and not rely on what it saw at its start.
  zv::reg::setString(Hive::LocalMachine, kAuth, "Encryption Key", "5");
  // The waiting panel is answered through the console directly. The further answers are for the
  // message box and for the panel that is cancelled after it.
  reply = console_(R"({"do":"answer","answer":)" + press("cmdNext") + R"(,"answers":["ok",)" + press("cmdCancel") +
                   "]}");
  prompts = promptsOf(reply);
  EXPECT_NE(std::find(prompts.begin(), prompts.end(),
                      "The registry indicates that the passwords are already encrypted. Cannot proceed."),
            prompts.end());
  // The key stored meanwhile stays as it is; the 99 typed into the wizard does not replace it.
  EXPECT_EQ(string(kAuth, "Encryption Key"), "5");
  EXPECT_FALSE(testsupport::Exists(store().root + "/backup/AUTH_BACKUP.TAB"));
  security.cancel();
}

TEST_F(MachinePages, TheWizardScramblesEveryLoginAndKeepsABackup) {
  const std::string before = clearTable();
  SheetDriver security = machine("Security");
  // Three panels in turn: the key is typed on the first, and the other two are only confirmed.
  Json reply = security.press("Security", "cmdEncrypt",
                              ",\"answers\":[" + form(R"("txtKey":"424242")", "cmdNext") + "," + press("cmdNext") +
                                  "," + press("cmdNext") + "]");
  // Nothing pending means that the three answers were enough and the wizard closed without a
  // message box.
  EXPECT_EQ(reply.member("pending"), nullptr) << zv::writeJson(reply);
  EXPECT_EQ(string(kAuth, "Encryption Key"), "424242");
  const std::string data = *string(kRoot, "Data Directory");
  const std::string backup = zv::path::join(data, "backup/AUTH_BACKUP.TAB");
  // The backup has to equal the table as it was before the run, byte for byte, since it is the
  // only copy with the passwords in clear.
  EXPECT_EQ(testsupport::ReadBytes(backup), before);
  struct stat info {};
  ASSERT_EQ(::stat(backup.c_str(), &info), 0);
  // The mask drops the file type and keeps the permissions. Only the owner may read or write the
  // backup, because it holds every password in clear.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string after = testsupport::ReadBytes(store().config + "/AUTH.TAB");
  // First the file itself: neither password may still stand in it as text.
  EXPECT_EQ(after.find("secret-one"), std::string::npos);
  EXPECT_EQ(after.find("secret-two"), std::string::npos);
  // Then the logins as they are read back: the same passwords come out, so users can still log on
  // after the table was rewritten.
  EXPECT_EQ(loginRecord("ann@company").password, "secret-one");
  EXPECT_EQ(loginRecord("bob@company").password, "secret-two");
  // Rewriting a login stores the whole record, so a field other than the password is checked as
  // well.
  EXPECT_EQ(loginRecord("bob@company").rights, "ADMIN");
  // The panel now says the passwords are scrambled.
  EXPECT_TRUE(visibleOf(reply, "Security", "picDisplay(0)"));
  security.cancel();
}

TEST_F(MachinePages, AFailedRewritePutsTheTableAndTheKeyBack) {
  // A login the provider reads but refuses to store again.
  const std::string before = clearTable("eve@company\t1\tsecret-three\tno/where\tUSER\t\r\n");
  SheetDriver security = machine("Security");
  // The key, the confirmation, the OK of the error box, and Cancel, because the wizard stays open
  // after a failure.
  Json reply = security.press("Security", "cmdEncrypt",
                              ",\"answers\":[" + form(R"("txtKey":"77")", "cmdNext") + "," + press("cmdNext") +
                                  ",\"ok\"," + press("cmdCancel") + "]");
  std::vector<std::string> prompts = promptsOf(reply);
  // Only the start of the message is compared, up to the login that failed, and its place among
  // the prompts is left open.
  EXPECT_NE(std::find_if(prompts.begin(), prompts.end(),
                         [](const std::string& p) { return p.rfind("Error:The login eve@company", 0) == 0; }),
            prompts.end())
      << zv::writeJson(reply);
  // The table must be back to its exact bytes. Some logins scrambled and others clear could not be
  // read with one key.
  EXPECT_EQ(testsupport::ReadBytes(store().config + "/AUTH.TAB"), before);
  // A key that is missing and one that is empty both count as put back. A 77 left here would be
  // applied to passwords that are in clear.
  EXPECT_EQ(string(kAuth, "Encryption Key").value_or(""), "");
  security.cancel();
}

// ---- Cluster -----------------------------------------------------------------------

TEST_F(MachinePages, ClusterModesChangeTheShareRecordAndTheFolders) {
  // The mode is not stored by itself: the page takes this computer for a controller when the
  // share's key exists, so deleting it makes a standalone server to start from.
  zv::reg::deleteKey(Hive::LocalMachine, kShare);
  Json reply;
  SheetDriver cluster = machine("Cluster", &reply);
  EXPECT_EQ(labelOf(reply, "Cluster", "lblClusterMode"), "Standalone Server");
  EXPECT_EQ(valueOf(reply, "Cluster", "optClusterMode"), "This computer is a standalone server");
  // The name of a controller is needed only by a member, so the box is greyed in the other modes.
  EXPECT_FALSE(enabledOf(reply, "Cluster", "txtServerName"));
  const std::string data = *string(kRoot, "Data Directory");

  // Standalone to controller: the record of the shared root.
  cluster.setText("Cluster", "optClusterMode", "This computer is a cluster controller");
  // OK applies the change and closes the sheet. The next look at the page is a new sheet, so its
  // label comes from the registry and not from what was clicked.
  reply = cluster.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"The ZELVANE$ share has been created."});
  EXPECT_EQ(string(kShare, "Path"), data);
  machine("Cluster", &reply).cancel();
  EXPECT_EQ(labelOf(reply, "Cluster", "lblClusterMode"), "Cluster Controller");

  // Controller to standalone, answered OK; a controller again; a record
  // already there is reported as such.
  cluster = machine("Cluster");
  cluster.setText("Cluster", "optClusterMode", "This computer is a standalone server");
  cluster.ok();
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kShare));
  // Written by hand and not through the page, to show that the record alone makes the computer a
  // controller. Confirming the sheet without a change must then say nothing.
  zv::reg::setString(Hive::LocalMachine, kShare, "Path", data);
  cluster = machine("Cluster", &reply);
  EXPECT_EQ(labelOf(reply, "Cluster", "lblClusterMode"), "Cluster Controller");
  EXPECT_EQ(promptsOf(cluster.ok()), std::vector<std::string>{});
  zv::reg::deleteKey(Hive::LocalMachine, kShare);
  cluster = machine("Cluster");
  cluster.setText("Cluster", "optClusterMode", "This computer is a cluster controller");
  // The order counts: the sheet was opened while there was no record, so it offers to create the
  // share, and the record appears only before OK. That is how the step meets a share that already
  // exists.
  zv::reg::setString(Hive::LocalMachine, kShare, "Path", data);
  EXPECT_EQ(promptsOf(cluster.ok()), std::vector<std::string>{"The ZELVANE$ share already exists on this server, and "
                                                              "does not need to be created."});
  // Controller to standalone answered Cancel: the share stays.
  cluster = machine("Cluster");
  cluster.setText("Cluster", "optClusterMode", "This computer is a standalone server");
  reply = cluster.apply(R"(,"answers":["cancel"])");
  // After Cancel the option jumps back to the mode in force, so the page does not show a change
  // that was turned down. The sheet is still open and is cancelled below.
  EXPECT_EQ(valueOf(reply, "Cluster", "optClusterMode"), "This computer is a cluster controller");
  EXPECT_TRUE(zv::reg::keyExists(Hive::LocalMachine, kShare));
  cluster.cancel();

  // Member of CTRL: the folders move into its share, the services run as the
  // user the logon dialog names (its checks first), no test.
  const std::string me = getpwuid(getuid())->pw_name;
  // The name above is that of the account running the tests, so it surely exists for the logon
  // dialog. Its user id must have an entry in the user database, as the result is dereferenced.
  const std::string popArea = std::string(kRoot) + "\\Services\\POP";
  // This and the service name are noted before the test overwrites them, so that the end can put
  // back either the old value or its absence.
  const bool registered = zv::reg::keyExists(Hive::LocalMachine, kPopService);
  const std::optional<std::string> serviceName = string(popArea, "ServiceName");
  // The service starts out under LocalSystem, so finding the user's name there later shows that
  // the page changed it.
  zv::reg::setString(Hive::LocalMachine, kPopService, "DisplayName", "POP3 Service");
  zv::reg::setString(Hive::LocalMachine, kPopService, "ObjectName", "LocalSystem");
  // Must come before the loop below, which collects the services by this value; the POP service is
  // then among those checked at the end.
  zv::reg::setString(Hive::LocalMachine, popArea, "ServiceName", "ZVPOPS");
  // Every service the installation's areas name is registered with the
  // platform for the change (the run command registers them all).
  std::vector<std::string> named, madeHere;
  for (const char* area : {"Agents", "Connectors", "Providers", "Services"}) {
    const std::string areaKey = std::string(kRoot) + "\\" + area;
    for (const std::string& subkey : zv::reg::subkeys(Hive::LocalMachine, areaKey)) {
      const std::optional<std::string> name = string(areaKey + "\\" + subkey, "ServiceName");
      // Not every subkey stands for a service, and one without a name has nothing to register.
      if (!name || name->empty()) continue;
      named.push_back(*name);
      const std::string serviceKey = "SYSTEM\\CurrentControlSet\\Services\\" + *name;
      // A service that is registered already is left alone and not noted for deletion. This also
      // covers two subkeys that name the same service: the second finds the key made for the
      // first.
      if (zv::reg::keyExists(Hive::LocalMachine, serviceKey)) continue;
      zv::reg::setString(Hive::LocalMachine, serviceKey, "ObjectName", "LocalSystem");
      madeHere.push_back(serviceKey);
    }
  }
  cluster = machine("Cluster");
  cluster.setText("Cluster", "optClusterMode", "This computer is a member of a cluster ");
  cluster.setText("Cluster", "txtServerName", "CTRL");
  // The first try differs only in the case of the repeated password and is refused. The second
  // form fills just the passwords, since the user name is still there from before. The last answer
  // declines the test.
  reply = cluster.ok(",\"answers\":[" + form(R"("txtUser":")" + me + R"(","txtPassword":"pw","txtConfirm":"PW")", "cmdOK") +
                     ",\"ok\"," + form(R"("txtPassword":"pw","txtConfirm":"pw")", "cmdOK") + ",\"no\"]");
  std::vector<std::string> prompts = promptsOf(reply);
  // The logon form, its refusal, the form again and the test question.
  ASSERT_EQ(prompts.size(), 4u) << zv::writeJson(reply);
  EXPECT_EQ(prompts[1], "The passwords you have entered do not match");
  // The bare name CTRL becomes the share //CTRL/ZELVANE$, and each folder is placed below it. The
  // data folder is the share's root itself and keeps its final slash.
  EXPECT_EQ(string(kRoot, "Configuration Directory"), "//CTRL/ZELVANE$/Config");
  EXPECT_EQ(string(kRoot, "Data Directory"), "//CTRL/ZELVANE$/");
  EXPECT_EQ(string(std::string(kRoot) + "\\Connectors", "Connector Root Directory"), "//CTRL/ZELVANE$/Queues");
  EXPECT_EQ(string(kRoot, "Mail Root"), "//CTRL/ZELVANE$/postoffices");
  EXPECT_EQ(string(kPopService, "ObjectName"), me);
  // The POP service alone would not show that the change reaches all areas, so every service
  // collected above must run as the new user.
  for (const std::string& name : named)
    EXPECT_EQ(string("SYSTEM\\CurrentControlSet\\Services\\" + name, "ObjectName"), me) << name;
  // The controller's share went with the change.
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kShare));
  cluster = machine("Cluster", &reply);
  EXPECT_EQ(labelOf(reply, "Cluster", "lblClusterMode"), "Member Server");
  // The page shows the name with the slashes it was given when the folders were moved, not as it
  // was typed.
  EXPECT_EQ(valueOf(reply, "Cluster", "txtServerName"), "//CTRL");
  EXPECT_TRUE(enabledOf(reply, "Cluster", "cmdTest"));
  // The access test refuses a user that cannot be logged on.
  zv::reg::setString(Hive::LocalMachine, kPopService, "ObjectName", "nobody-here");
  // The account was replaced while the sheet was open, and the question below already names the
  // new one, so the button reads it when it is pressed. The first answer is the text typed as the
  // password.
  reply = cluster.press("Cluster", "cmdTest", R"(,"answers":[{"text":"pw"},"ok"])");
  EXPECT_EQ(messages(reply), (std::vector<std::string>{
                                 "Please enter the password for the nobody-here user so that a test can be done",
                                 "Unknown user or bad password for nobody-here. Error 1326"}));
  cluster.cancel();

  // Member to standalone: the folders come back below the chosen root.
  const std::string local = testsupport::FreshFolder(store().root + "/local-root");
  cluster = machine("Cluster");
  cluster.setText("Cluster", "optClusterMode", "This computer is a standalone server");
  // The first answer confirms leaving the cluster, and the second gives the root for the local
  // folders in a form of its own.
  reply = cluster.ok(",\"answers\":[\"ok\"," + form(R"("txtPath":")" + local + "\"", "cmdOK") + "]");
  // As with the share, the root is stored with a final slash and the folders below it without one.
  EXPECT_EQ(string(kRoot, "Data Directory"), local + "/");
  EXPECT_EQ(string(kRoot, "Quarantine Directory"), local + "/Quarantine");
  machine("Cluster", &reply).cancel();
  EXPECT_EQ(labelOf(reply, "Cluster", "lblClusterMode"), "Standalone Server");
  // Only the registrations made here are deleted. The service name goes back to what it was, or is
  // removed if there was none.
  for (const std::string& key : madeHere) zv::reg::deleteKey(Hive::LocalMachine, key);
  if (!registered) zv::reg::deleteKey(Hive::LocalMachine, kPopService);
  if (serviceName) zv::reg::setString(Hive::LocalMachine, popArea, "ServiceName", *serviceName);
  else zv::reg::deleteValue(Hive::LocalMachine, popArea, "ServiceName");
}

// ---- Remote login ----------------------------------------------------------------------

class RemoteLogin : public ::testing::Test {
 protected:
  // Created at the first call and kept until the program ends, so the tests of this fixture share
  // one running management service and its port.
  static automationtest::RemoteAdministration& peer() {
    static automationtest::RemoteAdministration admin(testsupport::FreshFolder(home() + "/login-peer"), "loginpeer");
    return admin;
  }
  void SetUp() override {
    freshStore();
    // Without a port the service did not start, and each attempt to log in would fail for the
    // wrong reason.
    ASSERT_GT(peer().port(), 0);
    // The root offers the connection while remote administration is on.
    zv::reg::setDword(Hive::LocalMachine, kAdministration, "Remote Administration Enabled", 1);
  }
  void TearDown() override {
    zv::reg::deleteValue(Hive::LocalMachine, kAdministration, "Remote Administration Enabled");
  }
  // The menu item belongs to the root of the tree, which the empty path names. The answers are the
  // inside of a JSON array, used in the order of the prompts.
  Json login(const std::string& answers) {
    console_(R"({"do":"select","path":)" + path({}) + "}");
    return console_(R"({"do":"click","item":"mnuConnecttoCluster","path":)" + path({}) + R"(,"answers":[)" + answers +
                    "]}");
  }
  // One filled login form. The user is always admin, so the attempts of a test differ only in
  // host, password and port, which goes in as text like the other fields.
  std::string attempt(const std::string& server, const std::string& password, int port) {
    return form(R"("lstIPAddress":")" + server + R"(","txtUsername":"admin","txtPassword":")" + password +
                    R"(","txtPort":")" + std::to_string(port) + "\"",
                "cmdOK");
  }
  Console console_;
};

// A peer on loopback that answers every connection with a line of another
// protocol.
class StrangePeer {
 public:
  // The port in the address stays 0, so the system picks a free one and getsockname reads it back.
  // If a step fails the constructor returns with port_ still 0 and no thread, and the test checks
  // for that.
  StrangePeer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    // Started only once the socket is listening. The thread uses this object through its pointer,
    // so the object has to stay in place until the destructor has joined it.
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = accept(listener_, nullptr, nullptr);
        // This is the way out of the loop: accept fails once the destructor has shut the listener
        // down.
        if (fd < 0) return;
        // The size of the array counts the closing zero, so one byte fewer is sent. The result of
        // the write is dropped on purpose, as the client may have gone already.
        const char line[] = "220 not the administration service\r\n";
        (void)!write(fd, line, sizeof line - 1);
        // Ends the connection in both directions, so the client gets the end of the stream after
        // this one line and does not wait for more.
        shutdown(fd, SHUT_RDWR);
        close(fd);
      }
    });
  }
  ~StrangePeer() {
    // The order matters: the shutdown wakes the thread that waits in accept, which closing the
    // descriptor alone need not do, and only then can the join return. After a failed start there
    // is no thread to join.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(RemoteLogin, EachAnswerOfTheHostAndTheEntryRecorded) {
  // Only "(local)" at first, without a port; Login refuses it and closes.
  zv::console::BoundObject hosts("ZVAORA.Hosts", "", false);
  // The list of hosts outlasts a test, so an entry from an earlier run is removed first. The
  // result is not checked, because there may be none.
  hosts.setText("HostName", "127.0.0.1");
  hosts.call("RemoveHost");
  Json reply = login(press("cmdOK") + ",\"ok\"");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json& shown = at(reply, "prompts.0");
  EXPECT_EQ(text(&at(shown, "form.title")), "Zelvane Authentication");
  EXPECT_EQ(valueOf(shown, "", "lstIPAddress"), "(local)");
  // The entry "(local)" needs no port, so the box for it is hidden while that entry is chosen.
  EXPECT_FALSE(visibleOf(shown, "", "txtPort"));
  EXPECT_EQ(promptsOf(reply).at(1), "This utility can only authenticate against remote hosts.");
  EXPECT_EQ(reply.member("pending"), nullptr);

  // Nothing listens, another protocol answers, a wrong password, then the
  // right one.
  const int closed = testsupport::FreePort();
  // The port above was free a moment ago and nothing is started on it, so connecting there fails.
  // This peer stands for the other case, a port where something answers but not the expected
  // service.
  StrangePeer strange;
  ASSERT_GT(strange.port(), 0);
  // Each failure brings a message box and then the form again, so forms and "ok" alternate. The
  // last attempt has no "ok" after it because a successful login closes without a message.
  reply = login(attempt("127.0.0.1", "automation", closed) + ",\"ok\"," +
                attempt("127.0.0.1", "automation", strange.port()) + ",\"ok\"," +
                attempt("127.0.0.1", "wrong", peer().port()) + ",\"ok\"," +
                attempt("127.0.0.1", "automation", peer().port()));
  std::vector<std::string> prompts = messages(reply);
  // Four attempts and three messages: with the forms left out, the index of a message is that of
  // the attempt it belongs to.
  ASSERT_EQ(prompts.size(), 3u) << zv::writeJson(reply);
  EXPECT_EQ(prompts[0], "Communications Failure");
  EXPECT_EQ(prompts[1], "Remote Host does not appear to be running Zelvane Remote Administration Service");
  EXPECT_EQ(prompts[2], "Remote Administration Service was contacted but account used was invalid. Check the "
                        "password for the account and ensure that the user has SYSADMIN rights.");
  EXPECT_EQ(reply.member("pending"), nullptr);
  // CurrentHost names the host and the tree was built again for it.
  Json machineNode = console_(R"({"do":"node","path":)" + machinePath({}) + "}");
  EXPECT_EQ(text(&at(machineNode, "data.SERVER_NAME")), "127.0.0.1");
  // The tree the login built is the one shown: nothing added twice.
  EXPECT_EQ(machineNode.member("faults"), nullptr) << zv::writeJson(machineNode);
  // The entry is listed the next time, its password never shown.
  reply = login(press("cmdClose"));
  // Place 0 is "(local)", so the recorded host is the second entry. The dialog was opened only to
  // look at the list and is closed without logging in.
  EXPECT_EQ(itemsOf(at(reply, "prompts.0"), "", "lstIPAddress").at(1), "127.0.0.1");
  // Takes the recorded host out again, so that the login leaves no entry behind for other tests.
  hosts.setText("HostName", "127.0.0.1");
  hosts.call("RemoveHost");
}

}  // namespace
}  // namespace treetest
