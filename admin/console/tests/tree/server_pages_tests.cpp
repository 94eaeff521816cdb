// The server-wide pages and dialogs: the policies, SSL and bindings tabs of
// a server, the remote administration agent, the clean-up and quota agent
// dialogs and the machine's folders: what each shows of nothing stored,
// what it refuses, and what it writes to the registry and the options.
#include <gtest/gtest.h>

#include <optional>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "platform/registry.h"
#include "testsupport/certificate.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// Root of every key constant below. It is a character array fixed at compile time, so it is ready
// before the std::string constants that are built from it at start-up.
constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
const std::string kAuth = std::string(kRoot) + "\\Providers\\Authentication";
const std::string kBindings = std::string(kRoot) + "\\Bindings";
const std::string kRemoteAdmin = std::string(kRoot) + "\\Agents\\Remote Admin";
const std::string kAdministration = std::string(kRoot) + "\\Services\\Administration";
const std::string kClean = std::string(kRoot) + "\\Agents\\Mailbox Clean";
const std::string kQuota = std::string(kRoot) + "\\Agents\\Quota Management";
const std::string kSecurity = std::string(kRoot) + "\\Security";

// Reads a number from the machine hive. An empty optional means the value is missing, which the
// tests keep apart from a stored 0: a refused apply must leave std::nullopt, while a switch turned
// off must leave 0.
std::optional<uint32_t> dword(const std::string& key, const char* name) {
  return zv::reg::getDword(Hive::LocalMachine, key, name);
}
// The text counterpart of dword(). Some tests dereference the result at once, so those calls need
// the value to be there already.
std::optional<std::string> string(const std::string& key, const char* name) {
  return zv::reg::getString(Hive::LocalMachine, key, name);
}
// Deletes single values and leaves the key with its other values in place. The results are not
// looked at, so a name that is not stored needs no test beforehand.
void clear(const std::string& key, std::initializer_list<const char*> names) {
  for (const char* name : names) zv::reg::deleteValue(Hive::LocalMachine, key, name);
}

// Reads an option through the same bound object the options are stored with. Scope, Query and
// ValueName select it and must be set before the call; a GetOption that returns 0 becomes
// std::nullopt, otherwise the text is taken from Value.
std::optional<std::string> globalOption(const std::string& name) {
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", 0);
  option.setText("Query", "GLOBAL");
  option.setText("ValueName", name);
  option.setText("Value", "");
  if (option.call("GetOption") == 0) return std::nullopt;
  return option.text("Value");
}
// Prepares an option before a dialog opens. The result of SetOption is not checked, so a store
// that failed would only show in the expectations that follow.
void storeGlobalOption(const std::string& name, const std::string& value) {
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", 0);
  option.setText("Query", "GLOBAL");
  option.setText("ValueName", name);
  option.setText("Value", value);
  option.call("SetOption");
}

// Each test gets its own fixture and so its own console, while the registry outlives them. The
// helpers drive pages through sheets and agents through a double click, and the tests then compare
// the registry with what the page reported.
class ServerPages : public ::testing::Test {
 protected:
  void SetUp() override { freshStore(); }
  // The later tests of the installation log in and list agents: nothing
  // stored here stays.
  void TearDown() override {
    // Removed value by value, because the key also holds settings that are not this fixture's,
    // such as the encryption key of the logins. A test that writes another value here has to add
    // its name.
    clear(kAuth, {"Auth Lockout Mode", "Auth Lockout Value", "Auth Policy Status", "Default Account",
                  "Default Account Enabled"});
    clear(kSecurity, {"Default SSL Certificate", "Certificate Store Directory"});
    clear(kAdministration, {"Maximum Recv Threads", "Debug Enabled", "Debug Log File Directory"});
    // These four keys hold only what the tests here stored, so they go whole, with the key kept
    // for each address below the bindings.
    for (const std::string* key : {&kBindings, &kRemoteAdmin, &kClean, &kQuota}) zv::reg::deleteKey(Hive::LocalMachine, *key);
  }
  // Selects the node, opens its properties and puts a driver round the sheet id that comes back.
  // The node is JSON text already and is inserted as it is. The optional reply receives the answer
  // to showing the page, not the one to opening the sheet, so it describes the controls before any
  // edit.
  SheetDriver sheet(const std::string& node, const std::string& page, Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + node + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + node + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver driver(console_, text(&at(opened, "sheet.id")));
    Json shown = driver.show(page);
    if (reply) *reply = shown;
    return driver;
  }
  SheetDriver server(const std::string& page, Json* reply = nullptr) {
    return sheet(path({"Servers", "localhost"}), page, reply);
  }
  // The agent settings hang on the Management node below the server's services, not on the server
  // itself, hence the longer path.
  SheetDriver management(Json* reply = nullptr) {
    return sheet(path({"Servers", "localhost", "Services", "Management"}), "Agents", reply);
  }
  SheetDriver machine(const std::string& page, Json* reply = nullptr) { return sheet(machinePath({}), page, reply); }
  // A double click on an agent of the server's list, its dialog answered.
  Json agent(const std::string& row, const std::string& answers) {
    // The answers are the inside of a JSON array without its brackets, used in the order in which
    // prompts appear. A form that is accepted and then brings a message box needs two:
    // {"press":"cmdOK"},"ok". The row name is plain text and is quoted here.
    const std::string agents = path({"Servers", "localhost", "Services", "Management"});
    console_(R"({"do":"select","path":)" + agents + "}");
    return console_(R"({"do":"activate","path":)" + agents + R"(,"rows":[)" + quoted(row) + R"(],"answers":[)" +
                    answers + "]}");
  }
  // Builds one answer to a form: form(R"("txtDays":"14")") gives
  // {"set":{"txtDays":"14"},"press":"cmdOK"}. The fields are filled before the button is pressed,
  // and empty sets only press it.
  static std::string form(const std::string& sets, const std::string& button = "cmdOK") {
    return R"({"set":{)" + sets + R"(},"press":")" + button + "\"}";
  }
  Console console_;
};

// ---- Policies and NTLM ------------------------------------------------------------

TEST_F(ServerPages, PoliciesShowTheStoredLockout) {
  // An empty mode or value means nothing is stored under that name. The expected states are texts
  // because that is how the controls report them, a tick box as "0" or "1".
  struct Case {
    std::optional<uint32_t> mode, value;
    const char* checked;
    const char* attempts;
  };
  // Nothing stored gives an empty box and 3 attempts, mode 1 ticks the box, and mode 2 leaves it
  // empty though its 5 attempts are still shown. The order matters: the last case leaves mode 2
  // and value 5 for the steps after the loop.
  for (const Case& c : {Case{std::nullopt, std::nullopt, "0", "3"}, Case{1, 7, "1", "7"}, Case{2, 5, "0", "5"}}) {
    // The policy status is cleared as well, since each pass stores 1 there; without this the
    // second pass would find the 1 of the first and prove nothing.
    clear(kAuth, {"Auth Lockout Mode", "Auth Lockout Value", "Auth Policy Status"});
    if (c.mode) zv::reg::setDword(Hive::LocalMachine, kAuth, "Auth Lockout Mode", *c.mode);
    if (c.value) zv::reg::setDword(Hive::LocalMachine, kAuth, "Auth Lockout Value", *c.value);
    Json reply;
    SheetDriver policies = server("Policies", &reply);
    EXPECT_EQ(valueOf(reply, "Policies", "chkLockout"), c.checked) << c.attempts;
    EXPECT_EQ(valueOf(reply, "Policies", "txtAttempts"), c.attempts);
    // The count can be edited only while the lockout box is ticked, so mode 2 shows a 5 that is
    // greyed.
    EXPECT_EQ(enabledOf(reply, "Policies", "txtAttempts"), std::string(c.checked) == "1");
    // Filling the controls from the registry must not count as an edit, or opening a page would
    // already mark it as changed.
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
    // Applying without a click keeps a mode the box cannot show.
    policies.set("Policies", "chkPasswordPolicy", "\"1\"");
    policies.ok();
    // Nothing stored becomes 0, 1 stays 1 and 2 stays 2. The mode 2 is the one at risk, because an
    // empty box written back plainly would turn it into 0.
    EXPECT_EQ(dword(kAuth, "Auth Lockout Mode"), c.mode ? std::optional<uint32_t>(*c.mode) : std::optional<uint32_t>(0));
    EXPECT_EQ(dword(kAuth, "Auth Policy Status"), 1u);
  }
  // Turning the box on and off again stores 0.
  SheetDriver policies = server("Policies");
  // The sheet opens on the mode 2 of the last case. The box ends as it began, empty, so only the
  // clicks tell this apart from the apply above that kept the 2.
  policies.set("Policies", "chkLockout", "\"1\"");
  policies.set("Policies", "chkLockout", "\"0\"");
  policies.ok();
  EXPECT_EQ(dword(kAuth, "Auth Lockout Mode"), 0u);
  // The 5 comes from the last case of the loop: switching the lockout off keeps the number of
  // attempts.
  EXPECT_EQ(dword(kAuth, "Auth Lockout Value"), 5u);
}

TEST_F(ServerPages, PoliciesRefuseACountThatIsNoneOrZero) {
  // Both values have to be missing at the start, since the expectations below take std::nullopt as
  // the sign that a refused apply wrote nothing.
  clear(kAuth, {"Auth Lockout Mode", "Auth Lockout Value"});
  struct Case {
    const char* attempts;
    const char* message;
  };
  // An empty box and a zero are told apart, each with its own message, so the check for a number
  // comes before the check of its size.
  for (const Case& c : {Case{"", "You must enter a valid number for the amount of password attempts."},
                        Case{"0", "You must enter a number greater than zero for the amount of password attempts."}}) {
    SheetDriver policies = server("Policies");
    // The box has to be ticked first: the count is greyed without it.
    policies.set("Policies", "chkLockout", "\"1\"");
    policies.setText("Policies", "txtAttempts", c.attempts);
    Json reply = policies.apply();
    EXPECT_EQ(promptsOf(reply), std::vector<std::string>{c.message});
    // A refused apply leaves the page marked as changed, so the user can correct the number and
    // apply again.
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{"Policies"});
    // Neither half may be stored. A mode written ahead of the check would switch the lockout on
    // without a count.
    EXPECT_EQ(dword(kAuth, "Auth Lockout Mode"), std::nullopt);
    EXPECT_EQ(dword(kAuth, "Auth Lockout Value"), std::nullopt);
    policies.cancel();
  }
  SheetDriver policies = server("Policies");
  policies.set("Policies", "chkLockout", "\"1\"");
  policies.setText("Policies", "txtAttempts", "12");
  EXPECT_EQ(promptsOf(policies.ok()), std::vector<std::string>{});
  EXPECT_EQ(dword(kAuth, "Auth Lockout Mode"), 1u);
  EXPECT_EQ(dword(kAuth, "Auth Lockout Value"), 12u);
}

// ---- SSL ----------------------------------------------------------------------------

TEST_F(ServerPages, SslListsTheMachineStoreAndStoresTheChoice) {
  // The store is pointed at a folder of its own, so the list holds exactly the two certificates
  // made here and can be compared as a whole.
  const std::string certificates = testsupport::FreshFolder(store().root + "/certs");
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSecurity, "Certificate Store Directory", certificates));
  ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(certificates + "/b.pem", certificates + "/b.key", "mail.example.org"));
  ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(certificates + "/a.pem", certificates + "/a.key", "Alpha"));
  struct Case {
    std::optional<std::string> stored;
    const char* selected;
  };
  // With nothing stored the entry "(None)" is selected. A name that differs only in case still
  // finds its certificate and is shown in the certificate's own spelling, and a name that is no
  // longer in the store falls back to "(None)".
  for (const Case& c : {Case{std::nullopt, "(None)"}, Case{"MAIL.example.org", "mail.example.org"},
                        Case{"removed.example.org", "(None)"}}) {
    clear(kSecurity, {"Default SSL Certificate"});
    if (c.stored) zv::reg::setString(Hive::LocalMachine, kSecurity, "Default SSL Certificate", *c.stored);
    Json reply;
    SheetDriver ssl = server("SSL", &reply);
    // The entries are the names given to the certificates, not their file names, and "(None)"
    // stands ahead of them.
    EXPECT_EQ(itemsOf(reply, "SSL", "lstCertificates"),
              (std::vector<std::string>{"(None)", "Alpha", "mail.example.org"}));
    EXPECT_EQ(valueOf(reply, "SSL", "lstCertificates"), c.selected);
    // Even the fallback for a removed certificate is no edit, so looking at the page does not
    // offer to replace the stored name.
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
    ssl.cancel();
  }
  SheetDriver ssl = server("SSL");
  ssl.setText("SSL", "lstCertificates", "Alpha");
  ssl.ok();
  EXPECT_EQ(string(kSecurity, "Default SSL Certificate"), "Alpha");
  ssl = server("SSL");
  ssl.setText("SSL", "lstCertificates", "(None)");
  ssl.ok();
  // Choosing no certificate stores the text of the entry itself; the value is not deleted or
  // emptied.
  EXPECT_EQ(string(kSecurity, "Default SSL Certificate"), "(None)");
}

// ---- Server general and bindings -------------------------------------------------

TEST_F(ServerPages, BindingsShowDefaultsAndTheDialogStoresAnAddress) {
  // The defaults below only show while no binding and no default account is stored, so both are
  // removed before the sheet opens.
  zv::reg::deleteKey(Hive::LocalMachine, kBindings);
  clear(kAuth, {"Default Account", "Default Account Enabled"});
  // The postoffices are made in reverse so that the expected list, alpha before zeta, shows that
  // the page sorts them.
  Builder().postoffice("zeta").postoffice("alpha");
  Json reply;
  SheetDriver general = server("General", &reply);
  EXPECT_EQ(itemsOf(reply, "General", "cboAccount"), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(valueOf(reply, "General", "chkEnable"), "0");
  EXPECT_FALSE(enabledOf(reply, "General", "cboAccount"));
  EXPECT_EQ(valueOf(reply, "General", "chkPObindings"), "1");
  const Json* list = findControl(reply, "General", "lstAddresses");
  ASSERT_NE(list, nullptr);
  // This refers into reply, as list does. Both are out of date once reply is assigned again, which
  // is why the list is looked up anew after the dialog.
  const auto& rows = list->member("rows")->items;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(text(&at(rows[0], "key")), "127.0.0.1");
  // The machine running the test may have further addresses, so the loop takes whatever rows there
  // are. Only the loopback address is expected at a fixed place, the first.
  for (const auto& row : rows) {
    EXPECT_EQ(text(&at(row, "cells.1")), "(default)");
    EXPECT_EQ(text(&at(row, "cells.2")), "");
  }

  // The dialog shows the address and writes its three values at its OK.
  zv::reg::setString(Hive::LocalMachine, kBindings + "\\127.0.0.1", "Account", "alpha");
  // The account was stored after the sheet had opened, so seeing it in the dialog shows that the
  // dialog reads the registry itself when it opens.
  reply = general.press("General", "cmdProperties",
                        ",\"answers\":[" + form(R"("ckkAccountBinding":"1","txtDomainName":"mx.example.org")") + ",\"ok\"]");
  const Json& dialog = at(reply, "prompts.0");
  EXPECT_EQ(text(&at(dialog, "form.title")), "Domain and Account Bindings (127.0.0.1)");
  EXPECT_EQ(valueOf(dialog, "", "txtAccountName"), "alpha");
  // The prompt holds the form as it first appeared, before the answer was filled in. The name is
  // stored but no status is, so the binding counts as off and its box is greyed.
  EXPECT_FALSE(enabledOf(dialog, "", "txtAccountName"));
  // The dialog writes at its own OK: the sheet around it has not been applied yet at this point.
  EXPECT_EQ(dword(kBindings + "\\127.0.0.1", "Account Status"), 1u);
  EXPECT_EQ(string(kBindings + "\\127.0.0.1", "Host Name"), "mx.example.org");
  list = findControl(reply, "General", "lstAddresses");
  EXPECT_EQ(text(&at(list->member("rows")->items[0], "cells.1")), "alpha");
  EXPECT_EQ(text(&at(list->member("rows")->items[0], "cells.2")), "mx.example.org");

  // The restart notice comes once, at the next applies; the default
  // postoffice is stored as typed.
  general.set("General", "chkEnable", "\"1\"");
  // The name belongs to neither of the two postoffices, so storing it shows that the box takes
  // free text and does not check it against its list.
  general.setText("General", "cboAccount", "nowhere");
  reply = general.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"The changes you have made require a restart of the Zelvane "
                                                       "services before they become active."});
  EXPECT_EQ(string(kAuth, "Default Account"), "nowhere");
  EXPECT_EQ(dword(kAuth, "Default Account Enabled"), 1u);
  // No mode was stored before. The box was ticked by default, and the apply writes that default
  // out as 1.
  EXPECT_EQ(dword(kBindings, "Account Binding Mode"), 1u);
  general.set("General", "chkPObindings", "\"0\"");
  EXPECT_EQ(promptsOf(general.ok()), std::vector<std::string>{});
  EXPECT_EQ(dword(kBindings, "Account Binding Mode"), 0u);

  // Cleared in the dialog: status 0, the names kept, the row "(default)".
  zv::reg::setDword(Hive::LocalMachine, kBindings, "Account Binding Mode", 1);
  // The step before stored mode 0, which is put back to 1 so that this sheet opens with the
  // bindings on. A new sheet is needed to pick that up.
  general = server("General");
  reply = general.press("General", "cmdProperties", ",\"answers\":[" + form(R"("ckkAccountBinding":"0")") + "]");
  EXPECT_EQ(dword(kBindings + "\\127.0.0.1", "Account Status"), 0u);
  // Only the status goes to 0. The account name stays, so the binding can be switched on again
  // without typing it.
  EXPECT_EQ(string(kBindings + "\\127.0.0.1", "Account"), "alpha");
  EXPECT_EQ(text(&at(findControl(reply, "General", "lstAddresses")->member("rows")->items[0], "cells.1")),
            "(default)");
  // A cancelled dialog writes nothing and asks for no restart.
  zv::reg::deleteKey(Hive::LocalMachine, kBindings);
  // The whole key was removed first, so the key of the address can exist at the end only if the
  // cancelled dialog had written it.
  general = server("General");
  general.press("General", "cmdProperties", ",\"answers\":[" + form("", "cmdCancel") + "]");
  // This is a real change, since 1 was stored for it further up, so the OK below does apply
  // something and still brings no notice.
  general.set("General", "chkEnable", "\"0\"");
  EXPECT_EQ(promptsOf(general.ok()), std::vector<std::string>{});
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kBindings + "\\127.0.0.1"));
}

// ---- Remote administration agent --------------------------------------------------

TEST_F(ServerPages, AgentPageDefaultsBindingsAndChecks) {
  zv::reg::deleteKey(Hive::LocalMachine, kRemoteAdmin);
  clear(kAdministration, {"Maximum Recv Threads", "Debug Enabled", "Debug Log File Directory"});
  Json reply;
  SheetDriver agents = management(&reply);
  EXPECT_EQ(valueOf(reply, "Agents", "chkEnabled"), "0");
  // With nothing stored the page offers 16 threads and port 8081, and the port stays greyed while
  // the agent is off.
  EXPECT_EQ(valueOf(reply, "Agents", "txtMaxReceiveThreads"), "16");
  EXPECT_EQ(valueOf(reply, "Agents", "txtPort"), "8081");
  EXPECT_FALSE(enabledOf(reply, "Agents", "txtPort"));
  EXPECT_EQ(valueOf(reply, "Agents", "chkDebugLog"), "0");
  EXPECT_FALSE(enabledOf(reply, "Agents", "cmdBrowseDebug"));
  // The option group reports the caption of the chosen button, and the address list the ticked
  // entries as the text of a JSON array, so "[]" is a list with nothing ticked.
  EXPECT_EQ(valueOf(reply, "Agents", "optBinding"), "Only bind to these selected IP addresses");
  EXPECT_EQ(valueOf(reply, "Agents", "lstIPs"), "[]");
  EXPECT_EQ(itemsOf(reply, "Agents", "lstIPs").at(0), "127.0.0.1");

  // Switching the agent on alone asks for no restart; "0" threads are refused
  // with nothing written.
  agents.set("Agents", "chkEnabled", "\"1\"");
  agents.setText("Agents", "txtMaxReceiveThreads", "0");
  reply = agents.apply();
  EXPECT_EQ(promptsOf(reply),
            std::vector<std::string>{"You need to enter a valid number of threads for remote administration"});
  // The agent was ticked in the same edit, yet its switch is not stored either: the thread count
  // is checked ahead of the first write.
  EXPECT_EQ(dword(kRemoteAdmin, "Enabled"), std::nullopt);
  agents.setText("Agents", "txtMaxReceiveThreads", "4");
  agents.setText("Agents", "txtPort", "");
  reply = agents.apply();
  ASSERT_EQ(promptsOf(reply).size(), 1u);
  // A result of 0 from rfind with position 0 means that the message starts with this text. The
  // rest of the message is left open.
  EXPECT_EQ(promptsOf(reply)[0].rfind("Error saving configuration:", 0), 0u);
  EXPECT_EQ(dword(kRemoteAdmin, "Enabled"), std::nullopt);
  // The 4 threads were valid by now and still are not stored, so the port too is checked before
  // anything is written, not value by value.
  EXPECT_EQ(dword(kAdministration, "Maximum Recv Threads"), std::nullopt);
  agents.setText("Agents", "txtPort", "9090");
  agents.set("Agents", "lstIPs", R"(["127.0.0.1"])");
  reply = agents.apply();
  // The edits made before the two refusals were still waiting in the sheet, so this one apply
  // writes them all together.
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"The changes you have made require a restart of the "
                                                       "management service before they become active."});
  EXPECT_EQ(dword(kRemoteAdmin, "Enabled"), 1u);
  EXPECT_EQ(dword(kRemoteAdmin, "Listen Port"), 9090u);
  EXPECT_EQ(dword(kAdministration, "Maximum Recv Threads"), 4u);
  EXPECT_EQ(dword(kAdministration, "Debug Enabled"), 0u);
  EXPECT_EQ(string(kRemoteAdmin, "Inbound Server Bindings"), "127.0.0.1");
  // Once per page.
  agents.setText("Agents", "txtPort", "9091");
  EXPECT_EQ(promptsOf(agents.ok()), std::vector<std::string>{});

  // "(All)" ticks every address and greys the list; an unknown address is
  // dropped at the next store.
  zv::reg::setString(Hive::LocalMachine, kRemoteAdmin, "Inbound Server Bindings", "(All)");
  // The value was changed behind the console, so a new sheet is opened to read it. The same is
  // done for the list of addresses below.
  agents = management(&reply);
  EXPECT_EQ(valueOf(reply, "Agents", "optBinding"), "Always bind the service to all available IP addresses");
  EXPECT_FALSE(enabledOf(reply, "Agents", "lstIPs"));
  zv::reg::setString(Hive::LocalMachine, kRemoteAdmin, "Inbound Server Bindings", "203.0.113.9;127.0.0.1");
  agents = management(&reply);
  // The stored addresses are separated by semicolons. The first is not one of this machine's, so
  // it has no row to tick and only the loopback address is left.
  EXPECT_EQ(valueOf(reply, "Agents", "lstIPs"), R"(["127.0.0.1"])");
  agents.set("Agents", "chkDebugLog", "\"1\"");
  agents.setText("Agents", "txtDebugLogPath", "/var/log/admin");
  agents.ok();
  // Only the debug log was edited. The addresses are written again from the ticked rows, and that
  // is how the unknown one drops out.
  EXPECT_EQ(string(kRemoteAdmin, "Inbound Server Bindings"), "127.0.0.1");
  EXPECT_EQ(dword(kAdministration, "Debug Enabled"), 1u);
  EXPECT_EQ(string(kAdministration, "Debug Log File Directory"), "/var/log/admin");
  // With the agent off the threads box is stored as it stands.
  agents = management();
  // The same 0 was refused further up while the agent was on. The check is made at OK with the
  // agent off, so it does not matter that the threads are typed first.
  agents.setText("Agents", "txtMaxReceiveThreads", "0");
  agents.set("Agents", "chkEnabled", "\"0\"");
  agents.ok();
  EXPECT_EQ(dword(kRemoteAdmin, "Enabled"), 0u);
  EXPECT_EQ(dword(kAdministration, "Maximum Recv Threads"), 0u);
}

// ---- Clean-up and quota dialogs ------------------------------------------------------

TEST_F(ServerPages, CleanUpDialogShowsMinutesAndChecksBeforeItWrites) {
  zv::reg::deleteKey(Hive::LocalMachine, kClean);
  storeGlobalOption("Agent-Purge-Quarantine-Enabled", "1");
  storeGlobalOption("Agent-Purge-Quarantine-Value", "ten");
  storeGlobalOption("Agent-Purge-Quarantine-DeleteUnread", "1");
  // Cancelling at once leaves one prompt, the dialog as it was filled from the registry and the
  // options.
  Json reply = agent("Mailbox Cleanup Agent", R"({"press":"cmdCancel"})");
  const Json& shown = at(reply, "prompts.0");
  EXPECT_EQ(text(&at(shown, "form.name")), "frmServerMailboxCleanUp");
  EXPECT_EQ(valueOf(shown, "", "chkEnableMailboxCleanUp"), "0");
  EXPECT_EQ(valueOf(shown, "", "txtInterval"), "0");
  const auto& rows = findControl(shown, "", "lvActions")->member("rows")->items;
  // Stops the test unless both folders are listed, since the rows are then taken by their index.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text(&at(rows[0], "cells.0")), "Bad Mail Folder");
  EXPECT_EQ(text(&at(rows[0], "cells.1")), "Disabled");
  EXPECT_EQ(text(&at(rows[1], "cells.0")), "Quarantine Folder");
  EXPECT_EQ(text(&at(rows[1], "cells.1")), "Enabled");
  // The stored "ten" is not a number and is shown as 0.
  EXPECT_EQ(text(&at(rows[1], "cells.2")), "0");
  EXPECT_EQ(text(&at(rows[1], "cells.3")), "Yes");

  // On with 0 minutes: refused and nothing stored, also not the switch.
  reply = agent("Mailbox Cleanup Agent", form(R"("chkEnableMailboxCleanUp":"1","txtInterval":"0")") +
                                             R"(,"ok",{"press":"cmdCancel"})");
  // Index 0 is the dialog itself, so the refusal comes second. The dialog stays open after it,
  // which is why a third answer is needed to cancel it.
  EXPECT_EQ(promptsOf(reply)[1], "You must enter a value greater than 0 for the purging interval.");
  EXPECT_EQ(dword(kClean, "Enabled"), std::nullopt);
  EXPECT_EQ(dword(kClean, "Purge Poll Interval"), std::nullopt);
  // 30 minutes: the performance warning, 1800 seconds, then the restart notice.
  reply = agent("Mailbox Cleanup Agent",
                form(R"("chkEnableMailboxCleanUp":"1","txtInterval":"30")") + R"(,"ok","ok")");
  // Forms appear among the prompts with an empty text, hence the leading "". The interval is typed
  // in minutes and stored in seconds: 30 times 60 is 1800.
  EXPECT_EQ(promptsOf(reply), (std::vector<std::string>{
                                  "",
                                  "Polling for purging this often may adversely affect server performance.",
                                  "These changes require a restart of the Zelvane Management service before they "
                                  "become active."}));
  EXPECT_EQ(dword(kClean, "Enabled"), 1u);
  EXPECT_EQ(dword(kClean, "Purge Poll Interval"), 1800u);
  // Seconds shown as the nearest minute, a half to the even one; OK without
  // a change gives no notice.
  for (const auto& [seconds, minutes] : std::vector<std::pair<uint32_t, const char*>>{{90, "2"}, {150, "2"}, {210, "4"}}) {
    // 90 seconds are 1.5 minutes and show as 2, 150 are 2.5 and also show as 2, and 210 are 3.5
    // and show as 4.
    zv::reg::setDword(Hive::LocalMachine, kClean, "Purge Poll Interval", seconds);
    reply = agent("Mailbox Cleanup Agent", R"({"press":"cmdOK"},"ok")");
    EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtInterval"), minutes) << seconds;
  }
  // This is the reply of the last pass. The agent is still on from the step before, so the short
  // interval brings the warning again, but nothing was edited and no restart notice follows.
  EXPECT_EQ(promptsOf(reply), (std::vector<std::string>{"",
                                                        "Polling for purging this often may adversely affect server "
                                                        "performance."}));
  // OK stores the rounded minutes that were shown, so the 210 seconds became 4 times 60 even
  // without an edit.
  EXPECT_EQ(dword(kClean, "Purge Poll Interval"), 240u);
}

TEST_F(ServerPages, CleanUpDialogEditsASystemFolderAndReadsItAgain) {
  zv::reg::deleteKey(Hive::LocalMachine, kClean);
  // A typed interval is replaced by the stored one once a folder was
  // edited; the restart flag stays.
  Json reply = agent("Mailbox Cleanup Agent",
                     R"({"set":{"txtInterval":"77","lvActions":"Bad Mail Folder"},"press":"cmdProperties"},)" +
                         form(R"("chkEnabled":"1","txtDays":"14")") + R"(,{"press":"cmdOK"},"ok")");
  // Prompt 0 is the agent's dialog, prompt 1 the folder's form opened from it. The first dialog
  // then comes back and takes the third answer.
  EXPECT_EQ(text(&at(reply, "prompts.1.form.name")), "frmFolderClean");
  EXPECT_EQ(promptsOf(reply).back(),
            "These changes require a restart of the Zelvane Management service before they become active.");
  EXPECT_EQ(globalOption("Agent-Purge-BadMail-Enabled"), "1");
  EXPECT_EQ(globalOption("Agent-Purge-BadMail-Value"), "14");
  // No interval was stored, so the typed 77 gave way to 0, and OK wrote that. A 0 passes here
  // because the agent itself is off.
  EXPECT_EQ(dword(kClean, "Purge Poll Interval"), 0u);
}

TEST_F(ServerPages, QuotaDialogChecksAndStoresUnderTheCleanUpKey) {
  zv::reg::deleteKey(Hive::LocalMachine, kClean);
  zv::reg::deleteKey(Hive::LocalMachine, kQuota);
  Json reply = agent("Quota Notification Agent",
                     form(R"("chkEnableQuotaNotification":"1","txtNotificationInterval":"")") +
                         R"(,"ok",{"press":"cmdCancel"})");
  // The quota agent follows the clean-up dialog: the refusal is the second prompt, and the form
  // then waits to be cancelled.
  EXPECT_EQ(promptsOf(reply)[1], "You must enter a valid number for the notification interval.");
  EXPECT_EQ(dword(kQuota, "Enabled"), std::nullopt);
  reply = agent("Quota Notification Agent",
                form(R"("chkEnableQuotaNotification":"1","txtNotificationInterval":"120")") + R"(,"ok")");
  EXPECT_EQ(promptsOf(reply), (std::vector<std::string>{"",
                                                        "These changes require a restart of the Zelvane Management "
                                                        "service before they become active."}));
  EXPECT_EQ(dword(kQuota, "Enabled"), 1u);
  // 120 minutes are stored as 7200 seconds. The switch lies under the quota agent's own key but
  // the interval under the clean-up agent's, so a reader of this value has to look there.
  EXPECT_EQ(dword(kClean, "Quota Poll Interval"), 7200u);
  EXPECT_EQ(dword(kQuota, "Quota Poll Interval"), std::nullopt);
}

// ---- The machine's folders ------------------------------------------------------------

TEST_F(ServerPages, FoldersAreStoredWithoutTheFinalSeparatorAndCheckedFirst) {
  const Store& s = store();
  const std::string data = testsupport::FreshFolder(s.root + "/newdata");
  Json reply;
  SheetDriver general = machine("General", &reply);
  EXPECT_EQ(valueOf(reply, "General", "txtQueues"), *string(std::string(kRoot) + "\\Connectors", "Connector Root Directory"));
  EXPECT_TRUE(visibleOf(reply, "General", "cmdBrowseData"));

  // A missing folder refuses the apply before anything is written.
  const std::string before = *string(kRoot, "Configuration Directory");
  // This folder is valid apart from its final separator. It is changed together with the bad one
  // to show that a single refusal holds back the good value too.
  general.setText("General", "txtConfigDir", s.config + "/");
  general.setText("General", "txtDataDir", s.root + "/missing");
  reply = general.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You need to enter a valid directory for Data."});
  // The page keeps its edits, so the next apply needs only the data folder corrected and still
  // stores the configuration folder typed here.
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{"General"});
  EXPECT_EQ(string(kRoot, "Configuration Directory"), before);

  general.setText("General", "txtDataDir", data + "/");
  reply = general.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"The changes you have made require a restart of all the "
                                                       "Zelvane services before they become active."});
  EXPECT_EQ(string(kRoot, "Configuration Directory"), s.config);
  // The configuration folder is stored under the root and again under the POP service, so the two
  // copies have to change together.
  EXPECT_EQ(string(std::string(kRoot) + "\\Services\\POP", "Configuration Directory"), s.config);
  EXPECT_EQ(string(kRoot, "Data Directory"), data);
  // The mail root is not typed on the page but follows from the data folder, and the same path
  // goes to three keys under two different value names.
  for (const auto& [key, name] : std::vector<std::pair<std::string, const char*>>{
           {kRoot, "Mail Root"},
           {std::string(kRoot) + "\\Connectors\\SF", "Mail Root Directory"},
           {std::string(kRoot) + "\\Services\\POP", "Mail Root Directory"}})
    EXPECT_EQ(string(key, name), data + "/postoffices") << name;
  // Nothing new: OK writes nothing again and gives no second notice.
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", "elsewhere");
  // "elsewhere" was planted after the apply. Had OK written the page again, the data folder would
  // have replaced it.
  EXPECT_EQ(promptsOf(general.ok()), std::vector<std::string>{});
  EXPECT_EQ(string(kRoot, "Data Directory"), "elsewhere");
  // Puts the real folder back in place of the planted text, which names none.
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", data);
}

}  // namespace
}  // namespace treetest
