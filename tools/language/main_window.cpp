// frmMain.
#include "tools/language/main_window.h"

#include <algorithm>

#include "platform/console/ui.h"
#include "platform/paths.h"
#include "tools/language/language_apply.h"
#include "tools/language/language_text.h"
#include "tools/language/submission_window.h"
#include "tools/language/token_dialogs.h"
#include "tools/language/token_files.h"

namespace zv::language {

namespace {

using zv::console::Control;
using zv::console::ControlKind;
using zv::console::ControlSpec;

// Places in pixels (the window's twips / 15).
const std::vector<ControlSpec> kControls = {
    {.name = "lstApplication", .kind = ControlKind::Combo, .label = "Current Application:", .frame = {16, 32, 200, 21}},
    {.name = "lstBases", .kind = ControlKind::Combo, .label = "Application Base:", .frame = {16, 80, 200, 21}},
    {.name = "lstLanguages", .kind = ControlKind::Combo, .label = "Target Language:", .frame = {16, 128, 200, 21}},
    {.name = "cmdAddLanguage", .kind = ControlKind::Button, .label = "Add Language...", .frame = {16, 152, 113, 25}},
    {.name = "lbxTokens", .kind = ControlKind::List, .label = "Tokens:", .frame = {16, 208, 201, 173}},
    {.name = "Frame1", .kind = ControlKind::Frame, .label = "Token Details", .frame = {232, 24, 401, 337}},
    {.name = "lvwTokenDetails", .kind = ControlKind::ListView, .label = "Original Token:", .frame = {16, 40, 377, 89},
     .columns = {"Token Name", "English Value"}, .container = "Frame1"},
    {.name = "txtTranslation", .kind = ControlKind::Text, .label = "Translated Token Value:",
     .frame = {16, 216, 377, 81}, .multiLine = true, .container = "Frame1"},
    {.name = "cmdUpdate", .kind = ControlKind::Button, .label = "Update File", .frame = {320, 304, 73, 25},
     .container = "Frame1"},
    {.name = "cmdAddToken", .kind = ControlKind::Button, .label = "Add Token...", .frame = {16, 392, 97, 25}},
    {.name = "cmdRemoveToken", .kind = ControlKind::Button, .label = "Remove Token...", .frame = {120, 392, 97, 25}},
    {.name = "cmdSubmitFile", .kind = ControlKind::Button, .label = "Submit Translated File...",
     .frame = {232, 392, 129, 25}},
    {.name = "cmdSubmitAllFiles", .kind = ControlKind::Button, .label = "Submit All Translated Files...",
     .frame = {368, 392, 153, 25}},
    {.name = "cmdQuit", .kind = ControlKind::Button, .label = "Quit", .frame = {528, 392, 105, 25}, .isCancel = true},
    {.name = "cmdApply", .kind = ControlKind::Button, .label = "Apply Translation", .frame = {15, 423, 202, 25}},
};

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A sorted list box: ascending without regard to case (letters after the
// brackets that open tokens), equal texts in the order they came.
void fillSorted(Control& list, std::vector<std::string> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::string& a, const std::string& b) { return lowerAscii(a) < lowerAscii(b); });
  for (std::string& entry : entries) list.addItem(std::move(entry));
}

std::vector<std::string> piecesAtColon(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(':', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

class frmMain : public zv::console::Form {
 public:
  frmMain() : Form("frmMain", kMainWindowCaption, kControls) {
    onClick("lstApplication", [this] {
      currentApplication_ = selected("lstApplication");
      LoadTokenList();
    });
    onClick("lstBases", [this] { LoadLanguages(); });
    onClick("lstLanguages", [this] { LoadTokenList(); });
    onClick("lbxTokens", [this] { showToken(); });
    onClick("cmdUpdate", [this] { UpdateTokenTranslation(); });
    onClick("cmdAddLanguage", [this] { addLanguage(); });
    onClick("cmdAddToken", [this] {
      frmAddToken dialog;
      dialog.AddToken(ui(), GetBaseMapPath());
      LoadTokenList();
    });
    onClick("cmdRemoveToken", [this] {
      if (control("lbxTokens").listIndex() < 0) return;
      frmAddToken dialog;
      dialog.RemoveToken(ui(), GetBaseMapPath(), selected("lbxTokens"));
      LoadTokenList();
    });
    onClick("cmdApply", [this] {
      applyTranslation({currentApplication_, selected("lstBases"), selected("lstLanguages")}, ui());
    });
    onClick("cmdSubmitFile", [this] {
      frmSend window;
      window.SubmitFile(ui(), GetBaseMapPath(), GetTranslationFilePath(), selected("lstApplication"),
                        selected("lstLanguages"), selected("lstBases"));
    });
    onClick("cmdSubmitAllFiles", [this] {
      frmSend window;
      window.SubmitAllFiles(ui(), GetBaseMapPath(), selected("lstApplication"), selected("lstBases"));
    });
    onClick("cmdQuit", [this] { Unload(); });
  }

  void Load() override {
    Control& applications = control("lstApplication");
    applications.clearItems();
    fillSorted(applications, {"WebMail", "WebAdmin"});
    applications.setListIndex(0);
    currentApplication_ = selected("lstApplication");
    LoadBases();
    LoadLanguages();
  }

 private:
  std::string selected(const char* list) {
    Control& c = control(list);
    return c.listIndex() >= 0 ? c.item(c.listIndex()) : std::string();
  }

  void LoadBases() {
    Control& bases = control("lstBases");
    bases.clearItems();
    fillSorted(bases, {"default.net", "enterprise.net"});
    bases.setListIndex(0);
  }

  void LoadLanguages() {
    const std::string path = languageListPath(currentApplication_, selected("lstBases"));
    Control& languages = control("lstLanguages");
    languages.clearItems();
    std::optional<std::vector<Language>> list = readLanguageList(path);
    if (!list && !path.empty() && !zv::path::exists(path)) {
      std::vector<std::string> lines;
      for (const Language& entry : defaultLanguages()) lines.push_back(entry.name + "\t" + entry.abbreviation);
      zv::path::writeFileAtomic(path, ansiFileBytes(lines));
      list = readLanguageList(path);
    }
    if (!list) return;
    for (const Language& entry : *list) languages.addItem(entry.name);
    if (languages.listCount() > 0) languages.setListIndex(0);
  }

  void LoadTokenList() {
    Control& tokens = control("lbxTokens");
    tokens.clearItems();
    std::string bytes;
    const std::string path = GetBaseMapPath();
    std::vector<std::string> entries;
    if (!path.empty() && zv::path::readFile(path, bytes)) {
      for (const std::string& line : ansiLines(bytes)) {
        const std::string token = ansiToUtf8(tabField(line, 4));
        const std::string value = ansiToUtf8(tabField(line, 5));
        if (token.empty()) continue;
        if (!value.empty()) {
          if (token.rfind("[ZV_", 0) == 0) entries.push_back(token + ": " + value);
        } else if (std::find(entries.begin(), entries.end(), token) == entries.end()) {
          entries.push_back(token);
        }
      }
    }
    fillSorted(tokens, std::move(entries));
    if (tokens.listCount() > 0) tokens.setListIndex(0);
  }

  void showToken() {
    const std::string entry = selected("lbxTokens");
    std::vector<std::string> parts = piecesAtColon(entry);
    const std::string name = trimSpaces(parts[0]);
    const std::string value = parts.size() > 1 ? trimSpaces(parts[1]) : std::string();
    Control& details = control("lvwTokenDetails");
    details.clearRows();
    details.addRow(name, {name, value});
    control("txtTranslation").setText(utf16ToUtf8(GetTokenTranslation(entry)));
  }

  // The window's look-up, with the current application.
  std::u16string GetTokenTranslation(const std::string& entry) {
    return getTranslatedValue(currentApplication_, utf8ToUtf16(entry), selected("lstBases"),
                              selected("lstLanguages"));
  }

  void UpdateTokenTranslation() {
    if (control("lbxTokens").listIndex() < 0) return;
    if (setTranslatedValue(currentApplication_, selected("lstBases"), selected("lstLanguages"),
                           utf8ToUtf16(selected("lbxTokens")), utf8ToUtf16(control("txtTranslation").text())) ==
        UpdateOutcome::Refused)
      ui().MsgBox("A translated value cannot hold a line break; the translation file was not changed.",
                  zv::console::MsgButtons::Ok, zv::console::MsgIcon::Error, kProgramTitle);
  }

  void addLanguage() {
    frmAddLanguage dialog;
    std::string language, abbreviation;
    if (!dialog.AddLanguage(ui(), language, abbreviation)) return;
    if (addLanguageToList(ui(), languageListPath(currentApplication_, selected("lstBases")), language, abbreviation))
      LoadLanguages();
  }

  std::string GetBaseMapPath() { return baseMapPath(selected("lstApplication"), selected("lstBases")); }

  // The submission's translation: always the version 2 name.
  std::string GetTranslationFilePath() {
    const std::string base = selected("lstBases");
    return translationPath(currentApplication_, base,
                           getLanguageAbbreviation(currentApplication_, selected("lstLanguages"), base), true);
  }

  std::string currentApplication_;
};

}  // namespace

std::unique_ptr<zv::console::Form> newMainWindow() { return std::make_unique<frmMain>(); }

}  // namespace zv::language
