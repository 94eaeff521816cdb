// The base of the SMTP sheet's pages: the page life of smtp_pages.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "admin/console/bound_page.h"
#include "admin/console/page_context.h"
#include "admin/services/frame/service_registry.h"
#include "admin/smtp/smtp_settings.h"
#include "platform/console/property_sheet.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

inline constexpr char kSmtpLibrary[] = "ZVAdminSMTP";
inline constexpr char kRestartNotice[] =
    "The changes you have made require a restart of the SMTP service before they become active.";

// The pages are bound pages (admin/console/bound_page.h) over the SMTP
// connector's settings of the sheet's server: a row's declared setting is
// read and written through its row of the settings table.
class SmtpPage : public BoundPage {
 public:
  SmtpPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic, PageTexts texts);
  ~SmtpPage() override;

 protected:
  // The first steps of Initialize: the context, its server and the settings.
  const SettingStore& Attach(PageData& data) override;
  // A refused check: the page changed, the box, the focus on the box.
  void Refuse(Control& focus, const std::string& text, MsgIcon icon, const std::string& title) override;
  // The restart notice, once per sheet, when the restart flag is set.
  void RestartNotice(MsgIcon icon);
  // The row that shows it.
  BoundRow RestartRow(MsgIcon icon) {
    return {.apply = [this, icon] { RestartNotice(icon); }, .loads = false};
  }
  bool remote() const;
  bool bound() const { return smtp_ != nullptr; }
  const SMTPConnectorSettings& smtp() const { return *smtp_; }
  // Shorthands for the settings of the page's server.
  int32_t number(std::string_view stem) const { return smtp_->number(stem, server_); }
  std::string text(std::string_view stem) const { return smtp_->text(stem, server_); }
  void setNumber(std::string_view stem, int32_t value) const { smtp_->setNumber(stem, value, server_); }
  void setText(std::string_view stem, const std::string& value) const { smtp_->setText(stem, value, server_); }
  // A check box's value: 1 or 0.
  static int32_t OnOff(const Control& box) { return box.checked() ? 1 : 0; }
  // The box shown enabled or not (the colours follow the state).
  static void Enable(std::initializer_list<Control*> controls, bool on);

  clsPPG* context_ = nullptr;
  std::string server_;

 private:
  class Store;
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<SMTPConnectorSettings> smtp_;
  std::unique_ptr<Store> serverStore_;
};

// A page's number from a box as the pages convert it (CLng); the script
// language's error otherwise. BoxInteger: the same as a 16-bit number (CInt).
int32_t BoxNumber(const Control& box);
int16_t BoxInteger(const std::string& text);
// A stored value as a check box holds it: 0, 1 or 2; anything else fails
// ("Invalid property value").
int32_t CheckBoxValue(int32_t stored);
// The text is a number and, as a floating-point number, value holds it.
bool NumberValue(const std::string& text, double& value);

// The pages, one file each.
std::unique_ptr<PropertyPage> MakeGeneralPage();
std::unique_ptr<PropertyPage> MakeAdvancedPage();
std::unique_ptr<PropertyPage> MakeDeliveryPage();
std::unique_ptr<PropertyPage> MakeSmartHostPage();
std::unique_ptr<PropertyPage> MakeLoggingPage();
std::unique_ptr<PropertyPage> MakeSpfPage();
std::unique_ptr<PropertyPage> MakeRelayPage();
std::unique_ptr<PropertyPage> MakeSecurityPage();
std::unique_ptr<PropertyPage> MakeInboundPage();
std::unique_ptr<PropertyPage> MakeOutboundPage();
std::unique_ptr<PropertyPage> MakeIPBlockingPage();
std::unique_ptr<PropertyPage> MakeGreylistingPage();
std::unique_ptr<PropertyPage> MakeWhitelistPage();
std::unique_ptr<PropertyPage> MakeBlockedAddressesPage();
std::unique_ptr<PropertyPage> MakeDNSBlacklistsPage();

// The DNS blacklist dialogs' shared parts: the text of a record type (1, 2,
// 12, 15; "" for others) and this machine's service keys in the registry's
// order ("Not configured for any blacklists." when the key is missing).
std::string RecordTypeText(int32_t recordType);
std::vector<std::string> BlacklistServiceKeys(Ui& ui);

}  // namespace zv::console::ext
