// Message boxes and dialogs of command-line runs.
#include "tools/common/command_line_prompts.h"

#include "platform/console/controls.h"
#include "platform/paths.h"
#include "tools/common/tool_log.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"

namespace zv::tools {

namespace {

using zv::console::MsgAnswer;
using zv::console::MsgButtons;

// Answers a tool's prompts from lines of an input stream, and reports each one on an error stream
// and in a log, either of which may be absent. MsgBox turns a typed word into an answer through
// the choices of its buttons, while InputBox takes the line itself; both read through readLine.
// Text for the error stream is first masked by the log when there is one.
struct Choice {
  const char* word;
  MsgAnswer answer;
};

// The buttons of a box, the first one first.
std::vector<Choice> choicesOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok: return {{"ok", MsgAnswer::Ok}};
    case MsgButtons::OkCancel: return {{"ok", MsgAnswer::Ok}, {"cancel", MsgAnswer::Cancel}};
    case MsgButtons::YesNo: return {{"yes", MsgAnswer::Yes}, {"no", MsgAnswer::No}};
    case MsgButtons::YesNoCancel:
      return {{"yes", MsgAnswer::Yes}, {"no", MsgAnswer::No}, {"cancel", MsgAnswer::Cancel}};
    case MsgButtons::RetryCancel: return {{"retry", MsgAnswer::Retry}, {"cancel", MsgAnswer::Cancel}};
  }
  // Reached only by a value outside the cases above. It keeps the list from being empty, which
  // MsgBox needs for its front().
  return {{"ok", MsgAnswer::Ok}};
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string capitalised(const char* word) {
  std::string out(word);
  // Holds only for a word that begins with a to z, as those of choicesOf do: "ok" becomes "Ok".
  if (!out.empty()) out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

CommandLinePrompts::CommandLinePrompts(ToolLog* log, std::string title, std::istream& in, FILE* err)
    : log_(log), title_(std::move(title)), in_(in), err_(err) {}

std::string CommandLinePrompts::titleOf(std::string_view title) const {
  return title.empty() ? title_ : std::string(title);
}

bool CommandLinePrompts::readLine(std::string& line) {
  line.clear();
  // A last line without a line end still counts as read; getline fails only when nothing at all
  // was left to extract.
  if (!std::getline(in_, line)) {
    line.clear();
    return false;
  }
  // Input with CR LF line ends leaves the CR behind, which would make an empty line look typed.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void CommandLinePrompts::tell(const std::string& text) {
  std::string shown = log_ ? log_->masked(text) : text;
  if (err_) {
    std::fprintf(err_, "%s\n", shown.c_str());
    std::fflush(err_);
  }
  if (log_) log_->write(text);
}

MsgAnswer CommandLinePrompts::MsgBox(std::string_view text, MsgButtons buttons, zv::console::MsgIcon,
                                     std::string_view title) {
  std::vector<Choice> choices = choicesOf(buttons);
  std::string words;
  for (const Choice& c : choices) words += (words.empty() ? "" : "/") + capitalised(c.word);
  std::string box = titleOf(title) + ": " + std::string(text);
  if (err_) {
    std::string shown = log_ ? log_->masked(box) : box;
    std::fprintf(err_, "%s [%s]\n", shown.c_str(), words.c_str());
    std::fflush(err_);
  }
  // The first button stands unless a word matches, so a wrong answer followed by the end of input
  // also gives it. For YesNo that is Yes.
  const Choice* chosen = &choices.front();
  std::string line;
  while (readLine(line)) {
    std::string word = lower(trimmed(line));
    if (word.empty()) break;
    const Choice* match = nullptr;
    for (const Choice& c : choices)
      if (word == c.word) match = &c;
    if (match) {
      chosen = match;
      break;
    }
    if (err_) {
      std::fprintf(err_, "Please answer %s.\n", words.c_str());
      std::fflush(err_);
    }
  }
  if (log_) log_->write(box + " [" + capitalised(chosen->word) + "]");
  return chosen->answer;
}

std::string CommandLinePrompts::InputBox(std::string_view prompt, std::string_view title,
                                         std::string_view defaultText, bool* cancelled) {
  tell(titleOf(title) + ": " + std::string(prompt));
  std::string line;
  bool typed = readLine(line);
  if (cancelled) *cancelled = false;
  // The line is not trimmed, so blanks alone count as typed text. The end of input is not reported
  // as a cancel: cancelled is false on every path.
  if (!typed || line.empty()) return std::string(defaultText);
  return line;
}

void CommandLinePrompts::ShowModal(zv::console::Form& form) {
  form.attachUi(this);
  // Counted up before use, so each form shown gets its own number, the first one 1.
  form.beginShow(++surfaces_);
  form.Load();
  // Load can leave the form closed, and then there is nothing to unload.
  if (form.isOpen()) {
    // Its close box; no one could answer a form that refuses to close.
    form.QueryUnload();
    form.Unload();
  }
  tell(titleOf(form.caption) + ": this dialog cannot be shown in a command-line run and was closed");
}

std::string CommandLinePrompts::ChooseFile(const zv::console::FileChoice& choice) {
  tell(titleOf(choice.title) + ": no file can be chosen in a command-line run");
  return {};
}

void CommandLinePrompts::ViewFile(std::string_view folder, std::string_view name, std::string_view title) {
  std::string path = zv::path::join(folder, name);
  tell(titleOf(title) + ": " + path);
}

int CommandLinePrompts::RunAndWait(const std::vector<std::string>& argv) {
  bool started = false;
  RunRequest request{.argv = argv};
  request.started = &started;
  int code = runAndWait(request);
  // Without a start the code is no exit code, so -1 replaces it.
  return started ? code : -1;
}

void CommandLinePrompts::ShowHelp(std::string_view) {}

}  // namespace zv::tools
