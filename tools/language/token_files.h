// The language tool's token files and settings. Per application ("WebMail",
// "WebAdmin") and base ("default.net", "enterprise.net") the application
// directory holds:
//   <application>-<base>-tokens.map            the base map: file, prefix,
//                                              suffix, token, English value
//                                              (TAB-separated, ANSI)
//   <application>-<base>-tokens-<abbr>.map     a translation (authoring
//   <application>-<base>-tokens.<abbr>         version 2 and later, or
//                                              earlier): token TAB value,
//                                              UTF-16 with a byte-order mark
//   <application>-<base>-lang.txt              the language list: name TAB
//                                              abbreviation (ANSI)
// The settings are values of the root key: Application Directory,
// Authoring Version (below 2: the earlier names, base language folder "EN";
// else "SYS"), Source Root (web content taken from a source tree), Data
// Directory. Names of applications, bases and languages are UTF-8 here;
// tokens and values UTF-16, as the translation files hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::language {

inline constexpr char kProgramTitle[] = "ZVLangTranslator";
inline constexpr char kLogFileName[] = "RozoViri.log";
// A translated value that stands for nothing (the window's apply).
inline constexpr char16_t kEmptyValue[] = u"<!EMPTY!>";

// -- settings ---------------------------------------------------------------

uint32_t getAuthoringVersion();
bool usesVersionTwoNames();     // Authoring Version 2 and above
std::string getBaseLanguageCode();  // "SYS" or "EN"
// Application Directory; the installation's application folder when it is
// not set.
std::string getApplicationDirectory();
std::string getSourceRoot();
// Data Directory + "/POSTOFFICES" (the installation's data folder when
// Data Directory is not set).
std::string getPostofficesDirectory();

// -- names ------------------------------------------------------------------

// A word of the command line or a choice of the window that becomes part of
// a file or folder name: not empty, no separator, no "..", no control
// character.
bool isPlainName(std::string_view name);
// A TAB, CR, LF or other control character: what a field of a line of the
// token files cannot hold.
bool holdsControlCharacter(std::string_view text);

// -- token file paths (resolved without regard to case) ---------------------

std::string baseMapPath(std::string_view application, std::string_view base);
// The base map an apply reads: "-tokens.map", or "-tokens.txt" before
// version 2.
std::string appliedBaseMapPath(std::string_view application, std::string_view base);
std::string translationPath(std::string_view application, std::string_view base, std::string_view abbreviation,
                            bool versionTwoNames);
// The file a rewritten translation is written to before it replaces the
// translation ("-_tokens-<abbr>.map" or "-_tokens.<abbr>").
std::string translationWorkPath(std::string_view application, std::string_view base, std::string_view abbreviation,
                                bool versionTwoNames);
std::string languageListPath(std::string_view application, std::string_view base);

// -- languages ----------------------------------------------------------------

struct Language {
  std::string name;
  std::string abbreviation;
};
// The thirteen lines a missing list is written with.
const std::vector<Language>& defaultLanguages();
// The abbreviation of an upper-cased name when there is no list; "".
std::string builtInAbbreviation(std::string_view upperName);
// The lines of a list as name and abbreviation (fields 1 and 2); nullopt
// when it cannot be read.
std::optional<std::vector<Language>> readLanguageList(const std::string& path);
// From the list of the application and base (matched without regard to
// case), else from the built-in table; "" when neither knows it.
std::string getLanguageAbbreviation(std::string_view application, std::string_view language, std::string_view base);

// The folder that holds a folder per language and the base language's
// folder; "" when the base has none.
std::string getLanguageRootFolder(std::string_view application, std::string_view base);

// -- translations -------------------------------------------------------------

// The key of a token list entry: "[ZV_TXT-A]: Hello" -> "[ZV_TXT-A]"; any
// other text is its own key.
std::u16string tokenKey(std::u16string_view entry);

struct Translation {
  std::vector<std::u16string> tokens;  // line i: field 1
  std::vector<std::u16string> values;  // line i: field 2
};
// Every line of a translation file in order, empty lines included; nullopt
// when the file cannot be read.
std::optional<Translation> readTranslation(const std::string& path);
// The translation of a language under the names in force.
std::optional<Translation> loadTranslation(std::string_view application, std::string_view base,
                                           std::string_view language);
// The first value of a key (field 1 equal, exactly); "" when there is none.
std::u16string lookUpValue(const Translation& translation, std::u16string_view key);
std::u16string getTranslatedValue(std::string_view application, std::u16string_view token, std::string_view base,
                                  std::string_view language);

enum class UpdateOutcome { Created, Replaced, Failed, Refused };
// "Update File": every line whose field 1 (without trailing blanks) is the
// entry's key gets the value, or the line is added; a missing file is made
// with that one line. A file that cannot be read logs "Unable to update
// token" and stays as it is. A value with a line break is refused (it
// would become lines of its own).
UpdateOutcome setTranslatedValue(std::string_view application, std::string_view base, std::string_view language,
                                 std::u16string_view entry, std::u16string_view value);

// -- files ------------------------------------------------------------------

// Replaces target whole: the bytes go to workPath first, which is then
// renamed over target (keeping target's permissions). False when it could
// not be done; a work file that could not be renamed stays beside target.
bool replaceThrough(const std::string& workPath, const std::string& target, std::string_view bytes);

// One line of RozoViri.log in the installation's log folder.
void writeLog(std::string_view text);

}  // namespace zv::language
