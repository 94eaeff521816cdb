// The prompts of a tool run from its command line, where no window is
// open. Each message box goes to standard error and to the tool's log with
// its title; its answer is a line on standard input: "yes", "no", "ok",
// "cancel" or "retry" (any case; an answer the box has no button for is
// asked again), and an empty line or the end of input takes the box's first
// button, so an unattended run never blocks. An input box takes its line
// as the text typed (empty or the end of input: its proposed text); what
// is typed is never logged. A dialog cannot be shown: it is loaded and
// closed as its close box would (what its cancel choice does), and that is
// logged. A file choice is cancelled, a file to view is named, help is
// ignored.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include "platform/console/ui.h"

namespace zv::tools {

class ToolLog;

class CommandLinePrompts : public zv::console::Ui {
 public:
  // title: the application's title, for boxes without one of their own.
  CommandLinePrompts(ToolLog* log, std::string title, std::istream& in, FILE* err = stderr);

  zv::console::MsgAnswer MsgBox(std::string_view text, zv::console::MsgButtons buttons = zv::console::MsgButtons::Ok,
                                zv::console::MsgIcon icon = zv::console::MsgIcon::None,
                                std::string_view title = "") override;
  std::string InputBox(std::string_view prompt, std::string_view title = "", std::string_view defaultText = "",
                       bool* cancelled = nullptr) override;
  void ShowModal(zv::console::Form& form) override;
  std::string ChooseFile(const zv::console::FileChoice& choice) override;
  void ViewFile(std::string_view folder, std::string_view name, std::string_view title = "") override;
  int RunAndWait(const std::vector<std::string>& argv) override;
  void ShowHelp(std::string_view topic) override;
  void SetClipboardText(std::string_view text) override { clipboard_ = text; }
  std::string GetClipboardText() override { return clipboard_; }

  // One line of standard input, without its line end; false at the end of
  // input. Also what the tools read a secret from ("-" for a password).
  bool readLine(std::string& line);
  // A line for standard error and the log alike.
  void tell(const std::string& text);
  const std::string& title() const { return title_; }
  void setLog(ToolLog* log) { log_ = log; }

 private:
  std::string titleOf(std::string_view title) const;

  ToolLog* log_;
  std::string title_;
  std::istream& in_;
  FILE* err_;
  std::string clipboard_;
  int surfaces_ = 0;
};

}  // namespace zv::tools
