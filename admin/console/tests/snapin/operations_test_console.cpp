// A console library for the transcript tests of the operations: one node
// whose taskpad calls them as the console's menus and dialogs do, so that
// zelvane-admin script shows their prompts and answers over the protocol.
// It is registered only in the tests' own installations.
#include <iterator>

#include "admin/console/directory_dialog.h"
#include "admin/console/mod_main.h"
#include "admin/console/mod_services.h"
#include "admin/console/service_control_dialog.h"
#include "admin/console/ui_messages.h"
#include "platform/console/console.h"

namespace {

using namespace zv::console;

const SnapInInfo kSnapIns[] = {
    {.guid = "{8A31C2D4-5E6F-4A7B-8C9D-0E1F2A3B4C5D}", .name = "Zelvane Operations",
     .description = "The console operations under test", .provider = "Zelvane", .version = "1.0",
     .standalone = true},
};

class OperationsConsole : public SnapIn {
 public:
  OperationsConsole() : SnapIn(kSnapIns[0]) {
    DeclareStaticNode({.name = "nodOperations", .guid = "{8A31C2D4-5E6F-4A7B-8C9D-0E1F2A3B4C5E}",
                       .displayName = "Zelvane Operations", .defaultView = "padOperations"});
    DeclareTaskpad({.name = "padOperations", .title = "Zelvane", .description = "Operations",
                    .tasks = {{"createpostoffice", "Create Post Office", "Create a postoffice", 0x3A, ""},
                              {"deletemailbox", "Delete Mailbox", "Delete a mailbox", 0x38, ""},
                              {"deletepostoffice", "Delete Post Office", "Delete a postoffice", 0x38, ""},
                              {"startservice", "Start Service", "Start a service", 0x2F, ""},
                              {"selectdirectory", "Select Directory", "Choose a folder", 0x66, ""}}});
  }

  void ResultViews_TaskClick(ResultView&, const TaskDef& task) override {
    ModMain main(ui(), CurrentHost);
    if (task.key == "createpostoffice") {
      bool cancelled = false;
      std::string name = ui().InputBox("Post office name:", "New Post Office", "", &cancelled);
      if (cancelled || name.empty()) return;
      if (main.PostofficeExists(name)) {
        ui().MsgBox("A Post Office with that name already exists.", MsgButtons::Ok, MsgIcon::Warning, "Error");
        return;
      }
      if (!main.CreatePostoffice(name, CurrentHost)) return;
      if (!main.CreateMailbox(name, "postmaster", CreateRandomPassword(), -1, "ADMIN")) return;
      ui().MsgBox("The Post Office " + name + " was created.", MsgButtons::Ok, MsgIcon::Information, "Zelvane");
    }
    if (task.key == "deletemailbox") {
      std::string target = ui().InputBox("Post office/mailbox:", "Delete Mailbox");
      main.DeleteMailbox(GetField(target, "/", 1), GetField(target, "/", 2));
    }
    if (task.key == "deletepostoffice") {
      std::string name = ui().InputBox("Post office name:", "Delete Post Office");
      if (ui().MsgBox("Are you sure you wish to delete the postoffice " + name + "?", MsgButtons::YesNo,
                      MsgIcon::Error, "Delete") != MsgAnswer::Yes)
        return;
      main.DeletePostoffice(name, CurrentHost);
    }
    if (task.key == "startservice") {
      std::string shortName = ui().InputBox("Service:", "Start Service");
      ModServices services(platformServiceManager(), MessagesOn(ui()));
      frmServiceRefresh::MonitorService(ui(), services, CurrentHost, shortName, shortName, true);
    }
    if (task.key == "selectdirectory") {
      std::string chosen = frmDirSelection::SelectDir(ui(), main.config().getMailRoot(CurrentHost), CurrentHost);
      ui().MsgBox("Chosen: " + chosen, MsgButtons::Ok, MsgIcon::Information, "Select Directory");
    }
  }
};

SnapIn* makeSnapIn(const char* guid) {
  if (guid && std::string_view(guid) == kSnapIns[0].guid) return new OperationsConsole();
  return nullptr;
}

}  // namespace

ZV_CONSOLE_SNAPINS(kSnapIns, makeSnapIn)
