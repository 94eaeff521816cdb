// The SMTP pages' base and the sheet's page classes.
#include "admin/smtp/pages/smtp_page.h"

#include <stdexcept>

#include "admin/common/list_compare.h"
#include "admin/console/console_utilities.h"
#include "admin/console/ui_messages.h"
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "platform/automation/variant.h"

namespace zv::console::ext {

// Gives the SMTP pages a settings store tied to one server, so that a page's rows need to know
// neither the server nor how a setting is named in the connector's table. Attach builds the chain
// of registry, connector settings and store when a page opens, and the base page then reads and
// writes through the store it returns. The remaining functions serve the pages with message boxes,
// enabling and conversions, and MakeSmtpPage picks the page to build.
class SmtpPage::Store : public SettingStore {
 public:
  Store(const SMTPConnectorSettings& smtp, std::string server) : smtp_(smtp), server_(std::move(server)) {}
  int32_t number(const settings::Setting& setting) const override { return smtp_.number(stem(setting), server_); }
  std::string text(const settings::Setting& setting) const override { return smtp_.text(stem(setting), server_); }
  void setNumber(const settings::Setting& setting, int32_t value) const override {
    smtp_.setNumber(stem(setting), value, server_);
  }
  void setText(const settings::Setting& setting, const std::string& value) const override {
    smtp_.setText(stem(setting), value, server_);
  }

 private:
  std::string_view stem(const settings::Setting& setting) const { return smtp_.row(setting).stem; }

  // Held by reference, not owned. SmtpPage declares smtp_ before serverStore_, so the store is
  // destroyed first.
  const SMTPConnectorSettings& smtp_;
  std::string server_;
};

SmtpPage::SmtpPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic, PageTexts texts)
    : BoundPage(std::move(name), controls, std::move(helpTopic), std::move(texts)) {}

// Defined here because Store is incomplete in the header, and unique_ptr needs the full type to
// delete it.
SmtpPage::~SmtpPage() = default;

const SettingStore& SmtpPage::Attach(PageData& data) {
  IsTabKeyPressed();
  // Points into the sheet's data without owning it, so the data must outlive the page's use of it.
  context_ = &data.as<clsPPG>();
  server_ = context_->Domain;
  // The order is fixed: the settings are built on the registry, and the store on the settings.
  registry_ = std::make_unique<ServiceRegistry>(kSmtpRegistry, MessagesOn(ui()), kSmtpLibrary);
  smtp_ = std::make_unique<SMTPConnectorSettings>(*registry_);
  serverStore_ = std::make_unique<Store>(*smtp_, server_);
  return *serverStore_;
}

void SmtpPage::Refuse(Control& focus, const std::string& text, MsgIcon icon, const std::string& title) {
  SetChanged();
  ui().MsgBox(text, MsgButtons::Ok, icon, title);
  // Comes after the message box, so the user is back on the refused control once the box is
  // closed.
  focus.setFocus();
}

void SmtpPage::RestartNotice(MsgIcon icon) {
  // The null test covers a call made before Attach has set the context.
  if (!context_ || context_->SMTPDone || !restart_) return;
  context_->SMTPDone = true;
  ui().MsgBox(kRestartNotice, MsgButtons::Ok, icon, "Warning");
}

bool SmtpPage::remote() const { return IsRemoteHost(server_); }

void SmtpPage::Enable(std::initializer_list<Control*> controls, bool on) {
  for (Control* control : controls) control->setEnabled(on);
}

int32_t BoxNumber(const Control& box) { return ToLong(box.text()); }

int16_t BoxInteger(const std::string& text) { return automation::Variant::text(text).toInteger(); }

int32_t CheckBoxValue(int32_t stored) {
  if (stored < 0 || stored > 2) throw std::runtime_error("Invalid property value");
  return stored;
}

bool NumberValue(const std::string& text, double& value) { return IsNumericText(text, value); }

std::unique_ptr<PropertyPage> MakeSmtpPage(const std::string& pageClass) {
  // The table holds function pointers, so a lookup builds just the matching page: "ppgSPF" calls
  // MakeSpfPage. Names are compared exactly, including case.
  static const std::pair<const char*, std::unique_ptr<PropertyPage> (*)()> kPages[] = {
      {"ppgSMTPOptions", MakeGeneralPage},   {"ppgAdvSMTPOptions", MakeAdvancedPage},
      {"ppgDelivery", MakeDeliveryPage},     {"ppgSmartHost", MakeSmartHostPage},
      {"ppgLogging", MakeLoggingPage},       {"ppgSPF", MakeSpfPage},
      {"ppgAuthentication", MakeRelayPage},  {"ppgSecurityv2", MakeSecurityPage},
      {"ppgInboundv2", MakeInboundPage},     {"ppgOutbound", MakeOutboundPage},
      {"ppgIPBlocklist", MakeIPBlockingPage}, {"ppgGreylisting", MakeGreylistingPage},
      {"ppgWhitelist", MakeWhitelistPage},   {"ppgBlockedAddresses", MakeBlockedAddressesPage},
      {"ppgDNSBlacklists", MakeDNSBlacklistsPage},
  };
  for (const auto& [name, make] : kPages)
    if (pageClass == name) return make();
  return nullptr;
}

}  // namespace zv::console::ext
