// What the console's own property pages share: the snap-in they belong to
// (CurrentHost, the modules, the operations), the loaded flag that keeps
// Initialize's filling of the controls from marking the page changed, and
// the refusal of an apply (the page marked changed again, the message, the
// focus on the control at fault).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "admin/console/zelvane_snapin.h"
#include "platform/console/console.h"

namespace zv::console {

class ConsolePage : public PropertyPage {
 public:
  ConsolePage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic)
      : PropertyPage(std::move(name), controls, std::move(helpTopic)), console_(console) {}

 protected:
  Zelvane& snapIn() const { return console_; }
  const ModConfig& config() const { return console_.config(); }
  // The console's shared look-ups, on CurrentHost.
  ModMain operations() const { return ModMain(ui(), console_.CurrentHost); }

  void markChanged() {
    if (loaded_) SetChanged();
  }
  // Ends an apply: nothing written, the sheet stays open on this page.
  void refuse(std::string_view message, MsgIcon icon, std::string_view title, Control* focus = nullptr) {
    SetChanged();
    ui().MsgBox(message, MsgButtons::Ok, icon, title);
    if (focus) focus->setFocus();
  }

  bool loaded_ = false;

 private:
  Zelvane& console_;
};

// A value typed into a box that becomes one line of a stored text (a header
// line, a record field): CR and LF are refused, as they would start another.
inline bool isSingleLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace zv::console
