// The language tool's test installation and helpers.
#include "tools/language/tests/language_test_support.h"

#include <fcntl.h>
#include <spawn.h>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/utf8.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/language/main_window.h"
#include "tools/language/token_files.h"

extern char** environ;

namespace langtest {
namespace {

using zv::reg::Hive;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr int kRunTimeoutMs = 120000;

testsupport::TempHome& installation() {
  static testsupport::TempHome folder("language-tests", {"registry", "run", "logs", "app", "data", "peers"});
  return folder;
}
const testsupport::TempHome& kInstallation = installation();

int installations = 0;
std::string currentAppDir;

const zv::Json* at(const zv::Json& value, const std::string& dotted) {
  const zv::Json* here = &value;
  size_t start = 0;
  while (here) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos) {
      size_t index = std::stoul(part);
      here = here->kind == zv::Json::Kind::Array && index < here->items.size() ? &here->items[index] : nullptr;
    } else {
      here = here->member(part);
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return here;
}

}  // namespace

const std::string& home() { return installation().root(); }
std::string home(const std::string& relative) { return installation().path(relative); }

std::string freshInstallation(unsigned authoringVersion) {
  currentAppDir = testsupport::FreshFolder(home("app/" + std::to_string(++installations)));
  setRootString("Application Directory", currentAppDir);
  setRootDword("Authoring Version", authoringVersion);
  removeRootValue("Source Root");
  setRootString("Data Directory", home("data"));
  return currentAppDir;
}

std::string appDir(const std::string& file) { return file.empty() ? currentAppDir : currentAppDir + "/" + file; }
std::string webMailRoot() { return appDir("ZEDAreZuzi/default/lang"); }

void setRootString(const std::string& name, const std::string& value) {
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, name, value));
}
void setRootDword(const std::string& name, unsigned value) {
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kRootKey, name, value));
}
void removeRootValue(const std::string& name) { zv::reg::deleteValue(Hive::LocalMachine, kRootKey, name); }

std::string utf16Bytes(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string utf16File(const std::vector<std::string>& lines, bool mark) {
  std::u16string text = mark ? u"\uFEFF" : u"";
  for (const std::string& line : lines) {
    for (size_t i = 0; i < line.size();) {
      char32_t c = zv::utf8::decode(line, i);
      if (c >= 0x10000) {
        text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        text += static_cast<char16_t>(c);
      }
    }
    text += u"\r\n";
  }
  return utf16Bytes(text);
}

std::string ansiFile(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

void write(const std::string& path, const std::string& bytes) { testsupport::WriteBytes(path, bytes); }
std::string read(const std::string& path) { return testsupport::ReadBytes(path); }
bool exists(const std::string& path) { return testsupport::Exists(path); }

namespace {
std::vector<std::string> logLines() {
  std::vector<std::string> out;
  std::string text = testsupport::ReadBytes(home("logs/") + zv::language::kLogFileName);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t tab = line.find('\t');
    out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    start = end + 2;
  }
  return out;
}
}  // namespace

size_t logMark() { return logLines().size(); }
std::vector<std::string> logSince(size_t mark) {
  std::vector<std::string> lines = logLines();
  return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(mark, lines.size())), lines.end());
}

Run runTool(const std::vector<std::string>& args, const std::string& input) {
  std::string inputFile = home("run/input.txt"), outputFile = home("run/output.txt");
  testsupport::WriteBytes(inputFile, input);
  std::vector<std::string> argv = {ZVLANGTRANSLATOR_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  Run run;
  int failed = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return run;
  run.exitCode = testsupport::WaitProgram(pid, kRunTimeoutMs);
  if (run.exitCode < 0) testsupport::StopProgram(pid, 5000);
  run.output = testsupport::ReadBytes(outputFile);
  return run;
}

Window::Window()
    : session_(std::make_unique<zv::tools::ToolSession>(zv::tools::ToolWindowSpec{
          .name = zv::language::kProgramTitle, .makeMainWindow = [] { return zv::language::newMainWindow(); }})) {}

zv::Json Window::send(const std::string& request) {
  last_ = session_->handle(parse(request));
  EXPECT_EQ(text(last_, "ok"), "true") << request << " -> " << zv::writeJson(last_);
  return last_;
}

namespace {
std::string controlIn(const zv::Json* controls, const std::string& name, const std::string& field) {
  if (!controls) return "<no form>";
  for (const auto& c : controls->items)
    if (text(c, "name") == name) return text(c, field);
  return "<no control>";
}
}  // namespace

std::vector<std::string> Window::items(const std::string& name) const {
  std::vector<std::string> out;
  const zv::Json* controls = at(last_, "form.controls");
  if (!controls) return out;
  for (const auto& c : controls->items) {
    if (text(c, "name") != name) continue;
    if (const zv::Json* list = c.member("items"))
      for (const auto& item : list->items) out.push_back(item.text);
  }
  return out;
}

std::string Window::control(const std::string& name, const std::string& field) const {
  return controlIn(at(last_, "form.controls"), name, field);
}

std::string Window::dialogControl(const std::string& name, const std::string& field) const {
  return controlIn(at(last_, "pending.form.controls"), name, field);
}

std::string text(const zv::Json& value, const std::string& dotted) {
  const zv::Json* found = at(value, dotted);
  if (!found) return "<missing>";
  if (found->kind == zv::Json::Kind::String) return found->text;
  return zv::writeJson(*found);
}

zv::Json parse(const std::string& text) {
  std::string why;
  auto parsed = zv::parseJson(text, &why);
  EXPECT_TRUE(parsed) << why << ": " << text;
  return parsed ? *parsed : zv::Json::null();
}

}  // namespace langtest
