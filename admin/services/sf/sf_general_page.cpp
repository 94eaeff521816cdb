// The postoffice connector sheet's "General" page.
#include "admin/services/frame/service_page.h"
#include "admin/services/sf/sf_pages.h"
#include "common/settings/tables/postoffice_connector.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

class ppgGeneralv2 : public SettingsPage {
 public:
  ppgGeneralv2()
      : SettingsPage("ppgGeneralv2", kControls, "zvhelp.chm::/postofficeconnectoroptions.htm", kServiceRegistry,
                     "ZVAdminSF", postofficeConnectorSchema(),
                     {.loading = {.text = "Error loading postoffice connector settings:"},
                      .saving = {.text = "Error saving postoffice connector settings:"}}) {
    for (const char* list : {"cboQuotaChoice", "cboNDR"}) onClick(list, [this] { Changed(false); });
    for (const char* list : {"cboQuotaNotification", "cboQuotaEnumerationMode", "cboRedirection",
                             "cboAutoResponderReplyMode"})
      onClick(list, [this] { Changed(true); });
    onClick("chkAutoresponders", [this] {
      Changed(true);
      cboAutoResponderReplyMode.setEnabled(chkAutoresponders.checked());
    });
    namespace sf = settings::postoffice_connector;
    auto responding = [this] { return chkAutoresponders.checked(); };
    Bind({
        // The first entry sends over-quota mail to the postmaster.
        {.control = "cboQuotaChoice", .setting = &sf::PostmasterReceivesMailWhenQuotaExceeded,
         .shown = Shown::Option, .values = {1, 0}, .otherwise = 1},
        {.control = "cboQuotaNotification", .setting = &sf::QuotaExceededNotificationMode, .shown = Shown::Option},
        {.control = "cboQuotaEnumerationMode", .setting = &sf::QuotaEnumerationMode, .shown = Shown::Option},
        {.control = "cboNDR", .setting = &sf::NoNDRGeneration, .shown = Shown::Option},
        // Normal, remail from the mailbox (Force Remailing 0, 1) or none (Redirection Enabled 0).
        {.load =
             [this] {
               if (settings().number(sf::RedirectionEnabled, server_) == 0) {
                 cboRedirection.setListIndex(2);
                 return;
               }
               const int32_t remailing = settings().number(sf::ForceRemailing, server_);
               if (remailing == 0 || remailing == 1) cboRedirection.setListIndex(remailing);
             },
         .apply =
             [this] {
               const int redirection = cboRedirection.listIndex();
               if (redirection == 0 || redirection == 1) settings().setNumber(sf::ForceRemailing, redirection, server_);
               if (redirection >= 0) settings().setNumber(sf::RedirectionEnabled, redirection == 2 ? 0 : 1, server_);
             }},
        {.control = "chkAutoresponders", .setting = &sf::AutoRespondersEnabled, .shown = Shown::Check,
         .after = [this] { cboAutoResponderReplyMode.setEnabled(chkAutoresponders.checked()); }},
        {.control = "cboAutoResponderReplyMode", .setting = &sf::AutoResponderReplyMode, .shown = Shown::Option,
         .when = responding},
        {.apply = [this] { cboAutoResponderReplyMode.setEnabled(false); },
         .when = [this] { return !chkAutoresponders.checked(); }, .loads = false},
        {.apply =
             [this] {
               RestartNotice(context_->SMTPDone,
                             "The changes you have made require a restart of the postoffice connector service "
                             "before they become active.",
                             MsgIcon::Warning, "Warning");
             },
         .loads = false},
    });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Quota Settings", .frame = {8, 8, 360, 150}},
      {.name = "Label1", .kind = ControlKind::Label, .label = "When Mailbox Has Reached Quota:",
       .frame = {16, 26, 330, 16}, .container = "Frame1"},
      {.name = "cboQuotaChoice", .kind = ControlKind::Combo, .label = "When Mailbox Has Reached Quota:",
       .frame = {16, 44, 330, 20},
       .items = {"Send incoming email to the Postmaster mailbox", "Send notifications only"}, .container = "Frame1"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "Notifications When Quota is Reached:",
       .frame = {16, 70, 330, 16}, .container = "Frame1"},
      {.name = "cboQuotaNotification", .kind = ControlKind::Combo, .label = "Notifications When Quota is Reached:",
       .frame = {16, 88, 330, 20},
       .items = {"No notifications", "Notify mailbox and sender", "Notify sender only", "Notify mailbox only"},
       .container = "Frame1"},
      {.name = "Label5", .kind = ControlKind::Label, .label = "Quota Enumeration:", .frame = {16, 114, 330, 16},
       .container = "Frame1"},
      {.name = "cboQuotaEnumerationMode", .kind = ControlKind::Combo, .label = "Quota Enumeration:",
       .frame = {16, 132, 330, 20},
       .items = {"Only Inbox counts towards quota", "All users mail folders count towards quota"},
       .container = "Frame1"},
      {.name = "Frame3", .kind = ControlKind::Frame, .frame = {8, 166, 360, 70}},
      {.name = "chkAutoresponders", .kind = ControlKind::Check, .label = "Autoresponders Enabled",
       .frame = {16, 166, 200, 20}, .container = "Frame3"},
      {.name = "Label6", .kind = ControlKind::Label, .label = "Autorespond To Sender:", .frame = {16, 190, 330, 16},
       .container = "Frame3"},
      {.name = "cboAutoResponderReplyMode", .kind = ControlKind::Combo, .label = "Autorespond To Sender:",
       .frame = {16, 208, 330, 20},
       .items = {"Always respond to the sender", "Send one response per sender per day"}, .container = "Frame3"},
      {.name = "Frame2", .kind = ControlKind::Frame, .label = "General Settings", .frame = {8, 244, 360, 106}},
      {.name = "Label3", .kind = ControlKind::Label, .label = "Non-Delivery Receipt (NDR) Generation:",
       .frame = {16, 262, 330, 16}, .container = "Frame2"},
      {.name = "cboNDR", .kind = ControlKind::Combo, .label = "Non-Delivery Receipt (NDR) Generation:",
       .frame = {16, 280, 330, 20},
       .items = {"Generate NDRs", "Do not generate NDRs", "Use SMTP options to determine"}, .container = "Frame2"},
      {.name = "Label4", .kind = ControlKind::Label, .label = "Redirection handling:", .frame = {16, 306, 330, 16},
       .container = "Frame2"},
      {.name = "cboRedirection", .kind = ControlKind::Combo, .label = "Redirection handling:",
       .frame = {16, 324, 330, 20},
       .items = {"Normal redirection", "Remail from mailbox address", "Disable all redirections"},
       .container = "Frame2"},
  };
  Control& cboQuotaChoice = control("cboQuotaChoice");
  Control& cboQuotaNotification = control("cboQuotaNotification");
  Control& cboQuotaEnumerationMode = control("cboQuotaEnumerationMode");
  Control& chkAutoresponders = control("chkAutoresponders");
  Control& cboAutoResponderReplyMode = control("cboAutoResponderReplyMode");
  Control& cboNDR = control("cboNDR");
  Control& cboRedirection = control("cboRedirection");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeConnectorGeneralPage() { return std::make_unique<ppgGeneralv2>(); }

}  // namespace zv::console::ext
