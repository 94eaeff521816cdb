// A dialog that asks for one text: a line of explanation, the box (txtIP,
// the name the Add Host and Add Domain dialogs give it), OK and Cancel. OK
// runs the check: a message keeps the dialog open with the warning (title
// "Error") and the focus in the box; none closes it with the text as the
// result. Cancel and the close box leave the result empty.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "admin/console/console_utilities.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::console {

class TextPromptForm : public Form {
 public:
  // check: "" to accept the text, else the message to show.
  TextPromptForm(std::string name, std::string caption, std::string explanation, int maxLength,
                 std::function<std::string(const std::string&)> check)
      : Form(std::move(name), std::move(caption), controlsOf(std::move(explanation), maxLength)),
        check_(std::move(check)) {
    onClick("cmdOK", [this] {
      const std::string problem = check_(txtIP.text());
      if (!problem.empty()) {
        ui().MsgBox(problem, MsgButtons::Ok, MsgIcon::Warning, "Error");
        txtIP.setFocus();
        return;
      }
      result = txtIP.text();
      Unload();
    });
    onClick("cmdCancel", [this] {
      result.clear();
      Unload();
    });
  }
  void Load() override { IsTabKeyPressed(); }

  std::string result;

 private:
  static std::vector<ControlSpec> controlsOf(std::string explanation, int maxLength) {
    return {
        {.name = "Label1", .kind = ControlKind::Label, .label = std::move(explanation), .frame = {12, 12, 300, 40}},
        {.name = "txtIP", .kind = ControlKind::Text, .frame = {12, 56, 300, 20}, .maxLength = maxLength},
        {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {152, 88, 76, 24}, .isDefault = true},
        {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 88, 76, 24},
         .isCancel = true},
    };
  }

  std::function<std::string(const std::string&)> check_;
  Control& txtIP = control("txtIP");
};

}  // namespace zv::console
