// A handler's step whose failure is reported in a message box: the box's
// text is the prefix and the error's description, with the box's buttons,
// icon and title as data, so that a handler reads
//
//   ReportErrors(ui(), {.prefix = "Error loading domains: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
//     ...
//   });
//
// Only std::exception is caught; anything else leaves the handler as before.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/console/ui.h"

namespace zv::console {

struct ErrorReport {
  std::string prefix{};  // before the error's description
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  std::string title{};
};

// Runs step; true when it ended without an error, false once the error is shown.
template <class Step>
bool ReportErrors(Ui& ui, const ErrorReport& report, Step&& step) {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const std::exception& e) {
    ui.MsgBox(report.prefix + e.what(), report.buttons, report.icon, report.title);
    return false;
  }
}

}  // namespace zv::console
