// The extensions' two box styles.
#include "admin/common/extension_messages.h"

namespace zv::console::ext {

void ShowBox(Ui& ui, const BoxStyle& style, const std::string& text, MsgIcon icon, const std::string& title) {
  if (style.plain) {
    ShowPlain(ui, style, text);
    return;
  }
  ui.MsgBox(text, MsgButtons::Ok, icon, title);
}

void ShowPlain(Ui& ui, const BoxStyle& style, const std::string& text) {
  ui.MsgBox(text, MsgButtons::Ok, MsgIcon::None, style.defaultTitle);
}

}  // namespace zv::console::ext
