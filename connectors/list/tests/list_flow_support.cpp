// The installation, lists, queue items and connector process of the tests.
#include "connectors/list/tests/list_flow_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/queue_items.h"
#include "testsupport/libraries.h"

namespace lstest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

// Builds the tests' installation on disk and in the registry, and wraps the list backend, the
// queue folders and the connector process. A test calls ResetInstallation first, adds lists and
// members, drops items and calls RunUntilHandled; results are then read from the inbound command
// files and the logs. The reset deletes the registry key, the queues and the logs, so settings and
// items made before it are lost. Apart from the item counter and the loaded library, state lives
// in those files and the registry.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
  // Text longer than N - 1 characters is cut, and the field is terminated in either case.
  std::snprintf(field, N, "%s", text.c_str());
}

// The functions of the backend library that the tests call directly; 1 from any of them means
// success.
struct Backend {
  int (*ListAdd)(ListRecord*) = nullptr;
  int (*ListMemberAdd)(ListMemberRecord*) = nullptr;
  int (*ListMemberGet)(ListMemberRecord*) = nullptr;
};

// Loads the library on the first call and keeps it for the life of the process, so the pointers
// stay valid. The signatures must match the library's exports, since the casts check nothing.
const Backend& backend() {
  static const Backend b = [] {
    void* library = testsupport::OpenLibraryOrDie((std::string(ZV_APP_DIR) + "/" + ListBackendFile()).c_str());
    Backend loaded;
    loaded.ListAdd = reinterpret_cast<int (*)(ListRecord*)>(testsupport::ExportOrDie(library, "ListAdd"));
    loaded.ListMemberAdd =
        reinterpret_cast<int (*)(ListMemberRecord*)>(testsupport::ExportOrDie(library, "ListMemberAdd"));
    loaded.ListMemberGet =
        reinterpret_cast<int (*)(ListMemberRecord*)>(testsupport::ExportOrDie(library, "ListMemberGet"));
    return loaded;
  }();
  return b;
}

// Splits at line feeds and drops one carriage return before each. Empty lines inside the text are
// kept, which HeaderLine needs to find the end of the headers; a final line end adds no extra
// line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string HomePath(const std::string& relative) { return TestHome() + "/" + relative; }
// With an empty name the result is the folder with its trailing slash, so a file name can be
// appended directly.
std::string OutgoingPath(const std::string& name) { return HomePath("queues/LS/Outgoing/") + name; }
std::string InboundPath(const std::string& name) { return HomePath("queues/LS/Inbound/") + name; }
std::string BadMailPath(const std::string& name) { return HomePath("badmail/") + name; }

void SetDword(const std::string& key, const std::string& name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, key, name, value);
}
void SetString(const std::string& key, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, key, name, value);
}

// Leaves an installation with empty queues, logs and configuration. The order counts: the key is
// deleted before any value is written, and the folders exist before the registry names them.
void ResetInstallation() {
  std::error_code ignored;
  // The temporary installation first: the key below is its own, never the
  // default installation's.
  TestHome();
  zv::reg::deleteKey(Hive::LocalMachine, kRootKey);
  for (const char* folder : {"config", "logs", "queues", "badmail"}) {
    // A folder that does not exist yet is no error here; failing to create one on the next line
    // throws.
    fs::remove_all(HomePath(folder), ignored);
    fs::create_directories(HomePath(folder));
  }
  fs::create_directories(OutgoingPath("Messages"));
  fs::create_directories(HomePath("config/POSTOFFICES/") + kPostoffice);
  testsupport::LinkLibraries(HomePath("app"), {ZV_APP_DIR});
  SetString(kRootKey, "Application Directory", HomePath("app"));
  SetString(kRootKey, "Configuration Directory", HomePath("config"));
  SetString(kRootKey, "Bad Mail Directory", HomePath("badmail"));
  SetString(std::string(kRootKey) + "\\CONNECTORS", "Connector Root Directory", HomePath("queues"));
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Bad Mail Notification Sender Address",
            "mailer-daemon@example.test");
  SetDword(kLSKey, "Outgoing Poll Interval", 1);
  // Both logs are needed by the helpers: Connector::start waits for a line in the debug log, and
  // OutcomeOf reads the activity log.
  SetDword(kLSKey, "Debug Enabled", 1);
  SetString(kLSKey, "Debug Log File Directory", HomePath("logs"));
  SetDword(kLSKey, "Activity Log Enabled", 1);
  SetString(kLSKey, "Activity Log Directory", HomePath("logs"));
  // Comes after the key's deletion, which would wipe the program's choice of backend.
  SelectListBackend();
}

// The braces zero the whole record, so fields not set here are 0 or empty. Tests change the
// returned copy before they pass it to AddList.
ListRecord NewList(const std::string& name) {
  ListRecord list{};
  put(list.ListName, name);
  put(list.AccountName, kPostoffice);
  list.ListType = 0;
  put(list.ModeratorAddress, "[SMTP:moderator@example.test]");
  list.Status = 1;
  put(list.ListAddress, "[SMTP:" + name + "@example.test]");
  list.ReplyToMode = 0;
  list.SubjectPrefixStatus = 0;
  list.PostingMode = 0;
  list.SubScriptionMode = 0;
  list.FromAddressMode = 1;
  return list;
}

bool AddList(const ListRecord& list) {
  // The backend takes a pointer to a record it may change; the copy keeps the caller's list as it
  // was.
  ListRecord copy = list;
  return backend().ListAdd(&copy) == 1;
}

bool AddMember(const std::string& list, const std::string& address) {
  ListMemberRecord member{};
  put(member.Address, address);
  put(member.AccountName, kPostoffice);
  put(member.ListName, list);
  member.ListMemberType = 0;
  member.Status = 1;
  return backend().ListMemberAdd(&member) == 1;
}

// Any result but 1 reads as "not a member", a failed lookup included.
bool IsMember(const std::string& list, const std::string& address) {
  ListMemberRecord member{};
  put(member.Address, address);
  put(member.AccountName, kPostoffice);
  put(member.ListName, list);
  member.ListMemberType = -1;
  member.Status = -1;
  return backend().ListMemberGet(&member) == 1;
}

// An empty subject leaves the header out altogether. extraHeaders must be empty or end with a line
// end, or the blank line before the body is lost.
std::string Posting(const std::string& subject, const std::string& extraHeaders) {
  std::string headers = "From: <poster@remote.test>\r\nTo: <list@example.test>\r\n";
  if (!subject.empty()) headers += "Subject: " + subject + "\r\n";
  return headers + extraHeaders + "\r\nHello list.\r\nSecond line.\r\n";
}

std::string DropItem(const std::string& recipients, const std::string& sender, const std::string& message,
                     int authenticated, const std::string& status) {
  // The process id and this counter make names distinct within a run: two items dropped in a row
  // differ in digits 9 to 16.
  static std::atomic<unsigned> counter{0};
  char name[64];
  std::snprintf(name, sizeof name, "%08X%08X%016X.MAI", static_cast<unsigned>(getpid()), counter.fetch_add(1),
                0x11575u);
  // The message id repeats the file name. The client address is fixed because tests look for it in
  // the inbound command files.
  const std::string command = "Recipients=" + recipients + "\r\nServer=mta.remote.test\r\nSender=" + sender +
                              "\r\nRetries=0\r\nNextSendTime=0\r\nTimeAcquired=1700000000\r\nAuthenticationStatus=" +
                              std::to_string(authenticated) + "\r\nMessageID=" + name +
                              "\r\nClientIP=192.0.2.7\r\nPriority=Normal\r\nStatus=" + status + "\r\n";
  testsupport::DropQueueItem(OutgoingPath(""), name, message, command);
  return name;
}

std::vector<std::string> ItemNames(const std::string& folder) { return testsupport::MessageFileNames(folder); }

std::string CommandValue(const std::string& commandFile, const std::string& key) {
  return testsupport::CommandFileValue(commandFile, key);
}

// Of several files with the prefix, the name that sorts last wins. Without a match, or without the
// folder, the result is "".
std::string LogFile(const std::string& prefix) {
  std::string found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(HomePath("logs"), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && (found.empty() || name > fs::path(found).filename().string()))
      found = entry.path().string();
  }
  return found;
}

std::vector<std::vector<std::string>> ActivityLines() {
  std::vector<std::vector<std::string>> out;
  const std::string log = LogFile("LS-Activity-");
  if (log.empty()) return out;
  for (const std::string& line : lines(testsupport::ReadBytes(log))) {
    // Lines that begin with a bracket are not activity lines.
    if (line.empty() || line[0] == '[') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept, so a position keeps its meaning: n TABs give n + 1 fields.
    for (;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    out.push_back(fields);
  }
  return out;
}

std::string OutcomeOf(const std::string& item) {
  // Field 5 holds the item's name and field 2 the outcome; the first line for the item decides.
  for (const auto& fields : ActivityLines())
    if (fields.size() == 7 && fields[5] == item) return fields[2];
  return "";
}

// Returns the whole first matching line, name included. The name must match in case, and the
// search stops at the blank line, so body text is not taken for a header.
std::string HeaderLine(const std::string& message, const std::string& name) {
  for (const std::string& line : lines(message)) {
    if (line.empty()) break;
    if (line.rfind(name + ": ", 0) == 0) return line;
  }
  return "";
}

std::vector<std::string> InboundItemsTo(const std::string& address) {
  std::vector<std::string> items;
  for (const std::string& name : ItemNames(InboundPath())) {
    const std::string recipients = ";" + CommandValue(InboundPath(name), "Recipients") + ";";
    if (recipients.find(";" + address + ";") != std::string::npos) items.push_back(name);
  }
  return items;
}

bool WaitForItemsGone(const std::vector<std::string>& items, int timeoutMs) {
  // An empty list of items is done at once.
  return testsupport::WaitFor(
      [&] {
        return std::none_of(items.begin(), items.end(), [](const std::string& item) {
          return fs::exists(OutgoingPath(item));
        });
      },
      timeoutMs);
}

Connector::Connector() : process_(std::string(ZV_APP_DIR) + "/zvlsc", TestHome()) {}

// The log must be empty before the start, as ResetInstallation leaves it; a line from an earlier
// run would end the wait too soon.
bool Connector::start() {
  return process_.startUntil([] {
    const std::string log = LogFile("LS-Debug-");
    return !log.empty() &&
           testsupport::ReadBytes(log).find("Initialised List Connector Collector Thread") != std::string::npos;
  });
}

bool RunUntilHandled(const std::vector<std::string>& items) {
  Connector connector;
  if (!connector.start()) return false;
  const bool handled = WaitForItemsGone(items);
  // stop() stands first so that it is called after a timeout too.
  return connector.stop() == 0 && handled;
}

}  // namespace lstest
