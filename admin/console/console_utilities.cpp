// The console's small shared routines.
#include "admin/console/console_utilities.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "admin/console/mod_config.h"
#include "admin/console/mod_services.h"
#include "common/text_fields.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"

namespace zv::console {
namespace {

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kMessageTitle[] = "Zelvane";
constexpr int32_t kStateRunning = 4;
// How often a wait looks at its clock.
constexpr int kWaitTickMs = 50;

void critical(Ui& ui, const std::string& text) { ui.MsgBox(text, MsgButtons::Ok, MsgIcon::Error, kMessageTitle); }

std::string trimSpaces(std::string text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

void append(std::string& list, const std::string& entry) {
  if (!list.empty()) list += ';';
  list += entry;
}

void collect(const ModServices& services, const std::string& key, std::string& names, std::string& displayNames,
             bool runningOnly) {
  using zv::reg::Hive;
  if (!zv::reg::keyExists(Hive::LocalMachine, key)) return;
  const ModRegistry registry{ShowMessage{}};
  for (const std::string& subkey : zv::reg::subkeys(Hive::LocalMachine, key)) {
    std::string name = registry.getStringValue(key + "\\" + subkey, std::string(kServiceNameValue), "");
    if (name.empty()) continue;
    if (runningOnly && services.getServiceState(name) != kStateRunning) continue;
    append(names, name);
    append(displayNames, services.getDisplayName(name));
  }
}

// A dialog that is never drawn: its timer ends it once the time has come,
// and while it is shown the session goes on answering.
class frmWait : public Form {
 public:
  frmWait(int64_t until, MonotonicClock clock) : Form("frmWait", "", kControls), until_(until), clock_(std::move(clock)) {
    onTimer("tmrWait", [this] {
      if (clock_() >= until_) Unload();
    });
  }
  void Load() override {
    if (clock_() >= until_) Unload();
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "tmrWait", .kind = ControlKind::Timer, .interval = kWaitTickMs},
  };
  int64_t until_;
  MonotonicClock clock_;
};

}  // namespace

std::string GetField(std::string_view text, std::string_view delimiter, int32_t n) {
  return zv::text::getField(text, delimiter, n);
}

bool IsRemoteHost(std::string_view host) {
  return !host.empty() && !(host.size() == 9 && strncasecmp(host.data(), "LOCALHOST", 9) == 0);
}

bool IsTabKeyPressed() { return false; }

std::string GetSystemErrorMessage(int32_t code) {
  const uint32_t win32 = static_cast<uint32_t>(code);
  std::string text = zv::service::errorText(win32);
  // The table's stand-in for a code it does not know.
  if (text == "Error " + std::to_string(win32) + ".") return {};
  return text;
}

std::string GetLocalHostName(Ui& ui) {
  SocketsInitialize(ui);
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    critical(ui, "Windows Sockets error " + std::to_string(errno));
    return {};
  }
  std::string host = trimSpaces(name);
  SocketsCleanup(ui);
  return host;
}

// The socket layer needs no start or stop here, so neither has anything to report.
void SocketsInitialize(Ui&) {}
void SocketsCleanup(Ui&) {}

uint8_t HiByte(uint16_t word) { return static_cast<uint8_t>((word / 256) & 0xFF); }
uint8_t LoByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

std::optional<std::vector<std::string>> GetHostIPAddresses(Ui& ui) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    critical(ui, "Windows Sockets error " + std::to_string(errno));
    return std::nullopt;
  }
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    critical(ui, "Winsock.dll is not responding.");
    return std::nullopt;
  }
  std::vector<std::string> addresses;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address->sin_addr.s_addr);
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    addresses.emplace_back(dotted);
  }
  freeifaddrs(interfaces);
  return addresses;
}

void CollectServices(const ModServices& services, const std::string& key, std::string& names,
                     std::string& displayNames) {
  collect(services, key, names, displayNames, false);
}

void CollectRunningServices(const ModServices& services, const std::string& key, std::string& names,
                            std::string& displayNames) {
  collect(services, key, names, displayNames, true);
}

void CollectAllServices(const ModServices& services, std::string& names, std::string& displayNames,
                        bool runningOnly) {
  for (const char* area : {"Agents", "Connectors", "Providers", "Services"})
    collect(services, std::string(kRootKey) + "\\" + area, names, displayNames, runningOnly);
}

void WaitSeconds(Ui& ui, int32_t seconds, const MonotonicClock& clock) {
  MonotonicClock now = clock ? clock : [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  frmWait form(now() + static_cast<int64_t>(seconds) * 1000, now);
  ui.ShowModal(form);
}

void RelocateDataDirectories(const ModConfig& config, const std::string& root) {
  std::string base = root;
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
  const std::string here;
  config.setText(Setting::ConfigurationDirectory, base + "Config", here);
  config.setText(Setting::BadMailDirectory, base + "Bad Mail", here);
  config.setText(Setting::DataDirectory, base, here);
  config.setText(Setting::ConnectorRootDirectory, base + "Queues", here);
  config.setMailRoot(base + "postoffices", here);
  config.setText(Setting::QuarantineDirectory, base + "Quarantine", here);
}

int32_t GetFolderFileCount(const std::string& path) {
  if (path.empty()) return 0;
  int32_t files = 0;
  for (const zv::path::DirEntry& entry : zv::path::list(zv::path::resolve(zv::path::toNative(path))))
    if (!entry.isDirectory) ++files;
  return files;
}

std::string TrimAtNull(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::string NullTerminate(std::string_view text) { return std::string(text) + '\0'; }

}  // namespace zv::console
