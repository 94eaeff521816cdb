// The W3C logging dialog.
#include "admin/services/frame/w3c_logging_dialog.h"

#include <stdexcept>

#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

const char* const kPeriods[] = {"Hourly", "Daily", "Weekly", "Monthly"};
const char* const kPatterns[] = {"exyymmddhh.log", "exyymmdd.log", "exyymmww.log", "exyymm.log"};
const char* const kTabs[] = {"General Properties", "Extended Properties"};

class LoggingForm : public Form {
 public:
  LoggingForm(const ServiceRegistry& registry, const W3CBinding& binding, const std::string& host)
      : Form("frmLogging", binding.word + " Logging", kControls),
        settings_(registry, *binding.schema),
        binding_(binding),
        host_(host) {
    // "Daily" as the dialog is designed, before its caption follows the options.
    optPeriod.setListIndex(1);
    onClick("tabLogging", [this] { showPanel(tabLogging.listIndex()); });
    onClick("optPeriod", [this] {
      if (optPeriod.listIndex() >= 0) lblLogName.setCaption(kPatterns[optPeriod.listIndex()]);
    });
    onClick("cmdBrowse", [this] {
      std::string folder = frmDirSelection::SelectDir(ui(), txtLogDir.text(), host_);
      if (!folder.empty()) txtLogDir.setText(folder);
    });
    onClick("cmdCancel", [this] { Unload(); });
    onClick("cmdOK", [this] { save(); });
  }

  void fill() {
    if (IsRemoteHost(host_)) cmdBrowse.setVisible(false);
    loadLogFields();
    loadRolloverFrequency();
    if (binding_.patternOfChoice) lblLogName.setCaption(kPatterns[optPeriod.listIndex()]);
    txtLogDir.setText(settings_.text(*logs().w3cDirectory, host_));
  }

  void Load() override {
    tabLogging.setListIndex(0);
    showPanel(0);
  }

 private:
  const LogSettings& logs() const { return binding_.schema->logs; }
  void showPanel(int index) {
    picPanel0.setVisible(index == 0);
    picPanel1.setVisible(index == 1);
  }

  std::string fieldText(int index) const {
    return binding_.uriStemSpelledRight && index == 7 ? std::string("URI Stem (cs-uri-stem)") : kW3CFields[index].text;
  }

  void loadLogFields() {
    for (int i = 0; i < 14; ++i) {
      lstProperties.addItem(fieldText(i));
      const char* name = kW3CFields[i].valueName;
      const bool on = binding_.fieldsAsText ? settings_.text(name, host_) == "1" : settings_.number(name, host_) == 1;
      lstProperties.setItemSelected(i, on);
    }
    lstProperties.setListIndex(0);
  }

  void loadRolloverFrequency() {
    const int32_t code = settings_.number(*logs().w3cRollover, host_);
    if (code < 0 || code > 3) return;
    optPeriod.setListIndex(code);
    lblLogName.setCaption(kPatterns[code]);
  }

  void save() {
    settings_.setText(*logs().w3cDirectory, txtLogDir.text(), host_);
    for (int code = 0; code < 4; ++code)
      if (optPeriod.listIndex() == code) settings_.setNumber(*logs().w3cRollover, code, host_);
    for (int i = 0; i < 14; ++i)
      settings_.setNumber(kW3CFields[i].valueName, lstProperties.itemSelected(i) ? 1 : 0, host_);
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "tabLogging", .kind = ControlKind::Option, .frame = {8, 8, 360, 44},
       .items = {kTabs[0], kTabs[1]}},
      {.name = "picPanel0", .kind = ControlKind::Frame, .frame = {8, 60, 360, 200}},
      {.name = "fraPeriod", .kind = ControlKind::Frame, .label = "Log Time Period", .frame = {16, 68, 340, 110},
       .container = "picPanel0"},
      {.name = "optPeriod", .kind = ControlKind::Option, .frame = {24, 84, 200, 88},
       .items = {kPeriods[0], kPeriods[1], kPeriods[2], kPeriods[3]},
       .buttons = {"optHourly", "optDaily", "optWeekly", "optMonthly"}, .container = "picPanel0"},
      {.name = "lblLogDir", .kind = ControlKind::Label, .label = "Log File Directory:", .frame = {16, 184, 200, 16},
       .container = "picPanel0"},
      {.name = "txtLogDir", .kind = ControlKind::Text, .label = "Log File Directory:", .frame = {16, 202, 250, 20},
       .container = "picPanel0"},
      {.name = "cmdBrowse", .kind = ControlKind::Button, .label = "Browse...", .frame = {276, 200, 80, 24},
       .container = "picPanel0"},
      {.name = "lblLogFile", .kind = ControlKind::Label, .label = "Log file name:", .frame = {16, 232, 100, 16},
       .container = "picPanel0"},
      {.name = "lblLogName", .kind = ControlKind::Label, .label = "exdmmyy.log", .frame = {120, 232, 200, 16},
       .container = "picPanel0"},
      {.name = "picPanel1", .kind = ControlKind::Frame, .frame = {8, 60, 360, 200}},
      {.name = "fraOptions", .kind = ControlKind::Frame, .label = "Logging Options", .frame = {16, 68, 340, 184},
       .container = "picPanel1"},
      {.name = "lstProperties", .kind = ControlKind::List, .frame = {24, 84, 324, 160}, .checkBoxes = true,
       .container = "picPanel1"},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {208, 268, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {292, 268, 76, 24},
       .isCancel = true},
  };
  Control& tabLogging = control("tabLogging");
  Control& picPanel0 = control("picPanel0");
  Control& picPanel1 = control("picPanel1");
  Control& optPeriod = control("optPeriod");
  Control& txtLogDir = control("txtLogDir");
  Control& cmdBrowse = control("cmdBrowse");
  Control& lblLogName = control("lblLogName");
  Control& lstProperties = control("lstProperties");

  ServiceSettings settings_;
  W3CBinding binding_;
  std::string host_;
};

}  // namespace

const W3CBinding* FindW3CBinding(const std::string& word) {
  static const W3CBinding kBindings[] = {
      {"POP", &popSchema()},
      {"IMAP", &imapSchema(), true},
      {"HTTPMAIL", &httpMailSchema(), false, true},
      {"POPC", &retrievalSchema()},
  };
  for (const W3CBinding& binding : kBindings)
    if (binding.word == word) return &binding;
  return nullptr;
}

void frmLogging::SetLogging(Ui& ui, const ServiceRegistry& registry, const std::string& word,
                            const std::string& host) {
  const W3CBinding* binding = FindW3CBinding(word);
  if (!binding) throw std::invalid_argument("no W3C logging settings for \"" + word + "\"");
  SetLogging(ui, registry, *binding, host);
}

void frmLogging::SetLogging(Ui& ui, const ServiceRegistry& registry, const W3CBinding& binding,
                            const std::string& host) {
  LoggingForm form(registry, binding, host);
  form.attachUi(&ui);
  form.fill();
  ui.ShowModal(form);
}

}  // namespace zv::console::ext
