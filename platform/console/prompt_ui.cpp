// Prompts, their records and the answers that fit them.
#include "platform/console/prompt_ui.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>

#include "platform/console/console_model.h"
#include "platform/console/errors.h"
#include "platform/console/model_json.h"
#include "platform/console/user_input.h"
#include "platform/names.h"
#include "platform/paths.h"

// The environment of this process, which RunAndWait hands to the program it starts. POSIX leaves
// its declaration to the program that uses it.
extern char** environ;

namespace zv::console {
namespace {

// A file shown in the viewer is cut at this size.
constexpr size_t kMaxViewBytes = 1024 * 1024;
// A program is looked at this often while it runs.
constexpr long kProgramPollNs = 100L * 1000 * 1000;
// A script whose answers keep being refused stops here.
constexpr size_t kMaxRefusals = 100;

// cancelChoice compares the record with "ok" and "yesno", so those words must change in both
// places together.
const char* buttonsName(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok: return "ok";
    case MsgButtons::OkCancel: return "okcancel";
    case MsgButtons::YesNo: return "yesno";
    case MsgButtons::YesNoCancel: return "yesnocancel";
    case MsgButtons::RetryCancel: return "retrycancel";
  }
  return "ok";
}

// No icon is an empty word, so the "icon" member is present in the record all the same.
const char* iconName(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::None: return "";
    case MsgIcon::Error: return "error";
    case MsgIcon::Warning: return "warning";
    case MsgIcon::Information: return "information";
    case MsgIcon::Question: return "question";
  }
  return "";
}

// Gives prompts the same six members, with form null where there is no form. Callers append what
// is special to their kind, and the answer comes last. Title and text go through textJson because
// they may hold arbitrary bytes; kind, icon and buttons are fixed words.
Json promptJson(const char* kind, std::string_view title, std::string_view text, const char* icon, const char* buttons,
                Json form = Json::null()) {
  return Json::object({{"kind", Json::fromText(kind)},
                       {"title", textJson(title)},
                       {"text", textJson(text)},
                       {"icon", Json::fromText(icon)},
                       {"buttons", Json::fromText(buttons)},
                       {"form", std::move(form)}});
}

// A button word in lower case, so "OK" and "ok" are the same answer. An answer that is not a
// string gives an empty word, which matches no button. Only A to Z are changed, independent of the
// locale.
std::string wordOf(const Json& answer) {
  if (answer.kind != Json::Kind::String) return {};
  std::string word = answer.text;
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word;
}

// An answer is named by its shape, never its content: a form's answer may
// hold a password typed into it.
std::string describe(const Json& answer) {
  if (answer.kind == Json::Kind::String) return "\"" + answer.text.substr(0, 16) + "\"";
  if (answer.kind == Json::Kind::Object) return "an object";
  return "that answer";
}

// What a form's answer typed into password boxes is not written back.
Json withoutPasswords(Form& form, const Json& answer) {
  const Json* set = answer.member("set");
  if (!set || set->kind != Json::Kind::Object) return answer;
  // The masking is done on a copy, because the form must still receive the text as typed.
  Json copy = answer;
  // Searches the copy's members again, since the pointer found above leads into the original
  // answer.
  for (auto& [member, value] : copy.members) {
    if (member != "set") continue;
    for (auto& [name, typed] : value.members) {
      Control* control = form.findControl(name);
      // An empty string is kept, so the record shows that the box was cleared. Other values for a
      // password box, even ones that are not strings, become the marker. Names that match no
      // control are left as they are.
      if (control && control->password() && !(typed.kind == Json::Kind::String && typed.text.empty()))
        typed = Json::fromText(Control::kPasswordMarker);
    }
  }
  return copy;
}

}  // namespace

// A box with only OK, or with Yes and No, has no Cancel button, so it gets "ok" or "no";
// everything else gets "cancel". The word must pass the check of its own prompt, or ask would
// refuse it and put the same question again.
Json PromptUi::cancelChoice(const Json& prompt) {
  const Json* kind = prompt.member("kind");
  const Json* buttons = prompt.member("buttons");
  if (kind && kind->text == "message" && buttons) {
    if (buttons->text == "ok") return Json::fromText("ok");
    if (buttons->text == "yesno") return Json::fromText("no");
  }
  return Json::fromText("cancel");
}

// The loop behind prompts that need an answer. A refused answer is reported and the prompt is put
// again; only an accepted one is recorded. Nothing here limits the tries: a subclass ends them by
// throwing, and the prompt then goes unrecorded.
Json PromptUi::ask(const Json& prompt, const std::function<std::string(const Json&)>& check,
                   const std::function<Json(const Json&)>& recorded) {
  for (;;) {
    Json answer = awaitAnswer(prompt);
    std::string why = check(answer);
    if (!why.empty()) {
      answerRefused(prompt, why);
      continue;
    }
    Json record = prompt;
    // The record may hold a masked version, while the caller gets the answer itself. It is stored
    // before the caller acts on the answer, so a form's record comes before those of prompts its
    // handlers then show.
    record.members.emplace_back("answer", recorded ? recorded(answer) : answer);
    prompts_.push_back(std::move(record));
    return answer;
  }
}

MsgAnswer PromptUi::MsgBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) {
  Json prompt = promptJson("message", title, text, iconName(icon), buttonsName(buttons));
  // Only a starting value: ask returns after the check has passed, and the check sets the result.
  MsgAnswer result = MsgAnswer::Ok;
  ask(prompt, [&](const Json& answer) -> std::string {
    std::string word = wordOf(answer);
    bool fits = false;
    switch (buttons) {
      case MsgButtons::Ok: fits = word == "ok"; break;
      case MsgButtons::OkCancel: fits = word == "ok" || word == "cancel"; break;
      case MsgButtons::YesNo: fits = word == "yes" || word == "no"; break;
      case MsgButtons::YesNoCancel: fits = word == "yes" || word == "no" || word == "cancel"; break;
      case MsgButtons::RetryCancel: fits = word == "retry" || word == "cancel"; break;
    }
    if (!fits)
      return "the answer " + describe(answer) + " does not fit a message box with the buttons " + buttonsName(buttons);
    // By now the word fits the buttons, so the last arm can only be "retry".
    result = word == "ok" ? MsgAnswer::Ok
             : word == "cancel" ? MsgAnswer::Cancel
             : word == "yes" ? MsgAnswer::Yes
             : word == "no" ? MsgAnswer::No
                            : MsgAnswer::Retry;
    return {};
  });
  return result;
}

// Takes typed text, "ok" for the default text, or "cancel". Cancel returns an empty string, and so
// does {"text": ""}; only the cancelled flag tells them apart.
std::string PromptUi::InputBox(std::string_view text, std::string_view title, std::string_view defaultText,
                               bool* cancelled) {
  Json prompt = promptJson("input", title, text, "", "okcancel");
  prompt.members.emplace_back("default", textJson(defaultText));
  std::string result;
  bool wasCancelled = false;
  ask(prompt, [&](const Json& answer) -> std::string {
    std::string word = wordOf(answer);
    if (word == "cancel") {
      wasCancelled = true;
      result.clear();
      return {};
    }
    if (word == "ok") {
      result = defaultText;
      return {};
    }
    const Json* typed = answer.member("text");
    if (!typed || typed->kind != Json::Kind::String)
      return "an input box takes {\"text\": \"...\"}, \"ok\" or \"cancel\", not " + describe(answer);
    result = typed->text;
    return {};
  });
  // A null pointer means the caller does not need to know the difference.
  if (cancelled) *cancelled = wasCancelled;
  return result;
}

// The filter travels in the record's "text" member. Cancel returns an empty string, and there is
// no separate flag for it. A path is returned as typed, without a look at whether it exists.
std::string PromptUi::ChooseFile(const FileChoice& choice) {
  const char* mode = choice.mode == FileChoice::Mode::Save ? "save" : choice.mode == FileChoice::Mode::Folder ? "folder" : "open";
  Json prompt = promptJson("file", choice.title, choice.filter, "", "okcancel");
  prompt.members.emplace_back("mode", Json::fromText(mode));
  prompt.members.emplace_back("default", textJson(choice.initial));
  std::string result;
  ask(prompt, [&](const Json& answer) -> std::string {
    if (wordOf(answer) == "cancel") {
      result.clear();
      return {};
    }
    const Json* typed = answer.member("text");
    if (!typed || typed->kind != Json::Kind::String)
      return "a file choice takes {\"text\": \"path\"} or \"cancel\", not " + describe(answer);
    result = typed->text;
    return {};
  });
  return result;
}

// Applies set, then activate, then press, whatever their order in the answer, so a pressed
// button's handler sees the new values. Errors are thrown as RequestError and nothing is rolled
// back: if the second of two names in set is unknown, the first value stays set.
void PromptUi::applyFormAnswer(Form& form, const Json& answer) {
  if (!console_) throw RequestError("the Ui serves no console");
  // Done before anything is applied, so an answer with an unknown member changes nothing.
  for (const auto& [member, value] : answer.members)
    if (member != "set" && member != "press" && member != "activate")
      throw RequestError("an answer to a form holds set, press or activate, not " + member);
  auto find = [&](const std::string& name) -> Control& {
    Control* control = form.findControl(name);
    if (!control) throw RequestError("the form " + form.name() + " has no control \"" + name + "\"");
    return *control;
  };
  if (const Json* set = answer.member("set")) {
    if (set->kind != Json::Kind::Object) throw RequestError("set takes an object of control names and values");
    for (const auto& [name, value] : set->members) {
      // Setting a value can lead to the form being closed. The remaining values, and any activate
      // or press, are then dropped.
      if (!form.isOpen()) return;
      userSet(*console_, find(name), value, name);
    }
  }
  if (const Json* activate = answer.member("activate")) {
    const Json* control = activate->member("control");
    const Json* rows = activate->member("rows");
    if (!control || control->kind != Json::Kind::String || !rows || rows->kind != Json::Kind::Array)
      throw RequestError("activate takes {\"control\": name, \"rows\": [...]}");
    std::vector<std::string> keys;
    for (const auto& row : rows->items) keys.push_back(row.text);
    if (form.isOpen()) userActivate(*console_, find(control->text), keys);
  }
  if (const Json* press = answer.member("press")) {
    if (press->kind != Json::Kind::String) throw RequestError("press takes a control name");
    // Tested again because activate may have closed the form; a press on a closed form is ignored,
    // even if its name is unknown.
    if (form.isOpen()) userPress(*console_, find(press->text), press->text);
  }
}

// Runs the form until it closes: Load, then Activate if Load left it open, then one round for each
// timer tick or answer. With a console attached, handlers run through its call under a name such
// as the form's name plus ".Load"; without one they are called directly.
void PromptUi::ShowModal(Form& form) {
  form.attachUi(this);
  // Without a console, ids come from this object's own counter, starting at 1.
  form.beginShow(console_ ? console_->nextSurfaceId() : ++ownIds_);
  if (console_) console_->call(form.name() + ".Load", [&] { form.Load(); });
  else form.Load();
  if (form.isOpen()) {
    if (console_) console_->call(form.name() + ".Activate", [&] { form.Activate(); });
    else form.Activate();
  }
  bool reported = false;
  while (form.isOpen()) {
    if (Control* timer = form.activeTimer()) {
      // A dialog its timer drives is reported as it is first shown, needing
      // no answer (a front end has nothing to answer while it ticks); a form
      // without a caption only waits and shows nothing.
      if (!reported && !form.caption.empty()) {
        reported = true;
        Json shown = promptJson("form", form.caption, "", "", "", formJson(form));
        shown.members.emplace_back("answer", Json::null());
        prompts_.push_back(std::move(shown));
      }
      pause(timer->interval());
      // pause can be overridden and may let other things happen, so the form and the timer are
      // looked at again before the tick is fired.
      if (!form.isOpen() || !timer->enabled()) continue;
      if (console_) console_->call(timer->name() + "_Timer", [&] { timer->fire(ControlEvent::Timer); });
      else timer->fire(ControlEvent::Timer);
      continue;
    }
    // Built anew each round, so the record shows the form as the previous answer or tick left it.
    Json prompt = promptJson("form", form.caption, "", "", "", formJson(form));
    Json answer = ask(
        prompt,
        [&](const Json& answer) -> std::string {
          if (wordOf(answer) == "cancel") return {};
          if (answer.kind != Json::Kind::Object)
            return "a form takes {\"set\": {...}, \"press\": \"...\"} or \"cancel\", not " + describe(answer);
          return {};
        },
        [&](const Json& answer) { return withoutPasswords(form, answer); });
    // Works like the close box: QueryUnload may refuse, and the form is then asked about again.
    // Without a console QueryUnload is not called and the form closes.
    if (wordOf(answer) == "cancel") {
      bool close = true;
      if (console_) console_->call(form.name() + ".QueryUnload", [&] { close = form.QueryUnload(); });
      if (close) form.Unload();
      continue;
    }
    try {
      applyFormAnswer(form, answer);
    } catch (const RequestError& e) {
      // The answer had the right shape, so ask has already recorded it; what failed was applying
      // it. The loop goes on and, if the form is still open, asks again. Other exceptions leave
      // ShowModal.
      answerRefused(prompt, e.what());
    }
  }
}

// Shows a file without waiting for an answer: the record goes straight to the list with answer
// null. The name must be a single path component, which is tested before it is joined to the
// folder.
void PromptUi::ViewFile(std::string_view folder, std::string_view name, std::string_view title) {
  if (!zv::names::isValidComponent(name)) throw ConsoleError(kErrorInvalidCall, "Not a file name: " + std::string(name));
  std::string content;
  if (!zv::path::readFile(zv::path::resolve(zv::path::join(folder, name)), content))
    throw ConsoleError(53, "File not found: " + std::string(name));
  bool cut = content.size() > kMaxViewBytes;
  if (cut) content.resize(kMaxViewBytes);
  // Without a title the file name serves as one. If the cut splits a character, textJson replaces
  // the broken end.
  Json record = promptJson("view", title.empty() ? name : title, content, "", "");
  record.members.emplace_back("file", textJson(name));
  if (cut) record.members.emplace_back("truncated", Json::fromBool(true));
  record.members.emplace_back("answer", Json::null());
  prompts_.push_back(std::move(record));
}

// Returns the program's exit code, or -1 if argv is empty or the program cannot be started. Exit
// codes are never negative, so -1 cannot be mistaken for one.
int PromptUi::RunAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which outlive the call. posix_spawnp wants char*
  // without const, and the null pointer added below marks the end of the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Hidden: the program's output must not reach the front end's stream.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Looks the program up in PATH when its name has no slash. The error comes back as the return
  // value, not in errno.
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  return waitForProgram(pid);
}

// Asks every 100 ms whether the program has ended; WNOHANG makes waitpid return 0 at once while it
// runs. An exit code of 3 gives 3, and an end by signal 9 gives 128 + 9 = 137. waitpid also
// releases the ended process, so a pid can be waited for only once.
int PromptUi::waitForProgram(pid_t pid) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // An interrupted call is tried again after the pause; other errors, such as no such child,
    // give -1.
    if (done < 0 && errno != EINTR) return -1;
    timespec pause{0, kProgramPollNs};
    nanosleep(&pause, nullptr);
  }
}

void PromptUi::pause(int ms) {
  // nanosleep needs the nanoseconds below one billion, so whole seconds are split off: 1500 ms
  // becomes 1 s and 500,000,000 ns.
  timespec pause{ms / 1000, (ms % 1000) * 1000L * 1000};
  nanosleep(&pause, nullptr);
}

// Help needs no answer, so topics are kept in a list of their own, apart from the prompts.
void PromptUi::ShowHelp(std::string_view topic) { help_.emplace_back(topic); }

// The swap empties the list, so each record is handed out once and a second call straight after
// returns nothing.
std::vector<Json> PromptUi::takePrompts() {
  std::vector<Json> out;
  out.swap(prompts_);
  return out;
}

std::vector<std::string> PromptUi::takeHelpTopics() {
  std::vector<std::string> out;
  out.swap(help_);
  return out;
}

// Answers are used in the order given. Once they run out, the first 100 prompts get their cancel
// choice and the next one throws SessionEnded. This ends a form that keeps refusing to close,
// which would otherwise be asked about forever.
Json ScriptedUi::awaitAnswer(const Json& prompt) {
  if (answers_.empty()) {
    ++unanswered_;
    if (unanswered_ > static_cast<int>(kMaxRefusals)) throw SessionEnded();
    return cancelChoice(prompt);
  }
  Json answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

// The reason is stored before the limit is tested, so refusals() also holds the one that ended the
// session, the 101st.
void ScriptedUi::answerRefused(const Json&, const std::string& why) {
  refusals_.push_back(why);
  if (refusals_.size() > kMaxRefusals) throw SessionEnded();
}

}  // namespace zv::console
