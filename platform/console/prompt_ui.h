// The Ui as the front ends answer it. Every prompt a handler shows becomes a
// record {kind, title, text, icon, buttons, form, answer} in the order shown;
// an answer is a button word ("ok", "cancel", "yes", "no", "retry"),
// {"text": "..."} for an input box or a file choice, or for a form
// {"set": {"control": "value", ...}, "press": "cmdOK"} (a form still open
// after it takes the next answer; "cancel" is its close box). Where the
// answers come from is the subclass's: a script of answers (ScriptedUi, the
// tests) or the requests of a session (console_host.h).
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/ui.h"
#include "platform/json_text.h"

namespace zv::console {

class Console;

class PromptUi : public Ui {
 public:
  // The console whose handlers this Ui serves (faults of form handlers, ids).
  void attach(Console* console) { console_ = console; }

  MsgAnswer MsgBox(std::string_view text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                   std::string_view title = "") override;
  std::string InputBox(std::string_view prompt, std::string_view title = "", std::string_view defaultText = "",
                       bool* cancelled = nullptr) override;
  void ShowModal(Form& form) override;
  std::string ChooseFile(const FileChoice& choice) override;
  void ViewFile(std::string_view folder, std::string_view name, std::string_view title = "") override;
  int RunAndWait(const std::vector<std::string>& argv) override;
  void ShowHelp(std::string_view topic) override;
  void SetClipboardText(std::string_view text) override { clipboard_ = text; }
  std::string GetClipboardText() override { return clipboard_; }

  // What was shown since the last take.
  std::vector<Json> takePrompts();
  std::vector<std::string> takeHelpTopics();

  // The answer that stands for closing a prompt: Cancel, No, OK for an OK
  // box, the close box of a form.
  static Json cancelChoice(const Json& prompt);

 protected:
  // The answer to prompt (a record without its answer).
  virtual Json awaitAnswer(const Json& prompt) = 0;
  // An answer that does not fit its prompt; the prompt is asked again.
  virtual void answerRefused(const Json& prompt, const std::string& why) = 0;
  // Waits for a started program; the default polls it.
  virtual int waitForProgram(pid_t pid);
  // Lets ms pass before a form's timer ticks; the default sleeps.
  virtual void pause(int ms);

  Console* console() const { return console_; }

 private:
  // Asks until an answer passes check; records the prompt with the answer
  // as recorded gives it (a form's typed passwords masked).
  Json ask(const Json& prompt, const std::function<std::string(const Json&)>& check,
           const std::function<Json(const Json&)>& recorded = {});
  void applyFormAnswer(Form& form, const Json& answer);

  Console* console_ = nullptr;
  std::vector<Json> prompts_;
  std::vector<std::string> help_;
  std::string clipboard_;
  int ownIds_ = 0;
};

// Answers from a list given in advance; once it runs out every prompt gets
// its cancel choice and is counted as unanswered.
class ScriptedUi : public PromptUi {
 public:
  void answer(Json answer) { answers_.push_back(std::move(answer)); }
  void answers(std::vector<Json> answers) {
    for (auto& a : answers) answers_.push_back(std::move(a));
  }
  size_t answersLeft() const { return answers_.size(); }
  int unanswered() const { return unanswered_; }
  const std::vector<std::string>& refusals() const { return refusals_; }

 protected:
  Json awaitAnswer(const Json& prompt) override;
  void answerRefused(const Json& prompt, const std::string& why) override;

 private:
  std::deque<Json> answers_;
  int unanswered_ = 0;
  std::vector<std::string> refusals_;
};

}  // namespace zv::console
