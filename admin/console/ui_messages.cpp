// The modules' message boxes on the host model's Ui.
#include "admin/console/ui_messages.h"

#include "platform/console/ui.h"

namespace zv::console {
namespace {

// Shows a module's message through the function MessagesOn returns, which holds the Ui by
// reference; iconOf picks the icon, and a value outside its cases ends as no icon.
MsgIcon iconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Critical: return MsgIcon::Error;
    case MessageIcon::Exclamation: return MsgIcon::Warning;
    case MessageIcon::Information: return MsgIcon::Information;
    case MessageIcon::None: break;
  }
  return MsgIcon::None;
}

}  // namespace

ShowMessage MessagesOn(Ui& ui) {
  return [&ui](const std::string& text, const std::string& title, MessageIcon icon) {
    ui.MsgBox(text, MsgButtons::Ok, iconOf(icon), title);
  };
}

}  // namespace zv::console
