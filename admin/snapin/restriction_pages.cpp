// The Restrictions tabs: how many messages a mailbox (ppgMailboxRestrictions)
// or every mailbox of a postoffice (ppgPORestrictions) may send through SMTP
// per hour. Both edit the same two options at their own level; a limit
// enabled for the postoffice overrides the mailboxes' own, and the mailbox
// page then only shows that it does.
#include "admin/console/scoped_option.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"

namespace zv::console {
namespace {

constexpr const char* kEnabledOption = "SMTP-Inbound-Message-UsageRestrictionEnabled";
constexpr const char* kLimitOption = "SMTP-Inbound-Message-UsageRestriction";
constexpr const char* kDefaultLimit = "100";
constexpr const char* kIntro =
    "Zelvane allows you to restrict the usage of particular messaging services. You can for example restrict the "
    "number of messages that can be sent per hour. ";

std::vector<ControlSpec> restrictionControls(const char* checkCaption, const std::string& message, bool warning) {
  std::vector<ControlSpec> controls = {
      {.name = "lblMessage", .kind = ControlKind::Label, .label = message, .frame = {12, 12, 330, 64}},
      {.name = "fraSMTP", .kind = ControlKind::Frame, .label = "SMTP", .frame = {12, 84, 330, 56}},
      {.name = "chkSMTPLimitEnabled", .kind = ControlKind::Check, .label = checkCaption, .frame = {24, 104, 190, 20},
       .container = "fraSMTP"},
      {.name = "txtSMTPLimit", .kind = ControlKind::Text, .frame = {218, 104, 50, 20}, .text = "0",
       .keys = KeyFilter::Digits, .container = "fraSMTP"},
      {.name = "lblMessagesPerHour", .kind = ControlKind::Label, .label = "messages per hour",
       .frame = {272, 106, 66, 16}, .container = "fraSMTP"},
  };
  if (warning)
    controls.push_back({.name = "lblWarning", .kind = ControlKind::Label,
                        .label = "Postoffice level restrictions are currently set and override individual mailbox "
                                 "settings. You can only make changes on a postoffice level.",
                        .frame = {12, 150, 330, 44}, .visible = false});
  return controls;
}

class RestrictionPage : public PostofficePage {
 protected:
  RestrictionPage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls, std::string help,
                  PageTexts texts)
      : PostofficePage(console, std::move(name), controls, std::move(help), std::move(texts)) {
    onClick("chkSMTPLimitEnabled", [this] {
      enableLimit();
      markChanged();
    });
    onChange("txtSMTPLimit", [this] { markChanged(); });
  }

  // Ticked: the limit can be typed; not ticked: it is greyed.
  void enableLimit() { txtSMTPLimit.setEnabled(chkSMTPLimitEnabled.checked()); }

  // The pair at one level into the controls; a failing read leaves its control.
  void readPair(ScopedOption& option) {
    try {
      chkSMTPLimitEnabled.setChecked(leadingNumber(option.get(kEnabledOption)) == 1);
    } catch (const std::exception&) {
    }
    try {
      const std::string limit = option.get(kLimitOption);
      txtSMTPLimit.setText(limit.empty() ? kDefaultLimit : limit);
    } catch (const std::exception&) {
    }
  }
  // Both are written, changed or not; the limit as typed.
  void writePair(ScopedOption& option) {
    option.set(kEnabledOption, chkSMTPLimitEnabled.checked() ? "1" : "0");
    option.set(kLimitOption, txtSMTPLimit.text());
  }

  Control& chkSMTPLimitEnabled = control("chkSMTPLimitEnabled");
  Control& txtSMTPLimit = control("txtSMTPLimit");
};

class ppgMailboxRestrictions : public RestrictionPage {
 public:
  explicit ppgMailboxRestrictions(Zelvane& console)
      : RestrictionPage(console, "ppgMailboxRestrictions", kControls, "zvhelp.chm::/mailboxrestrictions.htm",
                        {.loading = {.text = "Error loading mailbox restriction settings: "},
                         .saving = {.text = "Error saving restriction settings:"}}) {
    Bind({{.load = [this] { load(); },
           .apply =
               [this] {
                 ScopedOption mailbox = ScopedOption::mailbox(host_, postoffice_, mailbox_);
                 writePair(mailbox);
               }}});
  }

 protected:
  bool Applicable() override {
    if (override_) return false;
    // A new mailbox's sheet: its name is known once its General tab has
    // made it; before that there is no mailbox to write to (the empty name
    // would be the postoffice's template).
    if (mailbox_.empty() && context_) mailbox_ = (*context_)["mailbox"];
    return !mailbox_.empty();
  }

 private:
  void load() {
    mailbox_ = (*context_)["mailbox"];
    // Decided once: a later change on the postoffice's sheet is not followed.
    try {
      ScopedOption postoffice(host_, 1, postoffice_);
      override_ = leadingNumber(postoffice.get(kEnabledOption)) == 1;
    } catch (const std::exception&) {
    }
    if (override_) {
      chkSMTPLimitEnabled.setEnabled(false);
      txtSMTPLimit.setEnabled(false);
      control("lblMessagesPerHour").setEnabled(false);
      control("lblWarning").setVisible(true);
      return;
    }
    ScopedOption mailbox = ScopedOption::mailbox(host_, postoffice_, mailbox_);
    readPair(mailbox);
    enableLimit();
  }

  static inline const std::vector<ControlSpec> kControls = restrictionControls(
      "Limit SMTP usage to a maximum of",
      std::string(kIntro) +
          "Note: If you set a value for the postoffice it will override any settings you set for the mailbox.",
      true);
  std::string mailbox_;
  bool override_ = false;
};

class ppgPORestrictions : public RestrictionPage {
 public:
  explicit ppgPORestrictions(Zelvane& console)
      : RestrictionPage(console, "ppgPORestrictions", kControls, "zvhelp.chm::/postofficerestrictions.htm",
                        NumberedErrorTexts()) {
    Bind({{.load =
               [this] {
                 ScopedOption option = ScopedOption::postoffice(host_, postoffice_);
                 readPair(option);
                 enableLimit();
               },
           .apply =
               [this] {
                 ScopedOption option = ScopedOption::postoffice(host_, postoffice_);
                 writePair(option);
               }}});
  }

 private:
  static inline const std::vector<ControlSpec> kControls = restrictionControls(
      "Limit maximum SMTP recipients",
      std::string(kIntro) +
          "If you set a value for the postoffice it will override any settings you set for individual mailboxes.",
      false);
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailboxRestrictions);
ZV_CONSOLE_PAGE(ppgPORestrictions);

}  // namespace zv::console
