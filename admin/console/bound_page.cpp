// The bound page frame.
#include "admin/console/bound_page.h"

#include <stdexcept>

#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"
#include "platform/console/errors.h"

namespace zv::console {
namespace {

std::string trimBlanks(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

int32_t onValue(const BoundRow& row) { return row.values.size() == 2 ? row.values[1] : 1; }
int32_t offValue(const BoundRow& row) { return row.values.size() == 2 ? row.values[0] : 0; }

class NoStore : public SettingStore {
 public:
  int32_t number(const settings::Setting& setting) const override { refuse(setting); }
  std::string text(const settings::Setting& setting) const override { refuse(setting); }
  void setNumber(const settings::Setting& setting, int32_t) const override { refuse(setting); }
  void setText(const settings::Setting& setting, const std::string&) const override { refuse(setting); }

 private:
  [[noreturn]] static void refuse(const settings::Setting& setting) {
    throw std::logic_error("the page binds no setting \"" + std::string(setting.name) + "\"");
  }
};

}  // namespace

const SettingStore& NoSettings() {
  static const NoStore none;
  return none;
}

std::string ErrorNumberOf(const std::exception& error) {
  if (auto* console = dynamic_cast<const ConsoleError*>(&error)) return std::to_string(console->number());
  if (auto* automation = dynamic_cast<const automation::AutomationError*>(&error))
    return std::to_string(automation->info().number);
  return "0";
}

BoundPage::BoundPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic,
                     PageTexts texts)
    : PropertyPage(std::move(name), controls, std::move(helpTopic)), texts_(std::move(texts)) {}

void BoundPage::loadRow(const BoundRow& row) {
  if (row.load) {
    row.load();
    return;
  }
  if (!row.setting) return;
  Control& box = control(row.control);
  switch (row.shown) {
    case Shown::Text:
      box.setText(row.setting->kind == settings::Kind::Number ? std::to_string(store_->number(*row.setting))
                                                              : store_->text(*row.setting));
      break;
    case Shown::Number: box.setText(std::to_string(store_->number(*row.setting))); break;
    case Shown::Check: box.setChecked(store_->number(*row.setting) == onValue(row)); break;
    case Shown::Switch: box.setChecked(store_->number(*row.setting) != 0); break;
    case Shown::Option: {
      const int32_t stored = store_->number(*row.setting);
      int entry = row.otherwise;
      if (row.values.empty()) {
        if (stored >= 0 && stored < box.listCount()) entry = stored;
      } else {
        for (size_t at = 0; at < row.values.size(); ++at)
          if (row.values[at] == stored) {
            entry = static_cast<int>(at);
            break;
          }
      }
      if (entry >= 0) box.setListIndex(entry);
      break;
    }
  }
}

void BoundPage::applyRow(const BoundRow& row) {
  if (row.apply) {
    row.apply();
    return;
  }
  if (!row.setting) return;
  const Control& box = control(row.control);
  switch (row.shown) {
    case Shown::Text:
      store_->setText(*row.setting, row.trimmed ? trimBlanks(box.text()) : box.text());
      break;
    case Shown::Number: {
      const std::string text = row.trimmed ? trimBlanks(box.text()) : box.text();
      store_->setNumber(*row.setting, automation::Variant::text(text).toLong());
      break;
    }
    case Shown::Check:
    case Shown::Switch: store_->setNumber(*row.setting, box.checked() ? onValue(row) : offValue(row)); break;
    case Shown::Option: {
      const int count = row.values.empty() ? box.listCount() : static_cast<int>(row.values.size());
      int entry = box.listIndex();
      if (entry < 0 || entry >= count) entry = row.otherwise;
      if (entry < 0) break;
      store_->setNumber(*row.setting, row.values.empty() ? entry : row.values[static_cast<size_t>(entry)]);
      break;
    }
  }
}

bool BoundPage::passes(const BoundRow& row) {
  for (const RowCheck& check : row.checks) {
    if (check.when && !check.when()) continue;
    Control& box = control(check.control.empty() ? row.control : check.control);
    if (check.passes(box)) continue;
    if (check.message.empty() && !check.messageOf) SetChanged();
    else Refuse(box, check.messageOf ? check.messageOf() : check.message, check.icon, check.title);
    return false;
  }
  return true;
}

void BoundPage::Initialize(PageData& data) {
  std::string step = texts_.loading.step;
  try {
    loaded_ = false;
    restart_ = false;
    store_ = &Attach(data);
    for (const BoundRow& row : rows_) {
      if (!row.step.empty()) step = row.step;
      if (!row.loads) continue;
      loadRow(row);
      if (row.after) row.after();
    }
    loaded_ = true;
  } catch (const std::exception& error) {
    Fail(texts_.loading, error, step);
  }
}

void BoundPage::ApplyChanges() {
  if (!Applicable()) return;
  try {
    for (const BoundRow& row : rows_) {
      if (!row.applies || (row.when && !row.when())) continue;
      if (!passes(row)) return;
      applyRow(row);
    }
  } catch (const std::exception& error) {
    Fail(texts_.saving, error, {});
  }
}

void BoundPage::Changed(bool restart) {
  if (!loaded_) return;
  SetChanged();
  if (restart) restart_ = true;
}

void BoundPage::Refuse(Control& focus, const std::string& text, MsgIcon icon, const std::string& title) {
  ui().MsgBox(text, MsgButtons::Ok, icon, title);
  SetChanged();
  focus.setFocus();
}

void BoundPage::Fail(const ErrorBox& box, const std::exception& error, const std::string& step) {
  if (!box.caught) throw;
  if (box.staysChanged) SetChanged();
  const std::string description = box.describe ? box.describe(error) : std::string(error.what());
  const std::string text =
      box.numbered ? box.text + "(" + ErrorNumberOf(error) + ")" + description + ":" + step : box.text + description;
  ui().MsgBox(text, MsgButtons::Ok, box.icon, box.title);
}

}  // namespace zv::console
