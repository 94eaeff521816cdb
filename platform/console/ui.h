// The Ui port: everything a handler shows or asks. A handler calls these on
// the session's UI thread and a call that asks blocks until it is answered,
// so a handler reads as its behaviour is told ("ask; on Yes delete"). The front ends
// (zelvane-admin script, the web console) and the tests answer through
// PromptUi (prompt_ui.h); handlers never know which.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::console {

class Form;

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

struct FileChoice {
  enum class Mode { Open, Save, Folder };
  std::string title{};
  std::string filter{};   // "Text files (*.txt)|*.txt", as the common dialog takes it
  std::string initial{};  // proposed path
  Mode mode = Mode::Open;
};

class Ui {
 public:
  virtual ~Ui() = default;

  virtual MsgAnswer MsgBox(std::string_view text, MsgButtons buttons = MsgButtons::Ok,
                           MsgIcon icon = MsgIcon::None, std::string_view title = "") = 0;
  // The text typed; empty when cancelled (cancelled tells that apart).
  virtual std::string InputBox(std::string_view prompt, std::string_view title = "",
                               std::string_view defaultText = "", bool* cancelled = nullptr) = 0;
  // Loads the form, shows it and returns once it is unloaded.
  virtual void ShowModal(Form& form) = 0;
  // A path on the administered machine; empty when cancelled.
  virtual std::string ChooseFile(const FileChoice& choice) = 0;
  // Shows a file read-only (the viewer that stands in for a text editor); does not
  // wait. name must be a plain file name inside folder.
  virtual void ViewFile(std::string_view folder, std::string_view name, std::string_view title = "") = 0;
  // Runs argv (no shell) and returns its exit code once it has ended, -1 when
  // it cannot be started; the session keeps answering meanwhile.
  virtual int RunAndWait(const std::vector<std::string>& argv) = 0;
  // A help topic ("zvhelp.chm::/zelvane.htm").
  virtual void ShowHelp(std::string_view topic) = 0;

  virtual void SetClipboardText(std::string_view text) = 0;
  virtual std::string GetClipboardText() = 0;
};

}  // namespace zv::console
