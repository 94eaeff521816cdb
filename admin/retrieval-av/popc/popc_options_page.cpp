// The POP retrieval connector sheet's "General" page.
#include "admin/console/console_utilities.h"
#include "admin/retrieval-av/popc/popc_pages.h"
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_page.h"
#include "common/settings/tables/retrieval.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

const LoggingVariant kPopcLogging{"ZVAdminPOPC", retrievalSchema, kServiceRegistry, true, "chkEnableLogging",
                                  "cboLoggingType", "cmdLogging", "Advanced Logging", "POPC",
                                  "zvhelp.chm::/popretrievaloptions.htm", LoggingVariant::Apply::Connector};

std::vector<ControlSpec> pageControls() {
  std::vector<ControlSpec> list = {
      {.name = "fraGeneral", .kind = ControlKind::Frame, .label = "General Settings", .frame = {8, 8, 360, 150}},
      {.name = "lblPollInterval", .kind = ControlKind::Label, .label = "Poll interval:", .frame = {16, 26, 160, 16},
       .container = "fraGeneral"},
      {.name = "txtPollInterval", .kind = ControlKind::Text, .label = "Poll interval:", .frame = {180, 24, 60, 20}, .keys = KeyFilter::Digits,
       .container = "fraGeneral"},
      {.name = "lblSeconds", .kind = ControlKind::Label, .label = "seconds", .frame = {246, 26, 60, 16},
       .container = "fraGeneral"},
      {.name = "lblThreads", .kind = ControlKind::Label, .label = "Max. number of threads:",
       .frame = {16, 52, 160, 16}, .container = "fraGeneral"},
      {.name = "txtThreads", .kind = ControlKind::Text, .label = "Max. number of threads:", .frame = {180, 50, 60, 20}, .keys = KeyFilter::Digits,
       .container = "fraGeneral"},
      {.name = "lblHistory", .kind = ControlKind::Label, .label = "Days to keep history:", .frame = {16, 78, 160, 16},
       .container = "fraGeneral"},
      {.name = "txtHistory", .kind = ControlKind::Text, .label = "Days to keep history:", .frame = {180, 76, 60, 20}, .keys = KeyFilter::Digits,
       .container = "fraGeneral"},
      {.name = "lblDays", .kind = ControlKind::Label, .label = "days", .frame = {246, 78, 60, 16},
       .container = "fraGeneral"},
      {.name = "chkAddHeader", .kind = ControlKind::Check,
       .label = "Add received header to retrieved emails (this will display messages in users inbox list by the "
                "date that Zelvane retrieves them)",
       .frame = {16, 104, 340, 44}, .container = "fraGeneral"},
  };
  for (ControlSpec& spec : LoggingBlockControls(kPopcLogging, 166)) list.push_back(std::move(spec));
  return list;
}

class ppgPOPGetOptions : public SettingsPage {
 public:
  ppgPOPGetOptions()
      : SettingsPage("ppgPOPGetOptions", pageControls(), "zvhelp.chm::/popretrievaloptions.htm", kServiceRegistry,
                     "ZVAdminPOPC", retrievalSchema(),
                     {.loading = {.text = "Error loading POP connector options:"},
                      .saving = {.text = "Error saving POP connector settings:"}}),
        logs_(*this, kPopcLogging) {
    // Only the poll interval and the header are read at the connector's start.
    logs_.onChanged = [this] { Changed(false); };
    onChange("txtPollInterval", [this] { Changed(true); });
    for (const char* box : {"txtThreads", "txtHistory"}) onChange(box, [this] { Changed(false); });
    onClick("chkAddHeader", [this] { Changed(true); });
    namespace popc = settings::retrieval;
    // Each value as it converts: a failure keeps what came before it.
    Bind({
        {.control = "txtPollInterval", .setting = &popc::InboundPollInterval, .shown = Shown::Number},
        {.control = "txtThreads", .setting = &popc::MaximumThreads, .shown = Shown::Number},
        {.control = "txtHistory", .setting = &popc::DaysToKeepEmailHistory, .shown = Shown::Number},
        {.control = "chkAddHeader", .setting = &popc::AddReceivedHeader, .shown = Shown::Check},
        {.load = [this] { logs_.Load(settings(), server_); }, .applies = false},
        logs_.w3cRow(),
        logs_.debugRow(),
        logs_.activityRow(),
        logs_.activityFolderRow(),
        logs_.debugFolderRow(),
        {.apply =
             [this] {
               RestartNotice(context_->SMTPDone,
                             "The changes you have made require a restart of the POP connector service before they "
                             "become active.",
                             MsgIcon::Information, "Warning");
             },
         .loads = false},
    });
  }

 private:
  Control& txtPollInterval = control("txtPollInterval");
  Control& txtThreads = control("txtThreads");
  Control& txtHistory = control("txtHistory");
  Control& chkAddHeader = control("chkAddHeader");
  LoggingBlock logs_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakePopcOptionsPage() { return std::make_unique<ppgPOPGetOptions>(); }

}  // namespace zv::console::ext
