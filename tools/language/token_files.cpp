// Token files, the language list, translations and the log.
#include "tools/language/token_files.h"

#include <sys/stat.h>

#include "common/settings/tables/root.h"
#include "platform/paths.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_log.h"
#include "tools/common/tool_registry.h"
#include "tools/language/language_text.h"

namespace zv::language {

namespace {

// A token file's path; "" when the name would leave the folder (a
// separator or control character in an abbreviation of the list).
std::string inApplicationDirectory(const std::string& fileName) {
  for (char c : fileName) {
    // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would pass for
    // control characters without this cast.
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return {};
  }
  return zv::path::resolve(zv::path::join(getApplicationDirectory(), fileName));
}

std::string stem(std::string_view application, std::string_view base) {
  return std::string(application) + "-" + std::string(base);
}

// Takes regular files only, following symbolic links; a directory or a device counts as
// unreadable.
bool readWhole(const std::string& path, std::string& bytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return zv::path::readFile(path, bytes);
}

}  // namespace

// Nothing is kept here between calls. A caller that builds several names for one operation should
// ask once and pass the answer on, as setTranslatedValue does.
uint32_t getAuthoringVersion() { return zv::tools::readLocalDWORD(zv::settings::root::AuthoringVersion); }
bool usesVersionTwoNames() { return getAuthoringVersion() >= 2; }
std::string getBaseLanguageCode() { return usesVersionTwoNames() ? "SYS" : "EN"; }
std::string getApplicationDirectory() { return zv::tools::applicationDirectoryOrDefault(); }
std::string getSourceRoot() { return zv::path::toNative(zv::tools::readLocalString(zv::settings::root::SourceRoot)); }
std::string getPostofficesDirectory() {
  return zv::path::join(zv::tools::dataDirectoryOrDefault(), "POSTOFFICES");
}

// ".." is refused anywhere, so "a..b" fails, while the single dot of "default.net" passes.
bool isPlainName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool holdsControlCharacter(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string baseMapPath(std::string_view application, std::string_view base) {
  return inApplicationDirectory(stem(application, base) + "-tokens.map");
}

// From version 2 on this is the same file as baseMapPath; before that the two differ in their
// extension.
std::string appliedBaseMapPath(std::string_view application, std::string_view base) {
  return inApplicationDirectory(stem(application, base) + (usesVersionTwoNames() ? "-tokens.map" : "-tokens.txt"));
}

// For WebMail, default.net and "de" the names are "WebMail-default.net-tokens-de.map" and,
// earlier, "WebMail-default.net-tokens.de". The caller chooses the scheme, so a file can be
// addressed under either one. The result is "" when the abbreviation holds a separator or control
// character.
std::string translationPath(std::string_view application, std::string_view base, std::string_view abbreviation,
                            bool versionTwoNames) {
  std::string abbr(abbreviation);
  return inApplicationDirectory(stem(application, base) +
                                (versionTwoNames ? "-tokens-" + abbr + ".map" : "-tokens." + abbr));
}

// Must be called with the same arguments as translationPath, as the two paths are used as a pair
// by replaceThrough. Only the underscore tells them apart.
std::string translationWorkPath(std::string_view application, std::string_view base, std::string_view abbreviation,
                                bool versionTwoNames) {
  std::string abbr(abbreviation);
  return inApplicationDirectory(stem(application, base) +
                                (versionTwoNames ? "-_tokens-" + abbr + ".map" : "-_tokens." + abbr));
}

std::string languageListPath(std::string_view application, std::string_view base) {
  return inApplicationDirectory(stem(application, base) + "-lang.txt");
}

// The list is built on the first call and lives until the program ends, so the reference may be
// kept.
const std::vector<Language>& defaultLanguages() {
  static const std::vector<Language> languages = {
      {"Chinese", "zh"},    {"Danish", "dk"},     {"English", "en"},     {"French", "fr"},
      {"German", "de"},     {"Italian", "it"},    {"Japanese", "ja"},    {"Korean", "ko"},
      {"Polish", "pl"},     {"Portuguese", "pt"}, {"Brazilian Portuguese", "pt-BR"},
      {"Spanish", "es"},    {"Swedish", "sw"},
  };
  return languages;
}

// The comparison is exact, so a name that has not been upper-cased finds nothing. Portuguese is
// accepted under two spellings.
std::string builtInAbbreviation(std::string_view upperName) {
  static const std::vector<Language> table = {
      {"CHINESE", "zh"},    {"ENGLISH", "en"},    {"FRENCH", "fr"},
      {"GERMAN", "de"},     {"ITALIAN", "it"},    {"JAPANESE", "ja"},
      {"KOREAN", "ko"},     {"PORTUGUESE", "pt"}, {"PORTUGESE", "pt"},
      {"BRAZILIAN PORTUGUESE", "br_pt"},          {"BRAZILIAN PORTUGESE", "br_pt"},
      {"POLISH", "pl"},     {"SPANISH", "es"},    {"DANISH", "dk"},
  };
  for (const Language& entry : table)
    if (entry.name == upperName) return entry.abbreviation;
  return {};
}

std::optional<std::vector<Language>> readLanguageList(const std::string& path) {
  std::string bytes;
  if (!readWhole(path, bytes)) return std::nullopt;
  std::vector<Language> out;
  // No line is skipped: each one becomes an entry, even when a field is empty.
  for (const std::string& line : ansiLines(bytes))
    out.push_back({ansiToUtf8(tabField(line, 1)), ansiToUtf8(tabField(line, 2))});
  return out;
}

std::string getLanguageAbbreviation(std::string_view application, std::string_view language, std::string_view base) {
  const std::string wanted = upperAscii(language);
  std::optional<std::vector<Language>> list = readLanguageList(languageListPath(application, base));
  // The built-in table serves only when the list cannot be read. A readable list that lacks the
  // language gives "", even for a name the table knows.
  if (!list) return builtInAbbreviation(wanted);
  for (const Language& entry : *list)
    if (upperAscii(entry.name) == wanted) return entry.abbreviation;
  return {};
}

// Any application other than WebMail, in whatever case, is treated as WebAdmin.
std::string getLanguageRootFolder(std::string_view application, std::string_view base) {
  const bool webMail = upperAscii(application) == "WEBMAIL";
  const std::string upperBase = upperAscii(base);
  const std::string sourceRoot = getSourceRoot();
  std::string root;
  if (!sourceRoot.empty()) {
    // With the source root "/src", WebMail and default.net give
    // "/src/WebMail/base/default.net/lang". Any base name is accepted on this branch, whereas the
    // installed folders below exist for two bases only.
    root = zv::path::join(sourceRoot, std::string(webMail ? "WebMail" : "WebAdmin") + "/base/" + std::string(base) +
                                          "/lang");
  } else {
    // Without a source tree the installed web folders lie below the
    // application directory as configured; an unset one names no folder.
    const std::string directory = zv::path::toNative(zv::tools::readLocalString(zv::settings::root::ApplicationDirectory));
    // Stops here because joining the folder to an empty directory would give a path that does not
    // start at the installation.
    if (directory.empty()) return {};
    const char* folder = nullptr;
    if (upperBase == "DEFAULT.NET") folder = webMail ? "ZEDAreZuzi/default/lang" : "DARUreDezor/default/lang";
    else if (upperBase == "ENTERPRISE.NET") folder = webMail ? "ZEDAreZuzi/Enterprise/lang" : "DARUreDezor/enterprise/lang";
    if (!folder) return {};
    root = zv::path::join(directory, folder);
  }
  return zv::path::resolve(root);
}

std::u16string tokenKey(std::u16string_view entry) {
  if (startsWith(entry, u"[ZV_")) {
    // The first "]:" ends the key, so one inside the English value does no harm. In "[ZV_TXT-A]:
    // Hello" it is found at 9, and the first 10 characters, bracket included, are the key. Without
    // a "]:" the whole entry is the key.
    size_t at = entry.find(u"]:");
    if (at != std::u16string_view::npos) return std::u16string(entry.substr(0, at + 1));
  }
  return std::u16string(entry);
}

std::optional<Translation> readTranslation(const std::string& path) {
  std::string bytes;
  if (!readWhole(path, bytes)) return std::nullopt;
  Translation out;
  // Both vectors grow together, so index i means the same line in each and they have equal length;
  // lookUpValue relies on this.
  for (const std::u16string& line : utf16Lines(bytes)) {
    out.tokens.push_back(tabField(std::u16string_view(line), 1));
    out.values.push_back(tabField(std::u16string_view(line), 2));
  }
  return out;
}

std::optional<Translation> loadTranslation(std::string_view application, std::string_view base,
                                           std::string_view language) {
  const std::string abbreviation = getLanguageAbbreviation(application, language, base);
  return readTranslation(translationPath(application, base, abbreviation, usesVersionTwoNames()));
}

// An empty result can mean that the key is absent or that its value is empty; the caller cannot
// tell which.
std::u16string lookUpValue(const Translation& translation, std::u16string_view key) {
  for (size_t i = 0; i < translation.tokens.size(); ++i)
    if (translation.tokens[i] == key) return translation.values[i];
  return {};
}

// Reads the language list and the translation again on each call. For many tokens, call
// loadTranslation once and use lookUpValue on the result.
std::u16string getTranslatedValue(std::string_view application, std::u16string_view token, std::string_view base,
                                  std::string_view language) {
  std::optional<Translation> translation = loadTranslation(application, base, language);
  return translation ? lookUpValue(*translation, tokenKey(token)) : std::u16string();
}

UpdateOutcome setTranslatedValue(std::string_view application, std::string_view base, std::string_view language,
                                 std::u16string_view entry, std::u16string_view value) {
  // Tested before any path is built or file touched.
  if (value.find_first_of(u"\r\n") != std::u16string_view::npos) return UpdateOutcome::Refused;
  const std::u16string key = tokenKey(entry);
  const std::u16string newLine = key + u"\t" + std::u16string(value);
  const std::string abbreviation = getLanguageAbbreviation(application, language, base);
  // Read once so that the translation and its work file follow the same naming scheme.
  const bool versionTwo = usesVersionTwoNames();
  const std::string path = translationPath(application, base, abbreviation, versionTwo);
  const std::string work = translationWorkPath(application, base, abbreviation, versionTwo);

  struct stat st;
  // lstat does not follow links, so a dangling link is not taken for a missing file: it goes on to
  // the read below and fails there. Only ENOENT allows a new file; after any other error a
  // one-line file could replace a translation that exists.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    if (replaceThrough(work, path, utf16FileBytes({newLine}))) return UpdateOutcome::Created;
    writeLog("Unable to update token");
    return UpdateOutcome::Failed;
  }
  std::string bytes;
  if (!readWhole(path, bytes)) {
    writeLog("Unable to update token");
    return UpdateOutcome::Failed;
  }
  std::vector<std::u16string> lines = utf16Lines(bytes);
  bool matched = false;
  for (std::u16string& line : lines) {
    std::u16string first = tabField(std::u16string_view(line), 1);
    // Trailing spaces are ignored for the match, so "[ZV_TXT-A] " is found by the key
    // "[ZV_TXT-A]". The loop does not stop at a match, and duplicates all get the same value.
    if (trimTrailingSpaces(first) != key) continue;
    // The line is rebuilt from its first field and the value, so anything after field 2 is
    // dropped.
    line = first + u"\t" + std::u16string(value);
    matched = true;
  }
  if (!matched) lines.push_back(newLine);
  if (!replaceThrough(work, path, utf16FileBytes(lines))) return UpdateOutcome::Failed;
  // Also the outcome when the line was added to an existing file; Created is kept for a new file.
  return UpdateOutcome::Replaced;
}

bool replaceThrough(const std::string& workPath, const std::string& target, std::string_view bytes) {
  // Clears a work file left by an earlier failed rename. The result is not needed, as the write
  // that follows decides.
  zv::path::removeFile(workPath);
  if (!zv::path::writeFileAtomic(workPath, bytes)) return false;
  struct stat st;
  // Done before the rename, so target does not appear with the work file's own permissions in
  // between. The mask drops the file type and keeps the permission bits; without an old target the
  // new file keeps the mode it was created with.
  if (::stat(target.c_str(), &st) == 0) ::chmod(workPath.c_str(), st.st_mode & 07777);
  // Target is untouched up to this step, so a failed write leaves the old content in place.
  return zv::path::moveReplace(workPath, target);
}

void writeLog(std::string_view text) { zv::tools::ToolLog(kLogFileName).write(text); }

}  // namespace zv::language
