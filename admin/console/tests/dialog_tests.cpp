// The console's shared dialogs on a scripted Ui whose clock is the test's:
// the Service Control dialog over the fake service manager (its checks, the
// limit, the messages, the remote road), the Select Directory dialog over
// folders of the installation, WaitSeconds, clsPPG and the modules'
// messages on the Ui.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "admin/console/mod_config.h"
#include "admin/console/mod_services.h"
#include "admin/console/page_context.h"
#include "admin/console/service_control_dialog.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/tests/fake_service_manager.h"
#include "admin/console/ui_messages.h"
#include "platform/console/console_model.h"
#include "platform/console/prompt_ui.h"
#include "platform/console/snapin_catalog.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using zv::Json;
using namespace zv::console;

// Time passes only when a form's timer waits.
class ClockedUi : public ScriptedUi {
 public:
  // Milliseconds. The tests read it as elapsed time and may also set it to choose a starting
  // point.
  int64_t now = 0;
  int pauses = 0;

 protected:
  // Moves the clock instead of sleeping, so a dialog that polls for seconds finishes at once and
  // its exact waiting time can be compared.
  void pause(int ms) override {
    now += ms;
    ++pauses;
  }
};

// A missing member and one that is not a string both give an empty string, so an expectation of ""
// does not tell absent from empty.
std::string text(const Json& prompt, const char* name) {
  const Json* value = prompt.member(name);
  return value && value->kind == Json::Kind::String ? value->text : std::string();
}

// The value or label of a control of a form prompt.
std::string controlField(const Json& prompt, const std::string& control, const char* name) {
  // Each level may be missing, as in a plain message prompt that has no form; the result is then
  // empty rather than a null access.
  const Json* form = prompt.member("form");
  const Json* controls = form ? form->member("controls") : nullptr;
  if (!controls) return {};
  for (const Json& c : controls->items)
    if (text(c, "name") == control) return text(c, name);
  return {};
}

// The members are declared in the order they depend on each other: the console refers to the ui
// and the snap-ins, and the services to the manager and the ui. Reordering them would hand out
// references to objects not yet built.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    useInstallation();
    // The console is built on the ui, so the link back can only be made once both exist.
    ui.attach(&console);
  }
  // Takes the recorded prompts away, so the next call reports only what was shown since. Tests
  // that run several dialogs rely on this.
  std::vector<Json> prompts() { return ui.takePrompts(); }
  // The prompts after the "Service Control" dialog, which comes first and,
  // driven by its timer, waits for no answer.
  std::vector<Json> afterDialog() {
    std::vector<Json> shown = prompts();
    // ADD_FAILURE does not stop the function, so the return is needed before the first element is
    // touched.
    if (shown.empty()) {
      ADD_FAILURE() << "the dialog was not reported";
      return shown;
    }
    EXPECT_EQ(text(shown[0], "kind"), "form");
    EXPECT_EQ(text(shown[0], "title"), "Service Control");
    // A null answer shows that the dialog closed itself through its timer and used up no scripted
    // answer.
    EXPECT_EQ(shown[0].member("answer")->kind, Json::Kind::Null);
    shown.erase(shown.begin());
    return shown;
  }
  void service(const std::string& name, FakeService s) { manager.services[name] = std::move(s); }

  ClockedUi ui;
  RegisteredSnapIns snapIns;
  Console console{ui, snapIns};
  FakeServiceManager manager;
  ModServices services{manager, MessagesOn(ui)};
};

// Each service costs one timer tick of 200 ms even when it is already in the wanted state: two
// services make 2 pauses and 400 ms.
TEST_F(Dialogs, ServicesAlreadyRunningTakeOneCheckEach) {
  service("ZVIMAPS", {.displayName = "Zelvane IMAP", .state = 4});
  service("ZVPOPS", {.displayName = "Zelvane POP3", .state = 4});
  // The two lists are separated by semicolons and run in parallel, display names first, then
  // service names. The last argument chooses starting (true) or stopping (false).
  frmServiceRefresh::MonitorService(ui, services, "", "Zelvane IMAP;Zelvane POP3", "ZVIMAPS;ZVPOPS", true);
  EXPECT_TRUE(afterDialog().empty());
  EXPECT_EQ(ui.pauses, 2);
  EXPECT_EQ(ui.now, 400);
  EXPECT_EQ(manager.starts, 2);  // a request was sent for each all the same
}

// The limit of checks counts for each service, not for the list: A uses all 19 and B still gets
// its own.
TEST_F(Dialogs, StartsOneAfterTheOtherWithinTheLimit) {
  // The last chance is the 19th check.
  service("A", {.displayName = "Service A", .state = 1, .queriesToSettle = 18});
  // B settles without extra queries, so its first check already finds it running.
  service("B", {.displayName = "Service B", .state = 1, .queriesToSettle = 0});
  frmServiceRefresh::MonitorService(ui, services, "", "Service A;Service B", "A;B", true);
  EXPECT_TRUE(afterDialog().empty());
  EXPECT_EQ(manager.services["A"].state, 4u);
  EXPECT_EQ(manager.services["B"].state, 4u);
  // 19 checks for A and 1 for B, each after 200 ms, make 4000 ms.
  EXPECT_EQ(ui.now, (19 + 1) * 200);
}

// SLOW would need 25 queries to settle, more than the 19 checks allow, so the dialog gives up
// after 3800 ms, names the display name in the message and drops the rest of the list.
TEST_F(Dialogs, AServiceTooSlowEndsTheListAfterNineteenChecks) {
  service("SLOW", {.displayName = "Slow Service", .state = 1, .queriesToSettle = 25});
  service("NEXT", {.displayName = "Next Service", .state = 1});
  frmServiceRefresh::MonitorService(ui, services, "", "Slow Service;Next Service", "SLOW;NEXT", true);
  std::vector<Json> shown = afterDialog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(text(shown[0], "text"), "Failed to start the service - Slow Service");
  EXPECT_EQ(text(shown[0], "title"), "Error");
  EXPECT_EQ(text(shown[0], "icon"), "error");
  EXPECT_EQ(ui.pauses, 19);
  EXPECT_EQ(ui.now, 19 * 200);
  EXPECT_EQ(manager.starts, 1);  // the next one is never asked
  EXPECT_EQ(manager.services["NEXT"].state, 1u);

  // The same limit holds when stopping: the service stays in state 4 through all checks, and the
  // message changes its verb to "stop".
  service("STUCK", {.displayName = "Stuck Service", .state = 4, .queriesToSettle = -1});
  frmServiceRefresh::MonitorService(ui, services, "", "Stuck Service", "STUCK", false);
  shown = afterDialog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(text(shown[0], "text"), "Failed to stop the service - Stuck Service");
}

// Two ways in which a service ends its wait without reaching the wanted state: a disabled one lets
// the list go on, a missing one ends it.
TEST_F(Dialogs, AMissingServiceEndsAtTheFirstCheckAndADisabledOneCountsAsDone) {
  service("OFF", {.displayName = "Disabled Service", .startType = kServiceDisabled, .state = 4});
  service("ON", {.displayName = "Running Service", .state = 4});
  // Stopping: the disabled service is done at once, though it runs.
  frmServiceRefresh::MonitorService(ui, services, "", "Disabled Service;Running Service", "OFF;ON", false);
  EXPECT_TRUE(afterDialog().empty());
  EXPECT_EQ(manager.services["ON"].state, 1u);
  // The disabled service was sent a stop request as well; being disabled only ends the waiting for
  // it.
  EXPECT_EQ(manager.stops, 2);

  // The clock still holds the time of the first dialog; from zero, the 200 below is the second
  // dialog's single check.
  ui.now = 0;
  frmServiceRefresh::MonitorService(ui, services, "", "Ghost;Running Service", "GHOST;ON", true);
  std::vector<Json> shown = afterDialog();
  ASSERT_EQ(shown.size(), 1u);
  // Windows error 1060, reported with its number and text. It appears at the first check, without
  // waiting for the limit.
  EXPECT_EQ(text(shown[0], "text"), "Error - 1060: The specified service does not exist as an installed service.");
  EXPECT_EQ(ui.now, 200);
  // The first dialog had stopped this service, and the error for Ghost ended the list before its
  // turn came.
  EXPECT_EQ(manager.services["ON"].state, 1u);  // not started

  // An empty list shows nothing.
  frmServiceRefresh::MonitorService(ui, services, "", "", "", true);
  // Uses prompts() because afterDialog() would fail here: for an empty list not even the dialog
  // itself may appear.
  EXPECT_TRUE(prompts().empty());
}

// With a host given, the dialog has no timer to close it and waits for the user. That is why an
// answer is queued before the call, and why neither a pause nor a start on the fake manager may be
// counted.
TEST_F(Dialogs, AnotherHostIsAskedThroughTheServicesObjectAndNotWatched) {
  service("ZVIMAPS", {.displayName = "Zelvane IMAP", .state = 1});
  // "LOCALHOST" takes this road too; the object acts on the selected host
  // (this machine), where the suite has no such service.
  ui.answer(Json::object({{"press", Json::fromText("cmdClose")}}));
  frmServiceRefresh::MonitorService(ui, services, "LOCALHOST", "Not A Service", "ZVNOSUCHSERVICE", true);
  std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(text(shown[0], "kind"), "form");
  EXPECT_EQ(text(shown[0], "title"), "Service Control");
  EXPECT_EQ(controlField(shown[0], "lblAttempt", "label"),
            "Windows is attempting to start the following service on LOCALHOST...");
  EXPECT_EQ(controlField(shown[0], "lblServiceName", "label"), "Not A Service");
  // The bar stays at 0, as nothing follows the progress of a service on this road.
  EXPECT_EQ(controlField(shown[0], "barProgress", "value"), "0");
  EXPECT_EQ(ui.pauses, 0);
  EXPECT_EQ(manager.starts, 0);
}

// ---- Select Directory --------------------------------------------------------

class DirectoryPicker : public Dialogs {
 protected:
  // Builds the same small tree for each test: two subfolders to list and one file, which serves
  // both as an entry that must not be listed and as a start path that is no folder.
  void SetUp() override {
    Dialogs::SetUp();
    root = testsupport::FreshFolder(home() + "/picker");
    testsupport::MakeFolder(root + "/Data/Mail");
    testsupport::MakeFolder(root + "/Data/Queues");
    testsupport::WriteBytes(root + "/Data/file.txt", "not a folder");
  }
  std::string root;
};

TEST_F(DirectoryPicker, OpensOnTheStartPathAndReturnsWhatIsChosen) {
  ui.answer(Json::object({{"press", Json::fromText("cmdOK")}}));
  // OK without any other step returns the folder the dialog opened on.
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root + "/Data"), root + "/Data");
  std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(text(shown[0], "title"), "Select Directory");
  // The tree holds the parents and the subfolders, not the file.
  const Json* controls = shown[0].member("form")->member("controls");
  std::vector<std::string> rows;
  // Has to be a std::function, because a lambda held in an auto variable cannot call itself by
  // name. The keys are full paths, so the rows collected from all levels can be compared directly.
  std::function<void(const Json&)> walk = [&](const Json& list) {
    for (const Json& row : list.items) {
      rows.push_back(text(row, "key"));
      if (const Json* children = row.member("children")) walk(*children);
    }
  };
  for (const Json& c : controls->items)
    if (text(c, "name") == "dirDir") walk(*c.member("rows"));
  // The root folder must be in the tree too, since it holds the whole chain from "/" down to the
  // start path.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "/"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), root + "/Data/Mail"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), root + "/Data/Queues"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), root + "/Data/file.txt"), rows.end());
  // The installation's folder is offered as a drive of its own.
  EXPECT_EQ(controlField(shown[0], "dirDrive", "value"), home());

  // A double click moves into a folder; a path in other case is found.
  ui.answer(Json::object({{"activate", Json::object({{"control", Json::fromText("dirDir")},
                                                     {"rows", Json::array({Json::fromText(root + "/Data/Mail")})}})},
                          {"press", Json::fromText("cmdOK")}}));
  // The start path differs in case and ends in a slash, yet the row to activate is addressed by
  // the real spelling "/Data/Mail". The activation runs before the press, so OK returns the folder
  // just entered.
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root + "/DATA/"), root + "/Data/Mail");

  // A typed path is taken as typed.
  ui.answer(Json::object({{"set", Json::object({{"txtPath", Json::fromText("/srv/zelvane data")}})},
                          {"press", Json::fromText("cmdOK")}}));
  // The typed text comes back unchanged, space included, with no match against the folder tree.
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root + "/Data"), "/srv/zelvane data");

  // Cancel and the close box give nothing.
  ui.answer(Json::object({{"press", Json::fromText("cmdCancel")}}));
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root), "");
  // A plain "cancel" text as the answer plays the close box, in contrast to pressing the Cancel
  // button. Callers see an empty string for both.
  ui.answer(Json::fromText("cancel"));
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root), "");
  prompts();
}

// Neither a missing folder nor a path to a file counts as a start. OK then gives "/", where the
// lists stand when nothing moves them, and not the path that was passed in.
TEST_F(DirectoryPicker, AStartPathThatCannotBeFoundLeavesTheListsWhereTheyAre) {
  ui.answer(Json::object({{"press", Json::fromText("cmdOK")}}));
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root + "/Data/missing"), "/");
  ui.answer(Json::object({{"press", Json::fromText("cmdOK")}}));
  EXPECT_EQ(frmDirSelection::SelectDir(ui, root + "/Data/file.txt"), "/");
  // Choosing the installation's drive moves the tree there.
  ui.answer(Json::object({{"set", Json::object({{"dirDrive", Json::fromText(home())}})},
                          {"press", Json::fromText("cmdOK")}}));
  EXPECT_EQ(frmDirSelection::SelectDir(ui, "/"), home());
  prompts();
}

// With a host named, the start path is offered in the text box and whatever is typed comes back as
// it is. Paths in the other system's style, with drive letter and backslashes, must therefore pass
// through untouched.
TEST_F(DirectoryPicker, ARemoteHostsPathIsTyped) {
  ui.answer(Json::object({{"set", Json::object({{"txtPath", Json::fromText("D:\\Zelvane\\Data")}})},
                          {"press", Json::fromText("cmdOK")}}));
  EXPECT_EQ(frmDirSelection::SelectDir(ui, "C:\\Zelvane", "mailhost"), "D:\\Zelvane\\Data");
  std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(controlField(shown[0], "txtPath", "value"), "C:\\Zelvane");
}

// ---- the rest ----------------------------------------------------------------

TEST_F(Dialogs, WaitSecondsLetsTheTimePassOnItsClock) {
  // The clock reads the time that only pause() advances, so the wait can end only if WaitSeconds
  // pauses through the ui.
  MonotonicClock clock = [this] { return ui.now; };
  WaitSeconds(ui, 3, clock);
  // Exactly 3000: the pauses must add up to the requested time and not overshoot it.
  EXPECT_EQ(ui.now, 3000);
  EXPECT_TRUE(prompts().empty());
  const int before = ui.pauses;
  WaitSeconds(ui, 0, clock);
  // Waiting for 0 seconds returns without a single pause.
  EXPECT_EQ(ui.pauses, before);
  // A clock that starts close to any wrap point still counts the full time.
  ui.now = (int64_t{1} << 32) - 100;
  // The clock stands 100 ms before 2^32, so the wait crosses the point where a 32-bit millisecond
  // count would start again at 0. The full 1000 ms must still pass.
  WaitSeconds(ui, 1, clock);
  EXPECT_EQ(ui.now, (int64_t{1} << 32) - 100 + 1000);
}

TEST_F(Dialogs, ServiceListsComeFromTheRegistry) {
  using zv::reg::Hive;
  const std::string agents = "SOFTWARE\\Zelvane\\Zelvane\\Agents";
  // The lists are built from the subkeys of this key, so entries left by others would turn up in
  // the results.
  zv::reg::deleteKey(Hive::LocalMachine, agents);
  zv::reg::setString(Hive::LocalMachine, agents + "\\Quota Management", "ServiceName", "ZVQUOTA");
  zv::reg::setString(Hive::LocalMachine, agents + "\\Remote Admin", "ServiceName", "ZVRADMS");
  // A subkey without a ServiceName value is skipped and leaves no empty item in the lists.
  zv::reg::setString(Hive::LocalMachine, agents + "\\No Service", "Other", "x");
  service("ZVQUOTA", {.displayName = "Zelvane Quota", .state = 1});
  service("ZVRADMS", {.displayName = "Zelvane Remote Administration", .state = 4});
  // Both functions append to what they are given and put a semicolon in between. Starting with one
  // entry shows this, and it is also why the strings are cleared before the next calls.
  std::string names = "EARLIER", displays = "Earlier";
  CollectServices(services, agents, names, displays);
  EXPECT_EQ(names, "EARLIER;ZVQUOTA;ZVRADMS");
  EXPECT_EQ(displays, "Earlier;Zelvane Quota;Zelvane Remote Administration");
  names.clear(), displays.clear();
  // Of the two services only ZVRADMS is in state 4, so it alone remains.
  CollectRunningServices(services, agents, names, displays);
  EXPECT_EQ(names, "ZVRADMS");
  EXPECT_EQ(displays, "Zelvane Remote Administration");
  names.clear(), displays.clear();
  // A key that does not exist adds nothing.
  CollectServices(services, agents + "\\Missing", names, displays);
  EXPECT_EQ(names, "");
  zv::reg::deleteKey(Hive::LocalMachine, agents);
}

TEST_F(Dialogs, RelocatingTheDataFoldersWritesEveryValue) {
  using zv::reg::Hive;
  ModConfig config{ModRegistry(MessagesOn(ui))};
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  const std::vector<std::pair<std::string, const char*>> values = {
      {root, "Configuration Directory"},      {root, "Bad Mail Directory"},
      {root, "Data Directory"},               {root + "\\Connectors", "Connector Root Directory"},
      {root, "Mail Root"},                    {root + "\\Connectors\\SF", "Mail Root Directory"},
      {root, "Quarantine Directory"}};
  // Kept as optionals so that the restore can tell a value that was absent from one that was
  // empty.
  std::vector<std::optional<std::string>> saved;
  for (const auto& [key, name] : values) saved.push_back(zv::reg::getString(Hive::LocalMachine, key, name));
  // With or without a trailing slash the result must be the same. The data directory keeps the
  // slash, while the folders below it get exactly one.
  for (const std::string& given : {std::string("/srv/shared"), std::string("/srv/shared/")}) {
    RelocateDataDirectories(config, given);
    std::vector<std::string> written;
    for (const auto& [key, name] : values)
      written.push_back(zv::reg::getString(Hive::LocalMachine, key, name).value_or("(missing)"));
    EXPECT_EQ(written, (std::vector<std::string>{"/srv/shared/Config", "/srv/shared/Bad Mail", "/srv/shared/",
                                                 "/srv/shared/Queues", "/srv/shared/postoffices",
                                                 "/srv/shared/postoffices", "/srv/shared/Quarantine"}));
  }
  // Puts the shared registry back for later tests; a value that was absent is deleted rather than
  // written as empty. The checks above use EXPECT, so a mismatch does not skip this loop.
  for (size_t i = 0; i < values.size(); ++i) {
    if (saved[i])
      zv::reg::setString(Hive::LocalMachine, values[i].first, values[i].second, *saved[i]);
    else
      zv::reg::deleteValue(Hive::LocalMachine, values[i].first, values[i].second);
  }
  EXPECT_TRUE(prompts().empty());
}

TEST_F(Dialogs, HostNameAndAddresses) {
  // The zeroed buffer and the length of one less than its size leave a terminator even if the name
  // fills the space.
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(GetLocalHostName(ui), name);
  std::optional<std::vector<std::string>> addresses = GetHostIPAddresses(ui);
  // The optional separates a failed look-up from an empty list. A machine with nothing but
  // loopback addresses passes with an empty list.
  ASSERT_TRUE(addresses.has_value());
  for (const std::string& address : *addresses) {
    EXPECT_NE(address.rfind("127.", 0), 0u) << address;
    int a, b, c, d;
    char end;
    // The trailing %c catches leftovers: a plain dotted address converts 4 items, while any text
    // after it would make 5.
    EXPECT_EQ(sscanf(address.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &end), 4) << address;
  }
  EXPECT_TRUE(prompts().empty());
}

// Covers two links between the pages and the outside: the handlers registered on the shared
// context, and the message function that forwards to the Ui.
TEST_F(Dialogs, ThePageContextRaisesUpdateListingAndTheModulesTalkThroughTheUi) {
  auto context = std::make_shared<clsPPG>();
  EXPECT_FALSE(context->SMTPDone);
  context->Domain = "mailhost";
  int raised = 0;
  context->onUpdateListing([&] { ++raised; });
  context->onUpdateListing([&] { raised += 10; });
  context->UpdateMailboxListing();
  // 1 + 10 = 11 only if both handlers ran, once each; a second registration must add to the first,
  // not replace it.
  EXPECT_EQ(raised, 11);
  PageData& data = *context;
  // Pages hold the context through its base class, and the cast must reach the same object with
  // the domain set above.
  EXPECT_EQ(data.as<clsPPG>().Domain, "mailhost");

  ShowMessage show = MessagesOn(ui);
  show("Could not read mailbox quota: x", "Error", MessageIcon::Critical);
  show("Careful", "Warning", MessageIcon::Exclamation);
  show("Done", "Zelvane", MessageIcon::Information);
  show("Plain", "", MessageIcon::None);
  std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(text(shown[0], "icon"), "error");
  EXPECT_EQ(text(shown[0], "title"), "Error");
  EXPECT_EQ(text(shown[1], "icon"), "warning");
  EXPECT_EQ(text(shown[2], "icon"), "information");
  // No icon is asked for, so the prompt carries none; text() gives an empty string for that.
  EXPECT_EQ(text(shown[3], "icon"), "");
  EXPECT_EQ(text(shown[3], "buttons"), "ok");
}

}  // namespace
}  // namespace consoletest
