// The two forms of an apply and the page rewriting they share.
#include "tools/language/language_apply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/console/ui.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "tools/language/language_text.h"

namespace zv::language {

namespace {

using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr const char* kPagePatterns[] = {"*.ASP", "*.ASCX", "*.ASPX", "*.JS"};

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isPage(const std::string& name, bool withXml) {
  for (const char* pattern : kPagePatterns)
    if (zv::path::wildcardMatch(name, pattern)) return true;
  return withXml && zv::path::wildcardMatch(name, "*.XML");
}

void collectPages(const std::string& folder, bool withXml, std::vector<std::string>& out) {
  std::vector<zv::path::DirEntry> entries = zv::path::list(folder);
  // Links are not followed: a walk stays inside the language folder.
  for (const auto& entry : entries) {
    std::string path = zv::path::join(folder, entry.name);
    if (entry.isDirectory && !isLink(path)) collectPages(path, withXml, out);
  }
  for (const auto& entry : entries) {
    std::string path = zv::path::join(folder, entry.name);
    if (!entry.isDirectory && isPage(entry.name, withXml) && !isLink(path)) out.push_back(path);
  }
}

// A copy that keeps the source's permissions (web content is served by
// other users than the tool's).
bool copyKeepingMode(const std::string& from, const std::string& to, bool writable) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0 || !zv::path::copyFile(from, to)) return false;
  mode_t mode = st.st_mode & 0777;
  if (writable) mode |= S_IWUSR;
  ::chmod(to.c_str(), mode);
  return true;
}

void copyTree(const std::string& from, const std::string& to) {
  ::mkdir(to.c_str(), 0777);
  for (const auto& entry : zv::path::list(from)) {
    std::string source = zv::path::join(from, entry.name);
    if (isLink(source)) continue;
    std::string target = zv::path::resolve(zv::path::join(to, entry.name));
    if (entry.isDirectory) copyTree(source, target);
    else copyKeepingMode(source, target, false);
  }
}

// Writes bytes under exactly this name, through a temporary file beside it
// and a rename (the path helpers would take an existing file whose name
// differs only in case for it).
bool writeUnderName(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temporary = zv::path::temporaryFileName(zv::path::parent(path), ".", zv::path::fileName(path));
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = zv::path::writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::fchmod(fd, mode) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool startsWithMark(std::string_view text) { return text.size() >= 3 && text.substr(0, 3) == kMark; }

// The grams of four bytes a text holds, as bits of a hash: a token with a
// gram that is missing is not in the text. Bits are only
// ever added, so after replacements the filter still covers the text.
class GramFilter {
 public:
  void cover(std::string_view text) {
    bits_.assign(kWords, 0);
    addRange(text, 0, text.size());
  }
  // Grams that start in [from, to).
  void addRange(std::string_view text, size_t from, size_t to) {
    if (text.size() < 4) return;
    to = std::min(to, text.size() - 3);
    for (size_t i = from; i < to; ++i) set(hash(text.data() + i));
  }
  // Every gram of the token must be there (tokens share their beginning,
  // "[ZV_TXT-", so one gram tells little).
  bool mayHold(std::string_view token) const {
    if (token.size() < 4) return true;
    for (size_t i = token.size() - 4 + 1; i-- > 0;)
      if (!test(hash(token.data() + i))) return false;
    return true;
  }

 private:
  static constexpr size_t kBits = 1 << 16;
  static constexpr size_t kWords = kBits / 64;
  static uint32_t hash(const char* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return (v * 2654435761u) >> 16;
  }
  void set(uint32_t h) { bits_[h >> 6] |= uint64_t(1) << (h & 63); }
  bool test(uint32_t h) const { return bits_[h >> 6] >> (h & 63) & 1; }
  std::vector<uint64_t> bits_;
};

// Every occurrence of token from `from` on, left to right without overlaps.
std::string replaceAll(const std::string& text, const std::string& token, const std::string& value, size_t from,
                       std::vector<size_t>* inserted = nullptr) {
  std::string out;
  out.reserve(text.size() + value.size() * 4);
  size_t at = from, done = 0;
  while (at != std::string::npos) {
    out.append(text, done, at - done);
    if (inserted) inserted->push_back(out.size());
    out += value;
    done = at + token.size();
    at = text.find(token, done);
  }
  out.append(text, done, std::string::npos);
  return out;
}

// One line of a base map as the window's apply uses it.
struct MapLine {
  std::string search;       // prefix + token + suffix, in the code page
  std::string replacement;  // prefix + value + suffix, in UTF-8
  std::string target;       // the one page it applies to; "" for all
};

std::string withCrLf(std::string text) {
  for (size_t at = text.find("{CRLF}"); at != std::string::npos; at = text.find("{CRLF}", at + 2))
    text.replace(at, 6, "\r\n");
  return text;
}

std::vector<MapLine> readMapLines(const std::string& bytes, const LanguagePlaces& places,
                                  const std::unordered_map<std::u16string, std::u16string>& values) {
  std::vector<MapLine> out;
  for (std::string line : ansiLines(bytes)) {
    if (line.size() >= 2 && line.compare(0, 2, "\xFF\xFE") == 0) line.erase(0, 2);
    if (!line.empty() && line[0] == '\'') continue;
    const std::string file = tabField(line, 1);
    const std::string prefix = withCrLf(tabField(line, 2));
    const std::string suffix = withCrLf(tabField(line, 3));
    const std::string token = withCrLf(tabField(line, 4));
    const std::string fixed = tabField(line, 5);
    MapLine mapLine;
    if (!file.empty()) {
      std::string target;
      if (zv::names::isValidRelativePath(file) && !holdsControlCharacter(file))
        target = zv::store::ConfinedPath(zv::path::join(places.languageFolder, zv::path::toNative(file)),
                                         places.languageFolder, false);
      if (target.empty()) {
        writeLog("Error - refused file in base map: " + file);
        continue;
      }
      mapLine.target = target;
    }
    mapLine.search = prefix + token + suffix;
    std::u16string value;
    if (token.rfind("[ZV_", 0) != 0 && !fixed.empty()) {
      value = ansiToUtf16(fixed);
    } else {
      std::u16string wide = ansiToUtf16(token);
      auto found = values.find(tokenKey(wide));
      value = found == values.end() ? std::u16string() : found->second;
      if (value.empty()) value = wide;
      else if (value == kEmptyValue) value.clear();
    }
    mapLine.replacement = encodeUtf8(ansiToUtf16(prefix) + value + ansiToUtf16(suffix));
    out.push_back(std::move(mapLine));
  }
  return out;
}

// The base map's lines for one page, in their order: each found one
// rewrites the page, which the next one reads again.
void applyLinesToPage(const std::string& path, const std::vector<const MapLine*>& lines) {
  if (lines.empty()) return;
  std::string bytes;
  if (!zv::path::readFile(path, bytes)) {
    for (size_t i = 0; i < lines.size(); ++i) writeLog("Error - could not find asp source: " + path);
    return;
  }
  std::string content = joinedPageLines(bytes);
  bool found = false;
  for (const MapLine* line : lines) {
    size_t at = content.find(line->search);
    if (at == std::string::npos) continue;
    if (!line->search.empty()) content = replaceAll(content, line->search, line->replacement, at);
    content = joinedPageLines(startsWithMark(content) ? content : kMark + content);
    found = true;
  }
  if (found) writePage(path, content);
}

}  // namespace

std::string placeRequest(const ApplyRequest& request, LanguagePlaces& places) {
  if (!isPlainName(request.application)) return "Invalid application: " + request.application;
  if (!isPlainName(request.base)) return "Invalid base: " + request.base;
  if (!isPlainName(request.language)) return "Invalid language: " + request.language;
  const std::string root = getLanguageRootFolder(request.application, request.base);
  if (root.empty()) return "No web content folder for " + request.application + " " + request.base;
  const std::string abbreviation = getLanguageAbbreviation(request.application, request.language, request.base);
  if (abbreviation.empty()) return "Unknown language: " + request.language;
  if (!isPlainName(abbreviation)) return "Invalid abbreviation of " + request.language + ": " + abbreviation;
  const std::string code = getBaseLanguageCode();
  // The base language's own folder would be rewritten in place.
  if (upperAscii(abbreviation) == code)
    return "The abbreviation of " + request.language + " names the base language's folder: " + abbreviation;
  places.root = root;
  places.baseFolder = zv::path::resolve(zv::path::join(root, code));
  struct stat st;
  if (::stat(places.baseFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "No base language content in " + places.baseFolder;
  places.languageFolder = zv::path::resolve(zv::path::join(root, abbreviation));
  places.abbreviation = abbreviation;
  return {};
}

bool createLanguageContent(const LanguagePlaces& places, zv::console::Ui* ui) {
  if (::mkdir(places.languageFolder.c_str(), 0777) != 0 && ui) {
    MsgAnswer answer = ui->MsgBox("Web Content for this Language already exists, do you wish to overwrite it?",
                                  MsgButtons::YesNo, MsgIcon::Question, kProgramTitle);
    if (answer != MsgAnswer::Yes) return false;
  }
  const std::vector<zv::path::DirEntry> entries = zv::path::list(places.baseFolder);
  for (const auto& entry : entries) {
    std::string source = zv::path::join(places.baseFolder, entry.name);
    if (entry.isDirectory || isLink(source)) continue;
    copyKeepingMode(source, zv::path::resolve(zv::path::join(places.languageFolder, entry.name)), true);
  }
  for (const auto& entry : entries) {
    std::string source = zv::path::join(places.baseFolder, entry.name);
    if (!entry.isDirectory || isLink(source)) continue;
    copyTree(source, zv::path::resolve(zv::path::join(places.languageFolder, entry.name)));
  }
  return true;
}

void applyTranslation(const ApplyRequest& request, zv::console::Ui& ui) {
  LanguagePlaces places;
  std::string refused = placeRequest(request, places);
  if (!refused.empty()) {
    ui.MsgBox(refused, MsgButtons::Ok, MsgIcon::Error, kProgramTitle);
    return;
  }
  if (!createLanguageContent(places, &ui)) return;
  const std::string mapPath = appliedBaseMapPath(request.application, request.base);
  std::string bytes;
  struct stat st;
  if (::stat(mapPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !zv::path::readFile(mapPath, bytes)) {
    ui.MsgBox("The base map " + zv::path::fileName(mapPath) + " could not be read; no token was replaced.",
              MsgButtons::Ok, MsgIcon::Warning, kProgramTitle);
    return;
  }

  std::unordered_map<std::u16string, std::u16string> values;
  if (std::optional<Translation> translation = readTranslation(
          translationPath(request.application, request.base, places.abbreviation, usesVersionTwoNames())))
    for (size_t i = 0; i < translation->tokens.size(); ++i) values.emplace(translation->tokens[i], translation->values[i]);
  const std::vector<MapLine> lines = readMapLines(bytes, places, values);

  // Each page takes the lines that apply to it in the map's order, which
  // gives what line after line over the whole tree would.
  const std::vector<std::string> pages = webFiles(places.languageFolder);
  std::unordered_set<std::string> walked(pages.begin(), pages.end());
  for (const std::string& page : pages) {
    std::vector<const MapLine*> mine;
    for (const MapLine& line : lines)
      if (line.target.empty() || line.target == page) mine.push_back(&line);
    applyLinesToPage(page, mine);
  }
  std::vector<std::string> others;
  for (const MapLine& line : lines)
    if (!line.target.empty() && !walked.count(line.target) &&
        std::find(others.begin(), others.end(), line.target) == others.end())
      others.push_back(line.target);
  for (const std::string& target : others) {
    std::vector<const MapLine*> mine;
    for (const MapLine& line : lines)
      if (line.target == target) mine.push_back(&line);
    applyLinesToPage(target, mine);
  }
  ui.MsgBox("Translation File Applied to New Language Root", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
}

namespace {

std::string translateSilently(const ApplyRequest& request, bool withXml) {
  LanguagePlaces places;
  std::string refused = placeRequest(request, places);
  if (!refused.empty()) return refused;
  createLanguageContent(places, nullptr);
  std::optional<Translation> translation = readTranslation(
      translationPath(request.application, request.base, places.abbreviation, usesVersionTwoNames()));
  // Without a translation the copied base content stays as it is.
  if (!translation || translation->tokens.empty()) return {};
  translateFolder(places.languageFolder, prepareTranslation(*translation), withXml);
  return {};
}

}  // namespace

std::string applyTranslationSilently(const ApplyRequest& request) { return translateSilently(request, false); }

bool batchMergeLanguageTokens(const ApplyRequest& request) {
  translateSilently(request, true);
  return false;
}

std::string joinedPageLines(std::string_view bytes) {
  if (bytes.find('\r') == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 32);
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    size_t end = bytes.find('\r', at);
    if (!first) out += "\r\n";
    first = false;
    if (end == std::string_view::npos) {
      out.append(bytes.substr(at));
      break;
    }
    out.append(bytes.substr(at, end - at));
    at = end + 1;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return out;
}

bool readPage(const std::string& path, std::string& content) {
  std::string bytes;
  if (!zv::path::readFile(path, bytes)) {
    writeLog("Error - could not find asp source: " + path);
    return false;
  }
  content = joinedPageLines(bytes);
  return true;
}

void writePage(const std::string& path, const std::string& content) {
  const std::string output = zv::path::join(zv::path::parent(path), upperAscii(zv::path::fileName(path)));
  struct stat st;
  // A read-only page becomes writable, as the rewrite clears its attributes.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) | S_IWUSR : 0644;
  const bool written = startsWithMark(content) ? writeUnderName(output, content, mode)
                                               : writeUnderName(output, kMark + content, mode);
  if (written && output != path) ::unlink(path.c_str());
}

PreparedTranslation prepareTranslation(const Translation& translation) {
  PreparedTranslation out;
  out.tokens.reserve(translation.tokens.size());
  out.values.reserve(translation.values.size());
  for (size_t i = 0; i < translation.tokens.size(); ++i) {
    out.tokens.push_back(utf16ToAnsi(translation.tokens[i]));
    out.values.push_back(encodeUtf8(translation.values[i]));
  }
  return out;
}

std::string translateText(std::string content, const PreparedTranslation& translation) {
  GramFilter filter;
  filter.cover(content);
  std::vector<size_t> inserted;
  for (size_t i = 0; i < translation.tokens.size(); ++i) {
    const std::string& token = translation.tokens[i];
    if (token.empty() || !filter.mayHold(token)) continue;
    size_t at = content.find(token);
    if (at == std::string::npos) continue;
    const std::string& value = translation.values[i];
    inserted.clear();
    content = replaceAll(content, token, value, at, &inserted);
    // The grams that touch a value are new; the rest were there before.
    for (size_t start : inserted) filter.addRange(content, start >= 3 ? start - 3 : 0, start + value.size());
  }
  return content;
}

void translateFile(const std::string& path, const PreparedTranslation& translation) {
  std::string content;
  if (!readPage(path, content)) return;
  writePage(path, translateText(std::move(content), translation));
}

void translateFolder(const std::string& folder, const PreparedTranslation& translation, bool withXml) {
  for (const std::string& page : webFiles(folder, withXml)) translateFile(page, translation);
}

std::vector<std::string> webFiles(const std::string& folder, bool withXml) {
  std::vector<std::string> out;
  collectPages(folder, withXml, out);
  return out;
}

}  // namespace zv::language
