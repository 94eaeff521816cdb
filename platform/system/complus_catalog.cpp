// The stand-ins' component services catalog.
#include "platform/system/complus_catalog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <sstream>

#include "platform/guid.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/system/secret_box.h"
#include "platform/system/system_store.h"

namespace zv::system::complus {

namespace {

thread_local int lockDepth = 0;
class CatalogLock {
 public:
  CatalogLock() {
    if (lockDepth++ > 0) return;
    fd_ = ::open(zv::path::join(systemDirectory(), "complus.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~CatalogLock() {
    --lockDepth;
    if (fd_ >= 0) ::close(fd_);
  }
  CatalogLock(const CatalogLock&) = delete;
  CatalogLock& operator=(const CatalogLock&) = delete;

 private:
  int fd_ = -1;
};

std::string textOf(const Json& j, const char* name) {
  const Json* m = j.member(name);
  return m && m->kind == Json::Kind::String ? m->text : std::string();
}
bool flagOf(const Json& j, const char* name, bool fallback) {
  const Json* m = j.member(name);
  return m && m->kind == Json::Kind::Boolean ? m->boolean : fallback;
}
int64_t numberOf(const Json& j, const char* name) {
  const Json* m = j.member(name);
  return m && m->kind == Json::Kind::Number ? m->integer : 0;
}

std::vector<Application> parse(const std::string& text) {
  std::optional<Json> j = parseJson(text);
  if (!j || j->kind != Json::Kind::Array)
    throw CatalogError(kFileNotFound, "The catalog file " + catalogFile() + " cannot be read.");
  std::vector<Application> out;
  for (const Json& a : j->items) {
    Application app;
    app.name = textOf(a, "name");
    app.key = textOf(a, "key");
    app.identity = textOf(a, "identity");
    std::string sealed = textOf(a, "password");
    app.password = sealed.empty() ? "" : openSecret(sealed).value_or("");
    app.accessChecks = flagOf(a, "accessChecks", true);
    app.removeEnabled = flagOf(a, "removeEnabled", true);
    app.shutdowns = static_cast<int>(numberOf(a, "shutdowns"));
    if (const Json* cs = a.member("components"))
      for (const Json& c : cs->items) app.components.push_back({textOf(c, "name"), textOf(c, "dll")});
    if (const Json* is = a.member("instances"))
      for (const Json& i : is->items)
        app.instances.push_back({numberOf(i, "processId"), static_cast<uint64_t>(numberOf(i, "startTime")),
                                 textOf(i, "executable")});
    out.push_back(std::move(app));
  }
  return out;
}

std::string write(const std::vector<Application>& apps) {
  std::vector<Json> items;
  for (const Application& a : apps) {
    std::vector<Json> components, instances;
    for (const Component& c : a.components)
      components.push_back(Json::object({{"name", Json::fromText(c.name)}, {"dll", Json::fromText(c.dll)}}));
    for (const Instance& i : a.instances)
      instances.push_back(Json::object({{"processId", Json::fromInteger(i.processId)},
                                        {"startTime", Json::fromInteger(static_cast<int64_t>(i.startTime))},
                                        {"executable", Json::fromText(i.executable)}}));
    items.push_back(Json::object({{"name", Json::fromText(a.name)},
                                  {"key", Json::fromText(a.key)},
                                  {"identity", Json::fromText(a.identity)},
                                  {"password", Json::fromText(a.password.empty() ? "" : sealSecret(a.password))},
                                  {"accessChecks", Json::fromBool(a.accessChecks)},
                                  {"removeEnabled", Json::fromBool(a.removeEnabled)},
                                  {"shutdowns", Json::fromInteger(a.shutdowns)},
                                  {"components", Json::array(std::move(components))},
                                  {"instances", Json::array(std::move(instances))}}));
  }
  return writeJson(Json::array(std::move(items))) + "\n";
}

}  // namespace

std::string catalogFile() { return zv::path::join(systemDirectory(), "complus.json"); }

std::vector<Application> applications() {
  std::string text;
  if (!zv::path::readFile(catalogFile(), text)) return {};
  return parse(text);
}

void update(const std::function<void(std::vector<Application>&)>& change) {
  CatalogLock lock;
  std::vector<Application> apps = applications();
  change(apps);
  if (!zv::path::writeFileAtomic(catalogFile(), write(apps)))
    throw CatalogError(kFileNotFound, "The catalog file " + catalogFile() + " cannot be written.");
}

std::string newKey() { return "{" + zv::formatGuid(zv::newGuid()) + "}"; }

std::vector<Component> componentsOf(const std::string& dll) {
  std::string file = zv::path::resolve(zv::path::toNative(dll));
  if (!zv::path::exists(file)) throw CatalogError(kFileNotFound, "The system cannot find the file specified.");
  std::vector<Component> out;
  std::string manifest;
  if (zv::path::readFile(file + ".manifest", manifest)) {
    std::istringstream lines(manifest);
    std::string line;
    while (std::getline(lines, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) out.push_back({line, dll});
    }
  }
  if (out.empty()) {
    std::string base = zv::path::fileName(zv::path::toNative(dll));
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    out.push_back({base + ".Component", dll});
  }
  return out;
}

bool processIdentity(pid_t pid, uint64_t& startTime, std::string& executable) {
  std::string stat;
  if (!zv::path::readFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Field 22 (starttime), the 20th after the command's closing parenthesis.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  try {
    startTime = std::stoull(field);
  } catch (...) {
    return false;
  }
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
  executable = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  return true;
}

bool recordInstance(const std::string& application, pid_t pid) {
  Instance instance;
  instance.processId = pid;
  if (!processIdentity(pid, instance.startTime, instance.executable)) return false;
  bool found = false;
  update([&](std::vector<Application>& apps) {
    for (Application& a : apps)
      if (a.name == application && !found) {
        a.instances.push_back(instance);
        found = true;
      }
  });
  return found;
}

}  // namespace zv::system::complus
