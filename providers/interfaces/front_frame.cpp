// Loading and unloading of a front's backend.
#include "providers/interfaces/front_frame.h"

#include <cstdio>
#include <string>

#include "common/event_report.h"
#include "common/provider_failures.h"
#include "common/remote_admin.h"
#include "common/settings/tables/address_map_area.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/root.h"
#include "platform/paths.h"
#include "providers/interfaces/load_failure.h"
#include "providers/interfaces/remote_call.h"

namespace zv::front {
namespace {

// Every front's area holds the same values (provider_area.inc), and each of
// its backends' subkeys (provider.inc).
constexpr const zv::settings::Setting& kCurrentProvider = zv::settings::address_map_area::CurrentProvider;
constexpr const zv::settings::Setting& kProviderDll = zv::settings::address_map_backend::ProviderDLL;
// Codes Windows gives for a missing registry value and a missing library,
// used when the platform layer has no more precise code.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorModuleNotFound = 126;

uint32_t lastErrorOr(uint32_t fallback) {
  uint32_t code = zv::path::lastError();
  return code != 0 ? code : fallback;
}

// The event's first string names the thread's last error; make it the code
// the text gives.
void reportEvent(const LoadFailureReport& report, const std::string& text, uint32_t error) {
  zv::path::setLastError(error);
  ReportEventLog(report.eventType, report.eventSource, report.eventCategory, report.eventId, text.c_str());
}

// The formats come from the load-failure table, never from outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
std::string formatMissingProvider(const char* format, const char* areaKey, uint32_t error) {
  char text[2048];
  snprintf(text, sizeof text, format, areaKey, std::string(kCurrentProvider.name).c_str(), static_cast<long>(error));
  return text;
}
std::string formatLoadFailed(const char* format, const std::string& path, uint32_t error) {
  char text[2048];
  snprintf(text, sizeof text, format, path.c_str(), static_cast<long>(error));
  return text;
}
#pragma GCC diagnostic pop

// This thread's calls into the front that got no answer. Trivially
// destructible: a thread_local with a destructor would keep the library
// from being unloaded while the thread lives.
struct FrontFailures {
  int count;
  char last[768];
  int backendCountThen;  // the backend's count at the last one
};

thread_local FrontFailures t_frontFailures;

void copyText(char* out, size_t size, const std::string& text) {
  snprintf(out, size, "%s", text.c_str());
}

}  // namespace

void Front::load() noexcept {
  if (backend_ != nullptr) return;
  try {
    loadBackend();
  } catch (...) {
    // Loading never fails the library load; the front just has no backend.
  }
}

void Front::loadBackend() {
  const FrontDescription& front = *description_;
  const LoadFailureReport& report = loadFailureReportFor(front.ownFileName);
  SetLibraryDisplayName(front.displayName);

  const std::string applicationDirectory = zv::settings::readText(zv::settings::root::ApplicationDirectory);

  zv::path::setLastError(0);
  copyText(loadFailure_, sizeof loadFailure_,
           std::string("no provider is named under ") + front.areaKey + " (" + std::string(kCurrentProvider.name) + ")");
  const std::string provider = zv::settings::readText(zv::settings::relocated(kCurrentProvider, front.areaKey));
  if (provider.empty()) {
    uint32_t error = lastErrorOr(kErrorFileNotFound);
    if (report.missingProviderEvent != nullptr)
      reportEvent(report, formatMissingProvider(report.missingProviderEvent, front.areaKey, error), error);
    if (report.skipLoadWithoutProvider) return;
  }

  std::string providerDll;
  if (!provider.empty()) {
    const std::string providerKey = std::string(front.areaKey) + "\\" + provider;
    providerDll = zv::settings::readText(zv::settings::relocated(kProviderDll, providerKey));
  }

  std::string path = zv::path::join(applicationDirectory, zv::path::toNative(providerDll));
  // Without a folder or a file name the path names no library.
  zv::path::setLastError(0);
  if (!applicationDirectory.empty() && !providerDll.empty()) backend_ = zv::loader::load(path);
  if (backend_ != nullptr) {
    loadFailure_[0] = '\0';
    return;
  }
  if (applicationDirectory.empty())
    copyText(loadFailure_, sizeof loadFailure_, "no Application Directory is set");
  else if (providerDll.empty())
    copyText(loadFailure_, sizeof loadFailure_, std::string("the provider names no Provider DLL under ") + front.areaKey);
  else
    copyText(loadFailure_, sizeof loadFailure_, "the backend " + path + " cannot be loaded: " + zv::loader::lastErrorText());

  uint32_t error = lastErrorOr(kErrorModuleNotFound);
  if (report.loadFailedPrint != nullptr) {
    fputs(report.loadFailedPrint, stdout);
    fflush(stdout);
  }
  if (report.loadFailedEvent != nullptr)
    reportEvent(report, formatLoadFailed(report.loadFailedEvent, path, error), error);
}

void Front::unload() noexcept {
  if (backend_ != nullptr) {
    zv::loader::unload(backend_);
    backend_ = nullptr;
  }
  if (description_->closesRemoteConnectionOnUnload) closeRemoteConnection();
}

void* Front::backendExport(const char* exportName) const {
  if (backend_ == nullptr) return nullptr;
  return zv::loader::symbol(backend_, exportName);
}

void Front::noteFailure(const char* exportName, const char* why) const noexcept {
  try {
    FrontFailures& kept = t_frontFailures;
    ++kept.count;
    std::string text = std::string(description_->displayName) + ": " + (exportName ? exportName : "a call") + " failed: ";
    if (why)
      text += why;
    else if (backend_ == nullptr)
      text += loadFailure_[0] ? loadFailure_ : "no backend is loaded";
    else
      text += "the backend has no such export";
    copyText(kept.last, sizeof kept.last, text);
    kept.backendCountThen = zv::providers::ProviderFailureCount(backend_);
  } catch (...) {
  }
}

int Front::failures(char* text, int size) const noexcept {
  try {
    const FrontFailures& kept = t_frontFailures;
    std::string backendReason;
    const int backendCount = zv::providers::ProviderFailureCount(backend_, &backendReason);
    int count = kept.count + backendCount;
    std::string reason = kept.last;
    if (backendCount > kept.backendCountThen || reason.empty()) reason = backendReason;
    if (backend_ == nullptr) {
      ++count;
      if (reason.empty())
        reason = std::string(description_->displayName) + ": " + (loadFailure_[0] ? loadFailure_ : "no backend is loaded");
    }
    return zv::providers::CopyProviderFailure(count, reason, text, size);
  } catch (...) {
    return zv::providers::CopyProviderFailure(1, "", text, size);
  }
}

int Front::route() const { return RemoteAdmin_Open(description_->ownFileName); }

}  // namespace zv::front
