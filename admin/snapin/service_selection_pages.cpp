// The Service Selection tabs: which access services a mailbox
// (ppgEntMailbox) or the mailboxes of a postoffice (ppgEntPostoffice) may
// use, one drop-down list per service stored as an option "1" or "0". A
// service the postoffice denies shows "Access Denied" on the mailbox page;
// one that is not installed on the host shows "Not Installed". Installed
// means registered with the platform's service control (its display name)
// or, for WebMail, a web root set.
#include "admin/console/scoped_option.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "common/service_names.h"
#include "common/settings/tables/webmail.h"

namespace zv::console {
namespace {

constexpr const char* kEnabled = "Enabled";
constexpr const char* kDisabled = "Disabled";
constexpr const char* kNotInstalled = "Not Installed";
constexpr const char* kAccessDenied = "Access Denied";

struct Service {
  const char* list;
  const char* label;
  const char* option;
  const char* serviceKey;  // "" for WebMail: its web root decides
};

// In the order the pages load and save them; MAPI only on the postoffice page.
constexpr Service kServices[] = {
    {"lstSMTPStatus", "SMTP Service:", "SMTP", "ZVSMTPCS"},
    {"lstPOPStatus", "POP Service:", "POP", zv::services::kPop3Service},
    {"lstHTTPMailStatus", "HTTPMail Service:", "HTTPMail", zv::services::kHttpMailService},
    {"lstWebMailStatus", "WebMail Service:", "WebMail", ""},
    {"lstIMAPStatus", "IMAP Service:", "IMAP", zv::services::kImapService},
    {"lstMAPIStatus", "MAPI Service:", "MAPI", "ZVMAPIS"},
};
constexpr size_t kMailboxServices = 5;

std::vector<ControlSpec> serviceControls(const std::string& message, size_t count) {
  std::vector<ControlSpec> controls = {
      {.name = "lblMessage", .kind = ControlKind::Label, .label = message, .frame = {12, 12, 330, 48}},
  };
  for (size_t i = 0; i < count; ++i) {
    const bool mapi = i == 5;
    controls.push_back({.name = kServices[i].list, .kind = ControlKind::Combo, .label = kServices[i].label,
                        .frame = {150, 70 + static_cast<int>(i) * 28, 150, 20}, .visible = !mapi});
  }
  return controls;
}

class ServiceSelectionPage : public PostofficePage {
 protected:
  ServiceSelectionPage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls, std::string help,
                       size_t count, PageTexts texts)
      : PostofficePage(console, std::move(name), controls, std::move(help), std::move(texts)), count_(count) {
    for (size_t i = 0; i < count; ++i) onClick(kServices[i].list, [this] { markChanged(); });
  }

  bool installed(const Service& service) const {
    const ModRegistry& registry = snapIn().registry();
    const std::string& host = snapIn().CurrentHost;
    if (*service.serviceKey == '\0')
      return !registry
                  .getStringValue(std::string(settings::webmail::kKey), std::string(settings::webmail::WebRoot.name),
                                  host)
                  .empty();
    return !registry
                .getStringValue(std::string("SYSTEM\\CurrentControlSet\\Services\\") + service.serviceKey,
                                "DisplayName", host)
                .empty();
  }

  // Clears the list; false (and "Not Installed" chosen, the list greyed)
  // when the service is not installed, else "Enabled" and "Disabled".
  bool startList(const Service& service, Control& list) {
    list.clearItems();
    list.addItem(kEnabled);
    list.addItem(kDisabled);
    if (installed(service)) return true;
    list.addItem(kNotInstalled);
    list.setEnabled(false);
    list.setListIndex(2);
    return false;
  }

  // A level without a stored value counts as enabled.
  static void selectStored(ScopedOption& option, const Service& service, Control& list) {
    bool found = false;
    const std::string value = option.get(service.option, &found);
    list.setListIndex(!found || value == "1" ? 0 : 1);
  }

  // Every enabled list, changed or not; "Access Denied" writes nothing.
  void saveAll(ScopedOption& option) {
    for (size_t i = 0; i < count_; ++i) {
      Control& list = control(kServices[i].list);
      if (!list.enabled()) continue;
      const std::string chosen = list.text();
      if (chosen == kEnabled) option.set(kServices[i].option, "1");
      else if (chosen == kDisabled) option.set(kServices[i].option, "0");
    }
  }

  size_t count_;
};

class ppgEntMailbox : public ServiceSelectionPage {
 public:
  explicit ppgEntMailbox(Zelvane& console)
      : ServiceSelectionPage(console, "ppgEntMailbox", kControls, "zvhelp.chm::/mailboxserviceselection.htm",
                             kMailboxServices,
                             {.loading = {.text = "Error loading service settings:", .title = "Error!"},
                              .saving = {.text = "Error saving service settings:", .title = "Error!"}}) {
    Bind({{.load = [this] { load(); },
           .apply =
               [this] {
                 ScopedOption mailbox = ScopedOption::mailbox(host_, postoffice_, mailbox_);
                 saveAll(mailbox);
               }}});
  }

 private:
  void load() {
    mailbox_ = (*context_)["mailbox"];
    ScopedOption postoffice(host_, 1, postoffice_);
    ScopedOption mailbox = ScopedOption::mailbox(host_, postoffice_, mailbox_);
    for (size_t i = 0; i < kMailboxServices; ++i) {
      const Service& service = kServices[i];
      Control& list = control(service.list);
      if (!startList(service, list)) continue;
      if (postoffice.get(service.option) == "0") {
        list.addItem(kAccessDenied);
        // WebMail's denial can still be overridden for this mailbox.
        if (*service.serviceKey != '\0') list.setEnabled(false);
        list.setListIndex(2);
        continue;
      }
      selectStored(mailbox, service, list);
    }
  }

  static inline const std::vector<ControlSpec> kControls = serviceControls(
      "The services listed below can be enabled and disabled for this mailbox. A service the postoffice denies "
      "shows \"Access Denied\"; one that is not installed shows \"Not Installed\".",
      kMailboxServices);
  std::string mailbox_;
};

class ppgEntPostoffice : public ServiceSelectionPage {
 public:
  explicit ppgEntPostoffice(Zelvane& console)
      : ServiceSelectionPage(console, "ppgEntPostoffice", kControls, "zvhelp.chm::/postofficeserviceselection.htm",
                             std::size(kServices),
                             {.loading = {.text = "Error reading postoffice service restrictions: ", .title = "Error!"},
                              .saving = {.text = "Error saving postoffice service restrictions: ",
                                         .title = "Error!"}}) {
    Bind({{.load = [this] { SetListValues(); },
           .apply =
               [this] {
                 ScopedOption option(host_, 1, postoffice_);
                 saveAll(option);
               }}});
  }

 private:
  void SetListValues() {
    ScopedOption option(host_, 1, postoffice_);
    for (const Service& service : kServices) {
      Control& list = control(service.list);
      if (startList(service, list)) selectStored(option, service, list);
    }
  }

  static inline const std::vector<ControlSpec> kControls = serviceControls(
      "The services listed below can be enabled and disabled for this postoffice. An enabled service becomes "
      "available to all the users of the postoffice.",
      std::size(kServices));
};

}  // namespace

ZV_CONSOLE_PAGE(ppgEntMailbox);
ZV_CONSOLE_PAGE(ppgEntPostoffice);

}  // namespace zv::console
