// The language tool's main window frmMain: a translator picks an
// application, a base and a language, sees the tokens of the base map with
// their English value and translation, saves an edited translation ("Update
// File"), adds and removes tokens and languages, applies the translation to
// the web content and submits token files by mail.
#pragma once

#include <memory>

#include "platform/console/controls.h"

namespace zv::language {

inline constexpr char kMainWindowCaption[] = "Zelvane Language Translation Tool";

std::unique_ptr<zv::console::Form> newMainWindow();

}  // namespace zv::language
