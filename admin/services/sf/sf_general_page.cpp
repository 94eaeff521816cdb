// The postoffice connector sheet's "General" page.
#include "admin/services/frame/service_page.h"
#include "admin/services/sf/sf_pages.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

class ppgGeneralv2 : public SettingsPage {
 public:
  ppgGeneralv2()
      : SettingsPage("ppgGeneralv2", kControls, "zvhelp.chm::/postofficeconnectoroptions.htm", kServiceRegistry,
                     "ZVAdminSF", postofficeConnectorSchema()) {
    for (const char* list : {"cboQuotaChoice", "cboNDR"}) onClick(list, [this] { Changed(false); });
    for (const char* list : {"cboQuotaNotification", "cboQuotaEnumerationMode", "cboRedirection",
                             "cboAutoResponderReplyMode"})
      onClick(list, [this] { Changed(true); });
    onClick("chkAutoresponders", [this] {
      Changed(true);
      cboAutoResponderReplyMode.setEnabled(chkAutoresponders.checked());
    });
  }

  void Initialize(PageData& data) override {
    try {
      Bind(data);
      restart_ = false;
      const ServiceSettings& s = settings();
      chkAutoresponders.setChecked(s.number("Auto Responders Enabled", server_) == 1);
      cboAutoResponderReplyMode.setEnabled(chkAutoresponders.checked());
      cboQuotaChoice.setListIndex(s.number("Postmaster Receives Mail When Quota Exceeded", server_) == 1 ? 0 : 1);
      select(cboQuotaNotification, s.number("Quota Exceeded Notification Mode", server_));
      select(cboQuotaEnumerationMode, s.number("Quota Enumeration Mode", server_));
      select(cboAutoResponderReplyMode, s.number("Auto Responder Reply Mode", server_));
      select(cboNDR, s.number("No NDR Generation", server_));
      if (s.number("Redirection Enabled", server_) == 0) cboRedirection.setListIndex(2);
      else {
        const int32_t remailing = s.number("Force Remailing", server_);
        if (remailing == 0 || remailing == 1) cboRedirection.setListIndex(remailing);
      }
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error loading postoffice connector settings:") + e.what(), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    if (!settings_) return;
    const ServiceSettings& s = settings();
    auto write = [&](const char* name, const Control& list) {
      if (list.listIndex() >= 0) s.setNumber(name, list.listIndex(), server_);
    };
    try {
      s.setNumber("Postmaster Receives Mail When Quota Exceeded", cboQuotaChoice.listIndex() == 0 ? 1 : 0, server_);
      write("Quota Exceeded Notification Mode", cboQuotaNotification);
      write("Quota Enumeration Mode", cboQuotaEnumerationMode);
      write("No NDR Generation", cboNDR);
      const int redirection = cboRedirection.listIndex();
      if (redirection == 0 || redirection == 1) s.setNumber("Force Remailing", redirection, server_);
      if (redirection >= 0) s.setNumber("Redirection Enabled", redirection == 2 ? 0 : 1, server_);
      if (chkAutoresponders.checked()) {
        s.setNumber("Auto Responders Enabled", 1, server_);
        write("Auto Responder Reply Mode", cboAutoResponderReplyMode);
      } else {
        s.setNumber("Auto Responders Enabled", 0, server_);
        cboAutoResponderReplyMode.setEnabled(false);
      }
      RestartNotice(context_->SMTPDone,
                    "The changes you have made require a restart of the postoffice connector service before they "
                    "become active.",
                    MsgIcon::Warning, "Warning");
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving postoffice connector settings:") + e.what(), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

 private:
  // The entry of that index; none for a code the list does not have.
  static void select(Control& list, int32_t code) { list.setListIndex(code >= 0 && code < list.listCount() ? code : -1); }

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
