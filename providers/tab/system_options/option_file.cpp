// Reading and writing the option files.
#include "providers/tab/system_options/option_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "common/ascii.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "providers/tab/engine/table_timeouts.h"
#include "providers/tab/system_options/option_file_path.h"

namespace zv::sotd {
namespace {

// Mailbox option folders that are not there, by the stamp of the
// postoffice folder that would hold them: while it is as it was, no mailbox
// of that postoffice has an option file, and a read need not look for one.
// A miss is kept only when that folder was last changed a second or more
// before it was seen (a later change in the same clock tick would leave its
// time as it was).
struct ParentStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const ParentStamp& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

bool parentStamp(const std::string& folder, ParentStamp& stamp) {
  struct stat st {};
  if (::stat(zv::path::parent(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  stamp = {st.st_dev, st.st_ino, st.st_mtim};
  return true;
}

std::mutex missingLock;
std::map<std::string, ParentStamp>& missingFolders() {
  static auto* folders = new std::map<std::string, ParentStamp>;  // lives until exit, used from any thread
  return *folders;
}

bool knownMissing(const std::string& folder) {
  ParentStamp kept;
  {
    std::lock_guard<std::mutex> guard(missingLock);
    auto it = missingFolders().find(folder);
    if (it == missingFolders().end()) return false;
    kept = it->second;
  }
  ParentStamp now;
  return parentStamp(folder, now) && now == kept;
}

void noteIfMissing(const std::string& folder) {
  timespec seenAt{};
  clock_gettime(CLOCK_REALTIME, &seenAt);
  ParentStamp before;
  if (!parentStamp(folder, before) || before.modified.tv_sec + 1 >= seenAt.tv_sec) return;
  struct stat st {};
  if (::stat(zv::path::resolve(folder).c_str(), &st) == 0) return;
  std::lock_guard<std::mutex> guard(missingLock);
  if (missingFolders().size() > 4096) missingFolders().clear();
  missingFolders()[folder] = before;
}

constexpr size_t kLinesExamined = 1000;
constexpr size_t kLongLine = 25000;
constexpr char kSection[] = "General";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Lines without their ends; CR LF and LF both end a line, and a last line end
// opens no further line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The value on a line "<name>=<value>" (blanks allowed before the name and
// the "="), nullopt for a line of another option.
std::optional<std::string_view> valueOnLine(std::string_view line, std::string_view name) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (line.size() - i < name.size() || !zv::ascii::equalNoCase(line.data() + i, name.data(), name.size()))
    return std::nullopt;
  i += name.size();
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  return line.substr(i + 1);
}

// The section a header line opens, nullopt for other lines.
std::optional<std::string_view> sectionOf(std::string_view line) {
  line = trimmed(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  return trimmed(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

bool isGeneralSection(std::string_view line) {
  auto section = sectionOf(line);
  return section && section->size() == strlen(kSection) &&
         zv::ascii::equalNoCase(section->data(), kSection, section->size());
}

int writerLockTimeoutMs() {
  return static_cast<int>(zv::tab::ReadTableTimeout(zv::tab::TableTimeout::WriteWait) * 1000);
}

}  // namespace

bool IsUsableOptionName(std::string_view name) {
  if (name.empty() || name.size() > kOptionNameLimit) return false;
  if (name.find_first_of(std::string_view("=\r\n\0", 4)) != std::string_view::npos) return false;
  return trimmed(name).size() == name.size() && name.front() != '[';
}

bool IsUsableOptionValue(std::string_view value) {
  return value.size() <= kValueLimit && value.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<std::string> FindOptionValue(std::string_view fileText, std::string_view name) {
  std::vector<std::string_view> lines = splitLines(fileText);
  if (lines.size() > kLinesExamined) lines.resize(kLinesExamined);
  for (std::string_view line : lines) {
    if (line.size() >= kLongLine) continue;
    if (auto value = valueOnLine(line, name)) return std::string(value->substr(0, kValueLimit));
  }
  return std::nullopt;
}

std::string SetOptionValue(std::string_view fileText, std::string_view name, std::string_view value) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(fileText)) lines.emplace_back(line);
  std::string optionLine = std::string(name) + "=" + std::string(value);

  size_t header = 0;
  while (header < lines.size() && !isGeneralSection(lines[header])) ++header;
  if (header == lines.size()) {
    lines.emplace_back("[General]");
    lines.push_back(optionLine);
  } else {
    size_t end = header + 1;
    while (end < lines.size() && !sectionOf(lines[end])) ++end;
    size_t insertAt = header + 1;
    bool replaced = false;
    for (size_t i = header + 1; i < end && !replaced; ++i) {
      if (valueOnLine(lines[i], name)) {
        lines[i] = optionLine;
        replaced = true;
      } else if (!trimmed(lines[i]).empty()) {
        insertAt = i + 1;
      }
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), optionLine);
  }

  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

int GetOption(int scope, const char* query, const char* valueName, std::span<char> value) {
  if (value.data() == nullptr || value.empty()) return 0;
  value[0] = '\0';
  if (query == nullptr || valueName == nullptr) return 0;
  if (!IsUsableOptionName(valueName)) return 0;
  auto location = LocateOptionFile(scope, query);
  if (!location) return 0;
  const std::string& folder = location->mailboxFolder;
  if (!folder.empty() && knownMissing(folder)) return 0;
  std::string text;
  if (!zv::path::readFile(location->file, text)) {
    if (!folder.empty()) noteIfMissing(folder);
    return 0;
  }
  auto found = FindOptionValue(text, valueName);
  if (!found || found->size() >= value.size()) return 0;
  memcpy(value.data(), found->c_str(), found->size() + 1);
  return 1;
}

int SetOption(int scope, const char* query, const char* valueName, const char* value) {
  if (query == nullptr || valueName == nullptr || value == nullptr) return 0;
  if (!IsUsableOptionName(valueName) || !IsUsableOptionValue(value)) return 0;
  auto location = LocateOptionFile(scope, query);
  if (!location) return 0;
  // Only the MAILBOXES folder itself is made: a postoffice without its
  // folder gets no option files.
  if (!location->mailboxFolder.empty()) zv::path::makeFolder(zv::path::resolve(location->mailboxFolder));

  NamedMutex writers(location->lockName);
  if (!writers.lock(writerLockTimeoutMs())) return 0;
  // Resolved under the lock: a writer before this one may have made the file
  // in another letter case.
  std::string file = zv::path::resolve(location->file);
  std::string text;
  bool written = false;
  struct stat existing;
  bool missing = ::stat(file.c_str(), &existing) != 0 && errno == ENOENT;
  // A file that exists but cannot be read is left alone rather than replaced.
  if (missing || zv::path::readFile(file, text))
    written = zv::path::writeFileAtomic(file, SetOptionValue(text, valueName, value));
  writers.unlock();
  return written ? 1 : 0;
}

}  // namespace zv::sotd
