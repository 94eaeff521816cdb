// Bound pages: a property page whose controls name the declared settings
// they show (common/settings/tables), loaded and applied by one frame.
//
// ROWS. A page lists its rows in the order apply writes them; loading reads
// them in the same order. A row binds a control to a setting with the
// conversion of its kind of control:
//   Text    a text box of a text (a number shows its decimal text)
//   Number  a text box of a number: the decimal text; apply writes the text
//           converted as the script language's CLng does (a text that is no
//           number raises "Type mismatch", which the saving box shows)
//   Check   a check box: ticked when the stored number is values[1] (1);
//           apply writes values[1] or values[0] (1 or 0)
//   Switch  a check box ticked for any number but 0; apply writes 1 or 0
//   Option  an option group, combo or list: the entry whose value is stored
//           (values, else the entry's index; `otherwise` when no entry has
//           it); apply writes the chosen entry's value (with none chosen,
//           that of `otherwise`, or nothing)
// A row may instead be a step of the page's own (load, apply), and any row
// may hold checks: each one that applies and fails refuses the apply (its
// message box, the focus on its control, the page left changed), so that
// the rows before it stay written and the rows after it are not. A row
// whose `when` does not hold is skipped at apply.
//
// ERRORS. What a failure while loading or applying shows is data of the
// page (ErrorBox): the text before the error's description, the icon and
// the title; an ErrorBox that is not caught lets the error leave the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "platform/console/property_sheet.h"
#include "platform/console/ui.h"

namespace zv::console {

// What the rows read and write: the declared settings of the page's server.
class SettingStore {
 public:
  virtual ~SettingStore() = default;
  virtual int32_t number(const settings::Setting& setting) const = 0;
  virtual std::string text(const settings::Setting& setting) const = 0;
  virtual void setNumber(const settings::Setting& setting, int32_t value) const = 0;
  virtual void setText(const settings::Setting& setting, const std::string& value) const = 0;
};

// The store of a page whose rows are all steps of their own (a
// std::logic_error for a row bound to a setting).
const SettingStore& NoSettings();

enum class Shown { Text, Number, Check, Switch, Option };

// A check of one row before its write. A check without a message refuses
// silently: it has asked or shown what it had to itself, and the page is
// left changed with the focus where it is.
struct RowCheck {
  // True when the control's value may be written.
  std::function<bool(const Control&)> passes{};
  std::string message{};
  MsgIcon icon = MsgIcon::Warning;
  std::string title = "Warning";
  std::string control{};         // the control checked and focused ("": the row's)
  std::function<bool()> when{};  // the check applies only while this holds
  // A message made when the check fails (instead of message).
  std::function<std::string()> messageOf{};
};

struct BoundRow {
  std::string control{};
  const settings::Setting* setting = nullptr;
  Shown shown = Shown::Text;
  std::vector<int32_t> values{};  // Check: {off, on}; Option: the value of each entry
  int otherwise = -1;             // Option: the entry of a value no entry has (-1: none chosen)
  std::vector<RowCheck> checks{};
  std::function<void()> load{};   // a step of the page's own in place of the setting's
  std::function<void()> apply{};
  std::function<bool()> when{};   // applied only while this holds
  std::function<void()> after{};  // runs after the row loaded (what follows its control)
  std::string step{};             // what the loading box names from this row on (ErrorBox::numbered)
  bool trimmed = false;           // Text, Number: blanks off both ends before the write
  bool loads = true;              // false: apply only
  bool applies = true;            // false: load only
};

// What a failure shows.
struct ErrorBox {
  std::string text{};             // before the error's description
  MsgIcon icon = MsgIcon::Error;
  std::string title = "Error";
  bool caught = true;             // false: the error is not caught
  // "text(number)description:step", the step of the row that was loading.
  bool numbered = false;
  std::string step{};             // the step before the first row's
  // The error as the box tells it (default: its description).
  std::function<std::string(const std::exception&)> describe{};
  bool staysChanged = false;      // the page is marked changed first (the sheet stays open)
};

struct PageTexts {
  ErrorBox loading;
  ErrorBox saving;
};

class BoundPage : public PropertyPage {
 public:
  BoundPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic, PageTexts texts);

  void Initialize(PageData& data) override;
  void ApplyChanges() override;

  const std::vector<BoundRow>& rows() const { return rows_; }

 protected:
  // The rows, in the order apply writes them (called by the constructor).
  void Bind(std::vector<BoundRow> rows) { rows_ = std::move(rows); }
  // Makes the store for the sheet's server; first step of Initialize.
  virtual const SettingStore& Attach(PageData& data) = 0;
  // Apply writes nothing unless this holds (by default: once attached).
  virtual bool Applicable() { return store_ != nullptr; }
  // An edit: marks the page (and the restart flag) once loading has finished.
  void Changed(bool restart = false);
  // A refused apply: the box, the page changed, the focus on the control.
  virtual void Refuse(Control& focus, const std::string& text, MsgIcon icon, const std::string& title);
  // Shows the box of a failure (or raises it again when it is not caught).
  void Fail(const ErrorBox& box, const std::exception& error, const std::string& step);
  bool attached() const { return store_ != nullptr; }
  const SettingStore& store() const { return *store_; }

  // The conversions of a row, for steps that write a row's control themselves.
  void loadRow(const BoundRow& row);
  void applyRow(const BoundRow& row);

  PageTexts texts_;
  bool loaded_ = false;
  bool restart_ = false;

 private:
  // False when a check refused.
  bool passes(const BoundRow& row);

  std::vector<BoundRow> rows_;
  const SettingStore* store_ = nullptr;
};

// The error's number as text (0 for an error of no numbered kind).
std::string ErrorNumberOf(const std::exception& error);

}  // namespace zv::console
