// The editors on a remote server (zvradms on loopback over an installation
// of its own): the criterion and the action are read and written there,
// the reload request and the pattern and template folders stay this
// machine's.
#include <cstdlib>
#include <memory>
#include <string>

#include "admin/filtering/editors/filter_editors.h"
#include "admin/filtering/editors/tests/editor_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "automation/tests/remote_admin.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace editortest {
namespace {

using zv::filtering::editors::ActionOpening;
using zv::filtering::editors::CriterionOpening;
using zv::reg::Hive;

// The remote installation is started under this name and the test passes it as host, so both have
// to use the same constant.
constexpr char kServer[] = "filterbox";

// The remote server, made once: its filters in the tab-delimited store.
class RemoteFilters {
 public:
  // The static is built on the first call and kept until the program ends, so later calls share
  // one installation.
  static RemoteFilters& get() {
    static RemoteFilters server;
    return server;
  }
  // ZELVANE_REGISTRY decides which registry is read, so it points to the remote home for this one
  // read and is then put back. It must already be set, since a string cannot be built from null,
  // and its value is copied because setenv may invalidate what getenv returned.
  std::string reload() {
    const std::string own = getenv("ZELVANE_REGISTRY");
    setenv("ZELVANE_REGISTRY", (home_ + "/registry").c_str(), 1);
    auto value = zv::reg::getDword(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Reload");
    setenv("ZELVANE_REGISTRY", own.c_str(), 1);
    return value ? std::to_string(*value) : "missing";
  }

 private:
  // The folder must exist before the administration is started on it. The provider keys go into
  // the remote registry by the same switch of the variable as in reload.
  RemoteFilters() {
    home_ = testsupport::FreshFolder(treetest::home() + "/remote-filters");
    admin_ = std::make_unique<automationtest::RemoteAdministration>(home_, kServer);
    const std::string own = getenv("ZELVANE_REGISTRY");
    setenv("ZELVANE_REGISTRY", (home_ + "/registry").c_str(), 1);
    const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Filter";
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited"));
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", "ZVAIMFTD.DLL"));
    setenv("ZELVANE_REGISTRY", own.c_str(), 1);
  }
  std::string home_;
  std::unique_ptr<automationtest::RemoteAdministration> admin_;
};

class Remote : public EditorTest {};

TEST_F(Remote, CriteriaAndActionsAreStoredOnTheAdministeredServer) {
  // Fetched before anything else, because the seeding below already needs the server to be there.
  RemoteFilters& server = RemoteFilters::get();
  const Scope remote{"", "", kServer};
  addCriterion("CRT-R", "18", "10.0.0.1", 0, "Where the originators IP address matches", remote);
  // Written into this machine's folder only. The editor lists it as "Local", without prefix and
  // extension, which shows where the template list comes from.
  testsupport::WriteBytes(templates + "/ZVFILTER-Local.txt", "here");

  answers({answer(R"("chkStatus":"1","txtIP":"192.168.*.*")")});
  EXPECT_EQ(zv::filtering::editors::EditCriterion(ui, CriterionOpening{kServer, "CRT-R", "18", "", ""}), 1);
  answers({answer(R"("txtData":"Reason")")});
  EXPECT_TRUE(
      zv::filtering::editors::EditAction(ui, ActionOpening{kServer, "FLT-R", "", 0, "NOTIFY_SENDER", "", "", ""}));
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(summary(shown), (std::vector<std::string>{"form:frmCriteriaIPMatch", "form:frmTaskNotifySender"}));
  // The seeded address in the form shows that the editor read the criterion from the remote
  // server.
  EXPECT_EQ(value(shown[0], "txtIP"), "10.0.0.1");
  EXPECT_EQ(items(shown[1], "cboTemplate"), std::vector<std::string>{"Local"});

  const Criterion criterion = storedCriterion("CRT-R", "18", remote);
  EXPECT_EQ(criterion.values, "192.168.*.*");
  EXPECT_EQ(criterion.status, 1);
  // The same identifiers without a host ask this machine, which must have stored nothing.
  EXPECT_FALSE(storedCriterion("CRT-R", "18").found);
  const std::vector<Task> tasks = storedTasks("FLT-R", remote);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].description, "Reason");
  EXPECT_TRUE(storedTasks("FLT-R").empty());
  EXPECT_EQ(reloadValue(), 1);
  EXPECT_EQ(server.reload(), "missing");
}

}  // namespace
}  // namespace editortest
