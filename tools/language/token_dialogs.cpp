// Adding and removing tokens and languages.
#include "tools/language/token_dialogs.h"

#include <sys/stat.h>

#include "platform/console/ui.h"
#include "platform/paths.h"
#include "tools/language/language_text.h"
#include "tools/language/token_files.h"

namespace zv::language {

namespace {

using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// The three results keep a file that is not there apart from one that cannot be read. An empty
// path counts as Missing, as does one that stat cannot reach; a directory or other non-regular
// file is Failed. Callers write back only after Done, so bytes then holds the whole old content.
FileChange readExisting(const std::string& path, std::string& bytes) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return FileChange::Missing;
  if (!S_ISREG(st.st_mode) || !zv::path::readFile(path, bytes)) return FileChange::Failed;
  return FileChange::Done;
}

// Splits at every separator and keeps empty pieces, so n separators give n + 1 pieces. Empty text
// still gives one empty piece, which is why callers may read parts[0] without a check but must
// test the size before parts[1].
std::vector<std::string> pieces(const std::string& text, char at) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(at, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The handlers and dialog methods look controls up by these name strings, so a name changed here
// must change there too.
const std::vector<ControlSpec> kTokenControls = {
    {.name = "Label1", .kind = ControlKind::Label, .label = "Token Name:", .frame = {12, 16, 88, 16}},
    {.name = "txtTokenName", .kind = ControlKind::Text, .frame = {104, 12, 260, 21}},
    {.name = "Label3", .kind = ControlKind::Label, .label = "English Value:", .frame = {12, 44, 88, 16}},
    {.name = "txtTokenValue", .kind = ControlKind::Text, .frame = {104, 40, 260, 21}},
    {.name = "cmdAction", .kind = ControlKind::Button, .label = "OK", .frame = {208, 76, 76, 25}, .isDefault = true},
    {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {288, 76, 76, 25}, .isCancel = true},
};

// The constructor of frmAddLanguage binds cmdOK and cmdQuit and reads txtLanguage and txtAbbrev by
// these names.
const std::vector<ControlSpec> kLanguageControls = {
    {.name = "Label1", .kind = ControlKind::Label, .label = "Enter language name:", .frame = {12, 12, 260, 16}},
    {.name = "txtLanguage", .kind = ControlKind::Text, .frame = {12, 30, 260, 21}},
    {.name = "Label2", .kind = ControlKind::Label, .label = "Enter abbreviation for language (e.g. EN):",
     .frame = {12, 60, 260, 16}},
    {.name = "txtAbbrev", .kind = ControlKind::Text, .frame = {12, 78, 260, 21}},
    {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {116, 112, 76, 25}, .isDefault = true},
    {.name = "cmdQuit", .kind = ControlKind::Button, .label = "Cancel", .frame = {196, 112, 76, 25}, .isCancel = true},
};

}  // namespace

FileChange addTokenLine(const std::string& mapPath, std::string_view name, std::string_view value) {
  // Checked before the map is read, so a refused token leaves the file untouched.
  if (holdsControlCharacter(name) || holdsControlCharacter(value)) return FileChange::Refused;
  std::string bytes;
  FileChange read = readExisting(mapPath, bytes);
  if (read != FileChange::Done) return read;
  // Without this the new token would run on from an unfinished last line. A map ending in a bare
  // LF also gets the CR LF, as only the pair counts as a line end.
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) bytes += "\r\n";
  // The three TABs leave fields 1 to 3 empty and put the token in field 4, where
  // removeTokenFromBaseMap looks for it. Name "A" with value "Hello" gives "[ZV_TXT-A]" in field 4
  // and "Hello" in field 5.
  bytes += "\t\t\t[ZV_TXT-" + utf8ToAnsi(name) + "]\t" + utf8ToAnsi(value) + "\r\n";
  return zv::path::writeFileAtomic(mapPath, bytes) ? FileChange::Done : FileChange::Failed;
}

FileChange removeTokenFromBaseMap(const std::string& mapPath, std::string_view token) {
  std::string bytes;
  FileChange read = readExisting(mapPath, bytes);
  if (read != FileChange::Done) return read;
  // The map is ANSI, so the UTF-8 token is converted once and then compared with the raw fields.
  // It has to be the full text of field 4, brackets and prefix included, not the bare name that
  // addTokenLine takes.
  const std::string wanted = utf8ToAnsi(token);
  std::vector<std::string> kept;
  for (std::string& line : ansiLines(bytes))
    if (tabField(line, 4) != wanted) kept.push_back(std::move(line));
  // The file is rewritten even when no line matched. The work file's name ends in ".mapD", so
  // translationsBeside never takes one left behind for a translation.
  return replaceThrough(mapPath + "D", mapPath, ansiFileBytes(kept)) ? FileChange::Done : FileChange::Failed;
}

FileChange removeTokenFromTranslation(const std::string& path, std::u16string_view token) {
  std::string bytes;
  FileChange read = readExisting(path, bytes);
  if (read != FileChange::Done) return read;
  std::vector<std::u16string> kept;
  for (std::u16string& line : utf16Lines(bytes)) {
    std::u16string first = tabField(std::u16string_view(line), 1);
    // Lets a line such as "x[ZV_TXT-A]" match the token "[ZV_TXT-A]". Only the copy used for
    // comparing is shortened; a line that is kept keeps its first character.
    if (!first.empty() && first[0] != u'[') first.erase(0, 1);
    // Empty lines are kept whatever the token is, so the spacing of the file survives.
    if (line.empty() || first != token) kept.push_back(std::move(line));
  }
  return replaceThrough(path + "D", path, utf16FileBytes(kept)) ? FileChange::Done : FileChange::Failed;
}

std::vector<std::string> translationsBeside(const std::string& mapPath) {
  const std::string folder = zv::path::parent(mapPath);
  const std::vector<std::string> parts = pieces(zv::path::fileName(mapPath), '-');
  // "WebMail-default.net-tokens.map" splits into "WebMail", "default.net" and "tokens.map", which
  // gives the head "WebMail-default.net-tokens-". The closing dash keeps the base map itself out
  // of the result, and work files with "-_tokens-" do not match either.
  const std::string head = parts[0] + "-" + (parts.size() > 1 ? parts[1] : std::string()) + "-tokens-";
  std::vector<std::string> out;
  for (const auto& entry : zv::path::list(folder)) {
    const std::string& name = entry.name;
    // The length test keeps head and ".map" from overlapping and makes the subtraction of 4 below
    // valid.
    if (entry.isDirectory || name.size() < head.size() + 4) continue;
    if (name.compare(0, head.size(), head) == 0 && name.compare(name.size() - 4, 4, ".map") == 0)
      out.push_back(zv::path::join(folder, name));
  }
  return out;
}

bool addLanguageToList(zv::console::Ui& ui, const std::string& listPath, std::string_view name,
                       std::string_view abbreviation) {
  // The name and abbreviation become two fields of one line, so a TAB or line break in either
  // would shift or split them. An empty abbreviation is let through here.
  if (holdsControlCharacter(name) || (!abbreviation.empty() && !isPlainName(abbreviation))) {
    ui.MsgBox("A language name cannot hold a TAB or a line break, nor an abbreviation a separator, \"..\" or a "
              "control character.",
              MsgButtons::Ok, MsgIcon::Error, "Error");
    return false;
  }
  std::string bytes;
  if (readExisting(listPath, bytes) != FileChange::Done) return false;
  std::vector<std::string> lines = ansiLines(bytes);
  // Both sides are compared as upper-cased UTF-8, so "german" clashes with a listed "German". The
  // list is ANSI and its fields are therefore converted before the comparison.
  const std::string upperName = upperAscii(name), upperAbbreviation = upperAscii(abbreviation);
  for (const std::string& line : lines) {
    if (upperName == upperAscii(ansiToUtf8(tabField(line, 1)))) {
      ui.MsgBox("That language name already exists and cannot be added.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return false;
    }
    if (upperAbbreviation == upperAscii(ansiToUtf8(tabField(line, 2)))) {
      ui.MsgBox("That language abbreviation already exists and cannot be added.", MsgButtons::Ok, MsgIcon::Error,
                "Error");
      return false;
    }
  }
  lines.push_back(utf8ToAnsi(name) + "\t" + utf8ToAnsi(abbreviation));
  // The whole list is written again with the new line at its end, not appended in place.
  if (zv::path::writeFileAtomic(listPath, ansiFileBytes(lines))) return true;
  ui.MsgBox("The language list " + zv::path::fileName(listPath) + " could not be written.", MsgButtons::Ok,
            MsgIcon::Error, kProgramTitle);
  return false;
}

// The caption stays empty here because AddToken and RemoveToken each set their own, along with the
// button text and the mode.
frmAddToken::frmAddToken() : Form("frmAddToken", "", kTokenControls) {
  onClick("cmdAction", [this] { act(); });
  onClick("cmdCancel", [this] { Unload(); });
}

void frmAddToken::AddToken(zv::console::Ui& ui, const std::string& tokenFile) {
  caption = "Add New Token";
  control("cmdAction").setCaption("Add");
  // act() reads the mode and the file when the button is clicked, so both must be set before the
  // form is shown.
  mode_ = "Add";
  tokenFile_ = tokenFile;
  ui.ShowModal(*this);
}

void frmAddToken::RemoveToken(zv::console::Ui& ui, const std::string& tokenFile, const std::string& entry) {
  caption = "Remove Token";
  control("cmdAction").setCaption("Remove");
  mode_ = "Remove";
  tokenFile_ = tokenFile;
  // In this mode the boxes only show what will be removed. act() takes the token from the name
  // box, so an edit there would remove a different one.
  control("txtTokenName").setLocked(true);
  control("txtTokenValue").setLocked(true);
  std::vector<std::string> parts = pieces(entry, ':');
  // "[ZV_TXT-A]: Hello" fills the boxes with "[ZV_TXT-A]" and "Hello"; a bare token leaves the
  // value empty.
  control("txtTokenName").setText(trimSpaces(parts[0]));
  control("txtTokenValue").setText(parts.size() > 1 ? trimSpaces(parts[1]) : std::string());
  ui.ShowModal(*this);
}

void frmAddToken::tellFailure(FileChange change, const std::string& path) {
  // Missing passes without a message, and Refused has its own box in act().
  if (change != FileChange::Failed) return;
  ui().MsgBox("The token file " + zv::path::fileName(path) + " could not be changed.", MsgButtons::Ok,
              MsgIcon::Error, kProgramTitle);
}

void frmAddToken::act() {
  const std::string name = control("txtTokenName").text();
  if (mode_ == "Add") {
    FileChange change = addTokenLine(tokenFile_, name, control("txtTokenValue").text());
    if (change == FileChange::Refused) {
      // The dialog stays open for a name that can be written.
      ui().MsgBox("A token name or English value cannot hold a TAB or a line break.", MsgButtons::Ok, MsgIcon::Error,
                  kProgramTitle);
      return;
    }
    tellFailure(change, tokenFile_);
  } else {
    // Yes changes the base map and the translations, No the base map alone, and Cancel neither.
    // The dialog closes after each of the three answers.
    MsgAnswer answer = ui().MsgBox("Also remove this token from all translated language files?",
                                   MsgButtons::YesNoCancel, MsgIcon::None, "Confirm Removal");
    if (answer == MsgAnswer::Yes || answer == MsgAnswer::No) {
      // The translations are found by the base map's name, also when the
      // map itself has gone meanwhile.
      tellFailure(removeTokenFromBaseMap(tokenFile_, name), tokenFile_);
      if (answer == MsgAnswer::Yes) {
        // Translations are UTF-16, so the token is converted once for all of them.
        const std::u16string token = utf8ToUtf16(name);
        // A failure is reported for its own file and the loop goes on with the rest, so some
        // translations may be changed and others not.
        for (const std::string& path : translationsBeside(tokenFile_))
          tellFailure(removeTokenFromTranslation(path, token), path);
      }
    }
  }
  Unload();
}

frmAddLanguage::frmAddLanguage() : Form("frmAddLanguage", "Add Language", kLanguageControls) {
  // The texts go into members because AddLanguage picks them up after ShowModal returns. This
  // handler alone sets accepted_.
  onClick("cmdOK", [this] {
    language_ = control("txtLanguage").text();
    abbreviation_ = control("txtAbbrev").text();
    accepted_ = true;
    Unload();
  });
  onClick("cmdQuit", [this] {
    language_.clear();
    abbreviation_.clear();
    Unload();
  });
}

bool frmAddLanguage::AddLanguage(zv::console::Ui& ui, std::string& language, std::string& abbreviation) {
  // Clears what an earlier showing of the same form left behind; a stale accepted_ would make the
  // close box count as OK.
  language_.clear();
  abbreviation_.clear();
  accepted_ = false;
  ui.ShowModal(*this);
  // The close box leaves the results as Cancel does.
  if (!accepted_) language_.clear(), abbreviation_.clear();
  language = language_;
  abbreviation = abbreviation_;
  // OK with an empty name also returns false, though the abbreviation typed is still handed out.
  return !language_.empty();
}

}  // namespace zv::language
