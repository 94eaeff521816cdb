// The service context every protocol service is handed.
#include "services/framework/service_context.h"

#include <cstdarg>
#include <cstdio>

#include "common/settings/reader.h"
#include "platform/loader.h"
#include "services/framework/monitoring_agent.h"

namespace zv::svc {

namespace {

uint32_t readOrZero(const zv::settings::Setting* setting) {
  return setting ? zv::settings::readNumber(*setting) : 0;
}

}  // namespace

ServiceContext::ServiceContext(Declarations declarations, DebugWriter debugWriter)
    : declarations_(declarations), key_(declarations.key), debugWriter_(debugWriter) {
  AuthenticationProvider_Init(&authentication_);
}

// Services end with their process: what is still loaded stays loaded.
ServiceContext::~ServiceContext() = default;

uint32_t ServiceContext::debugMode() const { return readOrZero(declarations_.debugEnabled); }

uint32_t ServiceContext::maximumRecvThreads() const { return readOrZero(declarations_.maximumRecvThreads); }

uint32_t ServiceContext::connectionBound() const {
  return readOrZero(declarations_.limitReceiveThreads) == 1 ? maximumRecvThreads() : 0u;
}

PreLoginLimits ServiceContext::preLoginLimits() const { return ReadPreLoginLimits(key_.c_str()); }

FailedLoginDelays ServiceContext::failedLoginDelays() const { return ReadFailedLoginDelays(key_.c_str()); }

std::string ServiceContext::monitoringBindings() const { return MonitoringAgentBindings(key_.c_str()); }

void ServiceContext::debug(const char* text) const {
  if (debugWriter_) debugWriter_(text ? text : "");
}

void ServiceContext::debugFormat(const char* format, ...) const {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  debug(text);
}

int ServiceContext::loadAuthentication() {
  AuthenticationProvider_Init(&authentication_);
  return AuthenticationProvider_Load(&authentication_);
}

void* ServiceContext::loadLibrary(const std::string& folder, const char* name) {
  if (folder.empty() || !name) return nullptr;
  void* library = zv::loader::load(folder + "\\" + name);
  if (library) libraries_.push_back(library);
  return library;
}

void ServiceContext::release() {
  AuthenticationProvider_Free(&authentication_);
  while (!libraries_.empty()) {
    zv::loader::unload(libraries_.back());
    libraries_.pop_back();
  }
  FreeNTLMSupport();
}

int ServiceContext::lookupLogin(const std::string& key, const char* password, LoginAnswer& answer) const {
  return QueryLogin(&authentication_, key, password, answer);
}

}  // namespace zv::svc
