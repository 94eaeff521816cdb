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
#include "common/settings/tables/list_connector.h"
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

class ListLoggingPage : public BoundPage {
 public:
  ListLoggingPage()
      : BoundPage("ppgLogging", loggingPageControls(), kListLogging.helpTopic,
                  {.loading = {.text = "Error reading list server logging properties: "},
                   .saving = {.text = "Error saving the list server options: ", .icon = MsgIcon::None, .title = ""}}),
        block_(*this, kListLogging) {
    block_.onChanged = [this] { SetChanged(); };
    onClick("chkNoNotifications", [this] {
      if (!block_.loaded()) return;
      restart_ = true;
      SetChanged();
    });
    Bind({
        // Ticked before the block loads, so the click marks nothing.
        {.control = "chkNoNotifications", .setting = &settings::list_connector::DeniedPostingNotificationStatus,
         .shown = Shown::Check},
        {.load = [this] { block_.Load(settings_->settings(), server_); }, .applies = false},
        block_.activityRow(),
        block_.debugRow(),
        block_.activityFolderRow(),
        block_.debugFolderRow(),
        {.apply =
             [this] {
               if (context_->SMTPDone || (!restart_ && !block_.restartNeeded())) return;
               context_->SMTPDone = true;
               ui().MsgBox("The changes you have made require a restart of the list service before they become active.",
                           MsgButtons::Ok, MsgIcon::Warning, "Warning");
             },
         .loads = false},
    });
  }

 protected:
  const SettingStore& Attach(PageData& data) override {
    context_ = &data.as<clsPPG>();
    server_ = context_->Domain;
    registry_ = std::make_unique<ServiceRegistry>(kListLogging.registry, MessagesOn(ui()), kListLogging.library);
    settings_ = std::make_unique<ListConnectorSettings>(*registry_, server_);
    return *settings_;
  }
  bool Applicable() override { return BoundPage::Applicable() && block_.loaded(); }

 private:
  LoggingBlock block_;
  clsPPG* context_ = nullptr;
  std::string server_;
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<ListConnectorSettings> settings_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeListLoggingPage() { return std::make_unique<ListLoggingPage>(); }

}  // namespace zv::console::ext
