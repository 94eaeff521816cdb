// Events of the table engine and the access-error report.
#include "providers/tab/engine/table_events.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "common/event_report.h"
#include "platform/paths.h"

namespace zv::tab {

namespace {

constexpr size_t kNamePartLimit = 254;

std::string limited(std::string text) {
  if (text.size() > kNamePartLimit) text.resize(kNamePartLimit);
  return text;
}

}  // namespace

void ReportTableEvent(int type, uint32_t eventId, const std::string& text) {
  ReportEventLog(type, "Zelvane", "", eventId, text.c_str());
}

int GetImpersonatedUserName(std::string& output) {
  output.clear();
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return 0;

  long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return 0;
  output = limited(host) + "\\" + limited(found->pw_name);
  return 1;
}

void ReportTableAccessError(std::string_view resource) {
  uint32_t code = zv::path::lastError();
  std::string user;
  if (!GetImpersonatedUserName(user)) user = "UNKNOWN";
  std::string message = zv::path::errorText(code);
  std::string text = "An error occured when accessing the resource: \"" + std::string(resource) + "\" as user \"" +
                     user + "\". The error reported was: (" + std::to_string(code) + ") " + message + ".";
  // The event carries the error code too; looking the user up may have changed it.
  zv::path::setLastError(code);
  ReportTableEvent(EVENTLOG_ERROR_TYPE_CODE, ZV_EVENT_DETAIL, text);
}

}  // namespace zv::tab
