// ppgLogging of the List Server node: "Generate posting failure
// notifications" and the service frame's block of the activity and debug
// logs, the five values of connectors\LS on the sheet's server. A box is
// ticked only for a stored 1 and written 1 or 0; the folders are written as
// typed. After a change, once per sheet (clsPPG SMTPDone), the restart
// notice.
#include "admin/console/page_context.h"
#include "admin/console/ui_messages.h"
#include "admin/lists/list_settings.h"
#include "admin/lists/pages/list_pages.h"
#include "admin/services/frame/logging_page.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

const LoggingVariant kListLogging{"ZVAdminLS", listConnectorSchema, kServiceRegistry, false, "", "", "",
                                  "Advanced Logging", "", "zvhelp.chm::/listconnectoroptions.htm",
                                  LoggingVariant::Apply::Connector};

std::vector<ControlSpec> loggingPageControls() {
  std::vector<ControlSpec> all = {
      {.name = "fraGeneral", .kind = ControlKind::Frame, .label = "General", .frame = {8, 8, 360, 48}},
      {.name = "chkNoNotifications", .kind = ControlKind::Check, .label = "Generate posting failure notifications",
       .frame = {16, 24, 320, 20}, .container = "fraGeneral"},
  };
  for (ControlSpec& spec : LoggingBlockControls(kListLogging, 64)) all.push_back(std::move(spec));
  return all;
}

class ListLoggingPage : public PropertyPage {
 public:
  ListLoggingPage() : PropertyPage("ppgLogging", loggingPageControls(), kListLogging.helpTopic), block_(*this, kListLogging) {
    block_.onChanged = [this] { SetChanged(); };
    onClick("chkNoNotifications", [this] {
      if (!block_.loaded()) return;
      restart_ = true;
      SetChanged();
    });
  }

  void Initialize(PageData& data) override {
    context_ = &data.as<clsPPG>();
    server_ = context_->Domain;
    registry_ = std::make_unique<ServiceRegistry>(kListLogging.registry, MessagesOn(ui()), kListLogging.library);
    settings_ = std::make_unique<ListConnectorSettings>(*registry_);
    try {
      // Ticked before the block loads, so the click marks nothing.
      chkNoNotifications.setChecked(settings_->GetDeniedPostingNotificationStatus(server_) == 1);
      block_.Load(settings_->settings(), server_);
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error reading list server logging properties: ") + e.what(), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    if (!settings_ || !block_.loaded()) return;
    try {
      settings_->SetDeniedPostingNotificationStatus(chkNoNotifications.checked() ? 1 : 0, server_);
      settings_->SetLSActivityLogEnabled(block_.activityBox().checked() ? 1 : 0, server_);
      settings_->SetLSDebugEnabled(block_.debugBox().checked() ? 1 : 0, server_);
      block_.writeFolders(settings_->settings());
      if (!context_->SMTPDone && (restart_ || block_.restartNeeded())) {
        context_->SMTPDone = true;
        ui().MsgBox("The changes you have made require a restart of the list service before they become active.",
                    MsgButtons::Ok, MsgIcon::Warning, "Warning");
      }
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving the list server options: ") + e.what());
    }
  }

 private:
  Control& chkNoNotifications = control("chkNoNotifications");
  LoggingBlock block_;
  clsPPG* context_ = nullptr;
  std::string server_;
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<ListConnectorSettings> settings_;
  bool restart_ = false;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeListLoggingPage() { return std::make_unique<ListLoggingPage>(); }

}  // namespace zv::console::ext
