// The reload request and the filtering status of an administered server
// that is not this machine: zvradms on loopback over an installation of its
// own, reached through the settings object.
#include <gtest/gtest.h>

#include <cstdlib>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/tests/filtering_test_support.h"
#include "automation/tests/remote_admin.h"
#include "platform/console/console_model.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace filteringtest {
namespace {

using namespace zv::filtering;
using zv::reg::Hive;

// The tests pass this name wherever a host is asked for, and the fixture gives the same name to
// its RemoteAdministration, so requests for it go to that installation.
constexpr char kRemote[] = "filterbox";
// Both pointers live for the whole suite. onRemote dereferences this one, so it may be called only
// between SetUpTestSuite and TearDownTestSuite.
std::string* remoteHome_ = nullptr;
automationtest::RemoteAdministration* remote_ = nullptr;

// f with the remote installation's registry.
template <class F>
auto onRemote(F f) {
  // Copied into a string first, because the setenv below can invalidate the pointer getenv
  // returned. The variable must already be set, since a std::string cannot be built from null.
  const std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (*remoteHome_ + "/registry").c_str(), 1);
  // The result is held so that this process's own registry is back in place before returning. It
  // also means f has to return a value, which is why the lambdas return what their registry call
  // gave.
  auto result = f();
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
  return result;
}

class FilterRemote : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    remoteHome_ = new std::string(testsupport::FreshFolder(treetest::home() + "/remote-filtering"));
    // The folder must exist by now, as the installation is set up over it.
    remote_ = new automationtest::RemoteAdministration(*remoteHome_, kRemote);
  }
  static void TearDownTestSuite() {
    // Goes in reverse order of creation, the administration before the path it was built from.
    delete remote_;
    delete remoteHome_;
  }
  // Filters are removed on both sides before each test, because the remote installation is shared
  // by the suite and rows left by one test would show up in the lists of the next.
  void SetUp() override {
    treetest::freshStore();
    clearReloadFlag();
    zv::reg::deleteKey(Hive::LocalMachine, kMTAFiltersKey);
    onRemote([] { return zv::reg::deleteKey(Hive::LocalMachine, kMTAFiltersKey); });
  }
};

TEST_F(FilterRemote, TheReloadRequestReachesTheAdministeredServer) {
  RequestFilterReload(kRemote);
  // Read straight from the remote installation's registry, so the check does not depend on the
  // settings object that carried the request.
  EXPECT_EQ(onRemote([] { return zv::reg::getDword(Hive::LocalMachine, kMTAFilterKey, "Reload"); }), 1u);
  EXPECT_EQ(reloadFlag(), "");
  // The snap-in's server is what the request without arguments writes to.
  onRemote([] { return zv::reg::deleteValue(Hive::LocalMachine, kMTAFilterKey, "Reload"); });
  SetAdministeredHost(kRemote);
  RequestFilterReload();
  // The administered host outlives this call, so it is emptied again before anything else relies
  // on the default.
  SetAdministeredHost("");
  EXPECT_EQ(onRemote([] { return zv::reg::getDword(Hive::LocalMachine, kMTAFilterKey, "Reload"); }), 1u);
  EXPECT_EQ(reloadFlag(), "");
}

TEST_F(FilterRemote, TheFilteringStatusIsTheAdministeredServers) {
  onRemote([] {
    return zv::reg::setDword(Hive::LocalMachine, kMTAFiltersKey, "Enabled", 1) &&
           zv::reg::setDword(Hive::LocalMachine, kMTAFilterStatusKey, "Status", 1);
  });
  // The same query gives 1 for the remote and 0 here, where SetUp deleted the filters key, so the
  // answer cannot have come from the local registry.
  EXPECT_EQ(GetMTAFilterStatus(kRemote), 1);
  EXPECT_EQ(GetMTAFilterStatus(""), 0);
  // Enabled stays 1 and only Status drops to 0, so the result has to follow the Status value.
  onRemote([] { return zv::reg::setDword(Hive::LocalMachine, kMTAFilterStatusKey, "Status", 0); });
  EXPECT_EQ(GetMTAFilterStatus(kRemote), 0);
}

TEST_F(FilterRemote, TheFiltersNodeWorksOnTheServerItsNodeNames) {
  onRemote([] {
    const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Filter";
    // Current Provider holds the name of a subkey, and that subkey holds the DLL, so both writes
    // must use the same "Tab Delimited".
    return zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited") &&
           zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", "ZVAIMFTD.DLL");
  });
  zv::console::BoundObject remote(kFilterClass, kRemote);
  for (const char* name : {"FilterEntryID", "CriteriaID", "ActionID", "Note", "Postoffice", "Mailbox"})
    remote.setText(name, "");
  remote.setText("FilterEntryID", "FLTREMOTE1");
  remote.setText("CriteriaID", "CRTREMOTE1");
  remote.setText("Description", "Remote one");
  remote.setNumber("Status", 1);
  remote.setNumber("Order", 0);
  ASSERT_EQ(remote.call("AddFilter"), 1);
  // A local filter with another description makes a mix-up visible: a list read from the wrong
  // server would show "Local one".
  addFilter("Local one", 1);

  // The server node of a cluster login carries the server's name.
  treetest::Console console;
  console(R"({"do":"expand","path":["Zelvane Management"]})");
  console.session().host().inspect([](zv::console::Console& c) {
    zv::console::ScopeItem* machine = c.root().child("nodMachine");
    ASSERT_NE(machine, nullptr);
    // Set before the Filters node is first selected, so that its first listing is already read
    // from the remote.
    machine->data.SetData(kRemote, "SERVER_NAME");
  });
  const std::string node = treetest::machinePath({"Filters"});
  zv::Json reply = console(R"({"do":"select","path":)" + node + "}");
  EXPECT_EQ(treetest::column(reply), std::vector<std::string>{"Remote one"}) << zv::writeJson(reply);
  // A row key is "FILTER-" followed by the entry ID, so FLTREMOTE1 becomes FILTER-FLTREMOTE1. The
  // node path is spliced in unquoted because it is already JSON.
  reply = console(R"({"do":"click","path":)" + node + R"(,"rows":["FILTER-FLTREMOTE1"],"item":"mnuFilterDisable"})");
  EXPECT_TRUE(treetest::ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(treetest::column(console(R"({"do":"select","path":)" + node + "}"), 1), std::vector<std::string>{"Disabled"});
  EXPECT_EQ(onRemote([] { return zv::reg::getDword(Hive::LocalMachine, kMTAFilterKey, "Reload"); }), 1u);
  EXPECT_EQ(reloadFlag(), "");
  // The local filter still has status 1, so the disable command changed the remote filter alone.
  EXPECT_EQ(listed(), std::vector<std::string>{"Local one:1"});
}

TEST_F(FilterRemote, TheManagementDialogRefusesScriptsForAFilterOfAnotherServer) {
  onRemote([] {
    const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Filter";
    return zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited") &&
           zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", "ZVAIMFTD.DLL");
  });
  // Written outside onRemote, so scripting is switched on in this process's own registry and not
  // in the remote one.
  zv::reg::setDword(Hive::LocalMachine, kMTAFilterKey, "Scripting Status", 1);
  zv::console::BoundObject filter(kFilterClass, kRemote);
  for (const char* name : {"ActionID", "Note", "Postoffice", "Mailbox"}) filter.setText(name, "");
  filter.setText("FilterEntryID", "FLTREMOTE2");
  filter.setText("CriteriaID", "CRTREMOTE2");
  filter.setText("Description", "Remote two");
  filter.setNumber("Status", 1);
  filter.setNumber("Order", 0);
  ASSERT_EQ(filter.call("AddFilter"), 1);
  zv::console::BoundObject criteria(kCriteriaClass, kRemote);
  // The one criteria object serves both the add and the later read, so each use refills every
  // property and nothing carries over from the previous call.
  auto query = [&](const char* rule) {
    for (const char* name : {"CriteriaType", "Values", "Postoffice", "Mailbox"}) criteria.setText(name, "");
    criteria.setText("CriteriaID", "CRTREMOTE2");
    criteria.setText("RuleID", rule);
    criteria.setText("Description", "Remote rule");
    criteria.setNumber("Status", 0);
    criteria.setNumber("Frequency", 1);
  };
  query("1");
  ASSERT_EQ(criteria.call("AddCriteria"), 1);

  treetest::Console console;
  console(R"({"do":"expand","path":["Zelvane Management"]})");
  console.session().host().inspect([](zv::console::Console& c) {
    zv::console::ScopeItem* machine = c.root().child("nodMachine");
    ASSERT_NE(machine, nullptr);
    machine->data.SetData(kRemote, "SERVER_NAME");
  });
  const std::string node = treetest::machinePath({"Filters"});
  console(R"({"do":"select","path":)" + node + "}");
  // The "ok" answers the warning box, after which the dialog itself remains open as the pending
  // form.
  zv::Json reply =
      console(R"({"do":"activate","path":)" + node + R"(,"rows":["FILTER-FLTREMOTE2"],"answers":["ok"]})");
  const std::string warning =
      "Warning: You cannot remotely edit advanced scripting. This must be done from the console of the server "
      "itself|information|Advanced Scripting";
  EXPECT_EQ(messages(reply), std::vector<std::string>{warning}) << zv::writeJson(reply);
  const std::string form = pendingForm(reply);
  ASSERT_FALSE(form.empty());
  EXPECT_TRUE(treetest::visibleOf(reply, "", "optAdvancedScripting"));
  EXPECT_EQ(treetest::valueOf(reply, "", "optStandardCriteria"), "Use standard criteria");
  // The key joins criteria ID and rule ID, CRTREMOTE2 and 1, and Status 0 from the add is shown as
  // Disabled.
  EXPECT_EQ(rowsOf(reply, "", "lvwCriteria"), std::vector<std::string>{"CRITERIA-CRTREMOTE2-RULE-1|Disabled|Remote rule"});
  // The criterion is stored on its server.
  reply = console(R"({"do":"set","form":)" + form + R"(,"control":"lvwCriteria","value":["CRITERIA-CRTREMOTE2-RULE-1"]})");
  EXPECT_EQ(rowsOf(reply, "", "lvwCriteria"), std::vector<std::string>{"CRITERIA-CRTREMOTE2-RULE-1|Enabled|Remote rule"});
  query("1");
  // Status is set to -1, neither the 0 that was added nor the 1 expected, so reading 1 afterwards
  // proves GetCriteria fetched it from the remote store.
  criteria.setNumber("Status", -1);
  criteria.setText("Description", "");
  ASSERT_EQ(criteria.call("GetCriteria"), 1);
  EXPECT_EQ(criteria.number("Status"), 1);
  // Close warns again and closes.
  reply = console(R"({"do":"press","form":)" + form + R"(,"control":"cmdClose","answers":["ok"]})");
  EXPECT_EQ(messages(reply), std::vector<std::string>{warning});
  // No pending member means that no form is left open.
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  zv::reg::deleteValue(Hive::LocalMachine, kMTAFilterKey, "Scripting Status");
}

}  // namespace
}  // namespace filteringtest
