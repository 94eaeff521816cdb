// The message boxes of the extensions come in two styles: a critical box
// (critical icon, title "Error") and a plain box (OK only, no icon, the
// extension's own default title, its library name). The routines shared by
// several extensions take the style, so each keeps the boxes it always had.
#pragma once

#include <string>

#include "platform/console/ui.h"

namespace zv::console::ext {

struct BoxStyle {
  bool plain = false;        // OK only, no icon, the default title
  std::string defaultTitle;  // the extension's library name ("ZVAdminSF")
};

inline BoxStyle criticalBoxes(std::string defaultTitle = "") { return {false, std::move(defaultTitle)}; }
inline BoxStyle plainBoxes(std::string defaultTitle) { return {true, std::move(defaultTitle)}; }

// An OK box with text: plain per the style, or with icon and title.
void ShowBox(Ui& ui, const BoxStyle& style, const std::string& text, MsgIcon icon, const std::string& title);
// A plain box whatever the style (the boxes that never have a title).
void ShowPlain(Ui& ui, const BoxStyle& style, const std::string& text);

}  // namespace zv::console::ext
