// The event log file. Each event is one line:
//   2024-05-01T12:00:00Z<TAB>ERROR<TAB>source<TAB>10000<TAB>string<TAB>string...
// Tabs, line breaks and backslashes inside the source and strings are written
// \t, \n, \r and \\, so an event always stays one line. Lines are appended
// whole under an advisory lock; each event also goes to syslog, where the
// source leads the text.
#include "platform/eventlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/home.h"
#include "platform/paths.h"

namespace zv::eventlog {
namespace {

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: out += next;
    }
  }
  return out;
}

std::string typeName(uint16_t type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE: return "ERROR";
    case EVENTLOG_WARNING_TYPE: return "WARNING";
    case EVENTLOG_INFORMATION_TYPE: return "INFORMATION";
    case 8: return "AUDIT_SUCCESS";
    case 16: return "AUDIT_FAILURE";
    default: return std::to_string(type);
  }
}

bool parseType(std::string_view text, uint16_t& type) {
  static const struct {
    std::string_view name;
    uint16_t type;
  } names[] = {{"ERROR", 1}, {"WARNING", 2}, {"INFORMATION", 4}, {"AUDIT_SUCCESS", 8}, {"AUDIT_FAILURE", 16}};
  for (const auto& n : names)
    if (text == n.name) {
      type = n.type;
      return true;
    }
  char* end = nullptr;
  std::string copy(text);
  unsigned long v = std::strtoul(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || v > 0xFFFF) return false;
  type = static_cast<uint16_t>(v);
  return true;
}

std::string formatTime(time_t when) {
  struct tm utc;
  gmtime_r(&when, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool parseTime(std::string_view text, time_t& when) {
  struct tm utc{};
  std::string copy(text);
  const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  if (end == nullptr || *end != '\0') return false;
  when = timegm(&utc);
  return true;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

bool parseLine(std::string_view line, Event& event) {
  std::vector<std::string_view> fields = splitTabs(line);
  if (fields.size() < 4) return false;
  if (!parseTime(fields[0], event.time) || !parseType(fields[1], event.type)) return false;
  event.source = unescape(fields[2]);
  std::string id(fields[3]);
  char* end = nullptr;
  unsigned long long v = std::strtoull(id.c_str(), &end, 10);
  if (id.empty() || *end != '\0' || v > 0xFFFFFFFFull) return false;
  event.eventId = static_cast<uint32_t>(v);
  event.strings.clear();
  for (size_t i = 4; i < fields.size(); ++i) event.strings.push_back(unescape(fields[i]));
  return true;
}

int syslogPriority(uint16_t type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    default: return LOG_INFO;
  }
}

bool appendLocked(const std::string& file, const std::string& line) {
  int fd = path::openFile(file, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return false;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const char* p = line.data();
  size_t left = line.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);  // releases the lock
  return ok;
}

}  // namespace

bool write(uint16_t type, std::string_view source, uint32_t eventId, const std::vector<std::string>& strings) {
  std::string line = formatTime(time(nullptr)) + "\t" + typeName(type) + "\t" + escape(source) + "\t" +
                     std::to_string(eventId);
  std::string joined;
  for (const std::string& s : strings) {
    line += '\t';
    line += escape(s);
    if (!joined.empty()) joined += ' ';
    joined += escape(s);
  }
  line += '\n';

  syslog(LOG_DAEMON | syslogPriority(type), "%s: [%u] %s", escape(source).c_str(), eventId, joined.c_str());

  std::string file = home::eventLogFile();
  std::string folder = path::parent(file);
  if (!folder.empty() && !path::exists(folder)) path::createDirectories(folder);
  return appendLocked(file, line);
}

std::vector<Event> readEvents() {
  std::vector<Event> events;
  std::string file = home::eventLogFile();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return events;
  // A shared lock keeps a half-appended line out of view.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // an unfinished last line is not an event yet
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Event event;
    if (parseLine(line, event)) events.push_back(std::move(event));
    start = end + 1;
  }
  return events;
}

}  // namespace zv::eventlog
