// ppgMailboxPresets, the "Mailbox Presets" tab of a postoffice: fourteen
// mailbox options preset for the postoffice's new mailboxes, shown as a
// tree and edited one at a time in frmOptionValue. They are the options of
// the mailbox with the empty name ("<postoffice>/"), which the options store
// keeps in the postoffice's MAILBOX.SYS, the template every mailbox created
// on this machine copies.
#include <string>
#include <string_view>
#include <vector>

#include "admin/console/error_report.h"
#include "admin/console/scoped_option.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "admin/snapin/snapin_text.h"

namespace zv::console {
namespace {

struct Preset {
  const char* option;
  const char* prefix;
  int16_t kind;  // of frmOptionValue: 1 enabled/disabled, 2 number, 3 time zone, 4 character set, 5 format
  const char* group;
};

constexpr const char* kGeneral = "general";
constexpr const char* kWebmail = "webmailroot";

// In the order they are shown and written.
constexpr Preset kPresets[] = {
    {"SMTP", "SMTP Access - ", 1, kGeneral},
    {"POP", "POP Access - ", 1, kGeneral},
    {"HTTPMail", "HTTPMail Access - ", 1, kGeneral},
    {"WebMail", "Webmail Access - ", 1, kGeneral},
    {"IMAP", "IMAP Access - ", 1, kGeneral},
    {"SMTP-Inbound-Message-UsageRestrictionEnabled", "SMTP Inbound message restriction enabled - ", 1, kGeneral},
    {"SMTP-Inbound-Message-UsageRestriction", "SMTP Inbound message restriction - ", 2, kGeneral},
    {"CharSet", "Characterset - ", 4, kWebmail},
    {"TimeZone", "Timezone - ", 3, kWebmail},
    {"MsgFormat", "Message format -", 5, kWebmail},
    {"WebMail-MessagesPerPage", "Messages per page - ", 2, kWebmail},
    {"WebMail-UseDeletedItemsFolder", "Use deleted items folder - ", 1, kWebmail},
    {"WebMail-ClearDeletedOnLogOff", "Clear deleted items on logoff - ", 1, kWebmail},
    {"WebMail-AllowNewWindows", "Open in new window - ", 1, kWebmail},
};

// The text before the first dash (its blank kept), and the rest trimmed: a
// value may hold dashes of its own ("UTF-8").
void split(const std::string& entry, std::string& label, std::string& value) {
  const size_t dash = entry.find('-');
  label = entry.substr(0, dash);
  value = dash == std::string::npos ? "" : text::trimBlanks(entry.substr(dash + 1));
}

std::string labelOf(const Preset& preset) {
  std::string label, value;
  split(preset.prefix, label, value);
  return label;
}

class ppgMailboxPresets : public ConsolePage {
 public:
  explicit ppgMailboxPresets(Zelvane& console) : ConsolePage(console, "ppgMailboxPresets", kControls, "") {
    onDblClick("treePresets", [this] { edit(); });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading the mailbox presets: ", .icon = MsgIcon::Error, .title = "Error"},
                 [&] {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      treePresets.clearRows();
      ScopedOption option = options();
      for (const auto& [key, text] : {std::pair{kGeneral, "General"}, std::pair{kWebmail, "Webmail"}}) {
        treePresets.addRow(key, {text});
        for (const Preset& preset : kPresets) {
          if (std::string_view(preset.group) != key) continue;
          const std::string stored = option.get(preset.option);
          const std::string shown = preset.kind == 1 ? (stored == "0" ? "Disabled" : "Enabled") : stored;
          treePresets.addRow(preset.option, {preset.prefix + shown}, key);
        }
      }
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving the mailbox presets: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      ScopedOption option = options();
      for (const Preset& preset : kPresets) {
        Control::Row* row = treePresets.findRow(preset.option);
        if (!row || row->cells.empty()) continue;
        std::string label, value;
        split(row->cells.front(), label, value);
        if (preset.kind == 1) value = value == "Disabled" ? "0" : "1";
        option.set(preset.option, value);
      }
    });
  }

 private:
  // The template mailbox of the postoffice, never a mailbox of the sheet.
  ScopedOption options() const { return ScopedOption(host_, 2, postoffice_ + "/"); }

  void edit() {
    Control::Row* row = treePresets.selectedRow();
    if (!row || row->cells.empty()) return;
    std::string label, value;
    split(row->cells.front(), label, value);
    const Preset* preset = nullptr;
    for (const Preset& p : kPresets)
      if (labelOf(p) == label) preset = &p;
    if (!preset) return;  // a group
    // The editor opens on the entry's state: it knows "0" for Disabled.
    if (preset->kind == 1) value = value == "Disabled" ? "0" : "1";
    const std::string result = frmOptionValue::GetValue(snapIn(), preset->kind, value);
    if (result.empty()) return;
    // Found again: the editor's prompts may have run other handlers.
    if (Control::Row* edited = treePresets.findRow(preset->option)) {
      edited->cells = {preset->prefix + result};
      SetChanged();
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "You are able to set presets for new mailboxes created. Double click to edit a preset.",
       .frame = {12, 12, 330, 32}},
      {.name = "treePresets", .kind = ControlKind::Tree, .frame = {12, 48, 330, 250}},
      // Nothing is bound to it yet.
      {.name = "Command1", .kind = ControlKind::Button, .label = "Apply to other...", .frame = {232, 306, 110, 24},
       .enabled = false},
  };
  Control& treePresets = control("treePresets");
  std::string postoffice_, host_;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailboxPresets);

}  // namespace zv::console
