// ppgSPF, the "Sender Policy Framework" page: SPF checking, rejection,
// local addresses exempt, the local whitelist policy and the best-guess
// policy, each policy stored only while its box is checked and without one
// leading "v=spf1 " (any case). Two hidden boxes pass their values through
// ("SPF Use Trusted Forwarders", "SPF Allow Backup MX"). No restart.
#include <strings.h>

#include "admin/smtp/pages/smtp_page.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// Maps the SPF settings to check boxes and two policy texts, and keeps the stored policies free of
// their version tag. The rows given to Bind load the boxes in order, and a final row that only
// loads calls follow to set which controls can be used. On apply the local policy is checked
// first, then the rows write their values, with the policy helper stripping the tag on the way.
// Clicks on the switches mark the page changed and call follow again, except while loaded_ is
// false.
constexpr char kPrefix[] = "v=spf1 ";

std::string withoutPrefix(const std::string& policy) {
  // 7 is the length of kPrefix with its trailing blank. "V=SPF1 mx -all" becomes "mx -all", while
  // "v=spf1" without the blank has 6 characters and stays as it is. Only one prefix is taken off,
  // so "v=spf1 v=spf1 mx" becomes "v=spf1 mx".
  if (policy.size() >= 7 && strncasecmp(policy.c_str(), kPrefix, 7) == 0) return policy.substr(7);
  return policy;
}

class ppgSPF : public SmtpPage {
 public:
  ppgSPF()
      : SmtpPage("ppgSPF", kControls, "zvhelp.chm::/smtpspf.htm",
                 {.loading = {.text = "Error reading SPF options"}, .saving = {.text = "Error saving SPF settings: "}}) {
    for (const char* box : {"chkEnable", "chkLocalPolicy", "chkNonePolicy"})
      onClick(box, [this] {
        // While the rows fill, neither marking nor enabling is wanted here: the last row calls
        // follow once all the boxes hold their stored values.
        if (!loaded_) return;
        Changed();
        follow();
      });
    for (const char* box : {"chkBlock", "chkPassLocal", "chkUseForwards", "chkMX", "chkAddForAuthenticated"})
      onClick(box, [this] { Changed(); });
    for (const char* box : {"txtLocalPolicy", "txtNonePolicy"}) onChange(box, [this] { Changed(); });
    namespace sm = settings::smtp;
    // The check on the local policy has a row of its own ahead of the others, so a refusal leaves
    // nothing written. That row does not load, because the policy row further down fills the same
    // box. The closing row has no control: it runs follow after loading and takes no part in
    // applying.
    Bind({
        {.control = "txtLocalPolicy",
         .checks = {{.passes = [](const Control& box) { return !box.text().empty(); },
                     .message = "You need to enter a local policy.",
                     .when = [this] { return chkLocalPolicy.checked(); }}},
         .loads = false},
        {.control = "chkEnable", .setting = &sm::SPFEnabled, .shown = Shown::Check},
        {.control = "chkBlock", .setting = &sm::SPFAction, .shown = Shown::Check},
        {.control = "chkUseForwards", .setting = &sm::SPFUseTrustedForwarders, .shown = Shown::Check},
        {.control = "chkMX", .setting = &sm::SPFAllowBackupMX, .shown = Shown::Check},
        {.control = "chkPassLocal", .setting = &sm::SPFPassLocalIPs, .shown = Shown::Check},
        {.control = "chkLocalPolicy", .setting = &sm::SPFLocalPolicyStatus, .shown = Shown::Check},
        policy(txtLocalPolicy, chkLocalPolicy, sm::SPFLocalPolicy),
        {.control = "chkNonePolicy", .setting = &sm::SPFBestGuessStatus, .shown = Shown::Check},
        policy(txtNonePolicy, chkNonePolicy, sm::SPFBestGuessPolicy),
        {.load = [this] { follow(); }, .applies = false},
    });
  }

 private:
  // Written only while its box is checked (the stored text is left as it is
  // otherwise), without the prefix.
  BoundRow policy(Control& text, Control& box, const settings::Setting& setting) {
    // Builds the row shared by both policies. The lambdas keep references to the controls and the
    // setting, so these must live as long as the page; the callers pass members of the page and
    // entries of the settings table. The condition looks at the policy's own box and not at
    // chkEnable, so a ticked policy is written even while SPF checking is off.
    return {.control = text.name(), .setting = &setting, .shown = Shown::Text,
            .apply =
                [this, &text, &setting] {
                  // The box shows what is stored; that is no edit.
                  loaded_ = false;
                  // Changing the text raises the box's change event, and Changed would mark the
                  // page as edited in the middle of an apply if loaded_ were still true.
                  text.setText(withoutPrefix(text.text()));
                  // Set back before the write, so a failing write does not leave the page deaf to
                  // later edits.
                  loaded_ = true;
                  // Takes the text from the box again, so what is stored is what the user now
                  // sees: "v=spf1 mx -all" typed leaves "mx -all" in both places.
                  store().setText(setting, text.text());
                },
            .when = [&box] { return box.checked(); }};
  }

  // Sets enabled states only and leaves ticks and texts alone, so switching SPF off and on again
  // brings the same choices back.
  void follow() {
    const bool on = chkEnable.checked();
    Enable({&chkBlock, &chkPassLocal, &chkLocalPolicy, &chkNonePolicy}, on);
    // A policy text needs both switches: with SPF on and chkLocalPolicy unticked, the tick box can
    // be used but its text is greyed out.
    txtLocalPolicy.setEnabled(on && chkLocalPolicy.checked());
    txtNonePolicy.setEnabled(on && chkNonePolicy.checked());
  }

  // chkUseForwards and chkMX are invisible but must stay in the list: their rows load the stored
  // values into them and write the same values back on apply. Both policy boxes take at most 1024
  // characters.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraSPF", .kind = ControlKind::Frame, .frame = {8, 8, 350, 330}},
      {.name = "chkEnable", .kind = ControlKind::Check, .label = "Enable SPF (Sender Policy Framework) checking",
       .frame = {16, 20, 330, 20}, .container = "fraSPF"},
      {.name = "chkBlock", .kind = ControlKind::Check, .label = "Reject emails from connections which fail SPF",
       .frame = {32, 44, 310, 20}, .container = "fraSPF"},
      {.name = "chkPassLocal", .kind = ControlKind::Check, .label = "Don't check connections from local IP addresses",
       .frame = {32, 68, 310, 20}, .container = "fraSPF"},
      {.name = "chkLocalPolicy", .kind = ControlKind::Check, .label = "Enable local SPF whitelist policy",
       .frame = {32, 96, 310, 20}, .container = "fraSPF"},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "The whitelist policy is applied after the 'all' keyword is found. Use this to add your own possible "
                "denials to inbound connections.",
       .frame = {48, 118, 294, 42}, .container = "fraSPF"},
      {.name = "txtLocalPolicy", .kind = ControlKind::Text, .label = "Enable local SPF whitelist policy",
       .frame = {48, 162, 294, 20}, .maxLength = 1024, .container = "fraSPF"},
      {.name = "chkNonePolicy", .kind = ControlKind::Check,
       .label = "Apply best-guess policy for domains without SPF records", .frame = {32, 194, 310, 20},
       .container = "fraSPF"},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "This policy will be applied to all domains that do not have a SPF record.",
       .frame = {48, 216, 294, 30}, .container = "fraSPF"},
      {.name = "txtNonePolicy", .kind = ControlKind::Text,
       .label = "Apply best-guess policy for domains without SPF records", .frame = {48, 248, 294, 20},
       .maxLength = 1024, .container = "fraSPF"},
      {.name = "chkUseForwards", .kind = ControlKind::Check, .label = "Enable trusted SPF forwarders",
       .frame = {32, 276, 310, 20}, .visible = false, .container = "fraSPF"},
      {.name = "chkMX", .kind = ControlKind::Check, .label = "Allow backup mail servers", .frame = {32, 300, 310, 20},
       .visible = false, .container = "fraSPF"},
      {.name = "cmdActions", .kind = ControlKind::Button, .label = "Actions...", .frame = {260, 300, 80, 24},
       .enabled = false, .visible = false, .container = "fraSPF"},
      {.name = "chkAddForAuthenticated", .kind = ControlKind::Check,
       .label = "Also add headers for authenticated senders ", .frame = {400, 20, 300, 20}, .visible = false},
      {.name = "chkAllForAuthenticated", .kind = ControlKind::Check,
       .label = "Don't reject failures for authenticated senders", .frame = {400, 44, 300, 20}, .visible = false},
      {.name = "chkFailureMessage", .kind = ControlKind::Check, .label = "Custom failure message",
       .frame = {400, 68, 300, 20}, .visible = false},
      {.name = "Text1", .kind = ControlKind::Text, .frame = {400, 92, 300, 20}, .enabled = false, .visible = false},
  };
  // Bound before the constructor body runs, which matters here because the body passes some of
  // them to policy by reference.
  Control& chkEnable = control("chkEnable");
  Control& chkBlock = control("chkBlock");
  Control& chkPassLocal = control("chkPassLocal");
  Control& chkLocalPolicy = control("chkLocalPolicy");
  Control& txtLocalPolicy = control("txtLocalPolicy");
  Control& chkNonePolicy = control("chkNonePolicy");
  Control& txtNonePolicy = control("txtNonePolicy");
  Control& chkUseForwards = control("chkUseForwards");
  Control& chkMX = control("chkMX");
};

}  // namespace

// The class is local to this file, so this function is how the page table in MakeSmtpPage reaches
// it.
std::unique_ptr<PropertyPage> MakeSpfPage() { return std::make_unique<ppgSPF>(); }

}  // namespace zv::console::ext
