// The console's outside record objects against their fronts: 10,000 address
// maps and 10,000 logins enumerated (FindFirst / FindNext with the filter
// set again before each call, as the console's lists do) and 10,000
// GetAddressMap look-ups by source address, each once through the object
// layer by member name (ZVAOAM.AddressMap, ZVAOAU.Login) and once directly
// on the front (ZVAIAM, ZVAIAU) over the tab-delimited backends. Prints
// calls per second both ways and the objects' own cost per call beside the
// front's, first over fronts that do nothing (bench/idle_fronts), where the
// difference is the objects alone, then over the real fronts, where the
// fronts' time dominates. Last, the front's cost per login found while the
// table grows from a quarter of the entries to all of them: an enumeration
// that costs the same per login at every size is linear in the table.
//   outside_bench [--entries N] [--repeats R]   (10000 of each; the best of R runs)
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/object_factory.h"
#include "platform/registry.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/logins/login_record.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using zv::automation::ObjectRef;
using zv::automation::Variant;
using Clock = std::chrono::steady_clock;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kPostoffice[] = "Bench";

using RecordCall = int (*)(void*);

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

std::string sourceOf(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "[SMTP:user%05d@bench.example]", i);
  return text;
}

void setProperties(const ObjectRef& object, const std::vector<std::pair<const char*, Variant>>& values) {
  for (const auto& [name, value] : values) zv::automation::putProperty(object, name, value);
}

int32_t call(const ObjectRef& object, const char* method) {
  std::vector<Variant> none;
  return zv::automation::callMethod(object, method, none).rawNumber();
}

// ---- the three measured loops, each way; each returns what it found ----

const std::vector<std::pair<const char*, Variant>>& mapFilter() {
  static const std::vector<std::pair<const char*, Variant>> filter = {
      {"Account", Variant::text(kPostoffice)}, {"SourceAddress", Variant::text("")},
      {"DestinationAddress", Variant::text("")}, {"Scope", Variant::text("")}, {"Status", Variant::longValue(-1)}};
  return filter;
}

const std::vector<std::pair<const char*, Variant>>& loginFilter() {
  static const std::vector<std::pair<const char*, Variant>> filter = {
      {"Account", Variant::text(kPostoffice)}, {"UserName", Variant::text("")}, {"Password", Variant::text("")},
      {"Rights", Variant::text("")},           {"Description", Variant::text("")}, {"Status", Variant::longValue(-1)}};
  return filter;
}

int layerEnumerate(const ObjectRef& object, const char* entity, const char* shown,
                   const std::vector<std::pair<const char*, Variant>>& filter) {
  const std::string first = std::string("FindFirst") + entity, next = std::string("FindNext") + entity;
  int n = 0;
  setProperties(object, filter);
  for (int32_t found = call(object, first.c_str()); found == 1; found = call(object, next.c_str())) {
    zv::automation::getProperty(object, shown);
    ++n;
    setProperties(object, filter);
  }
  return n;
}

int directMaps(RecordCall first, RecordCall next) {
  int n = 0;
  AddressMapRecord r{};
  auto filter = [&r] {
    std::memset(&r, 0, sizeof r);
    put(r.Account, kPostoffice);
    r.Status = -1;
  };
  filter();
  for (int found = first(&r); found == 1; found = next(&r)) {
    ++n;
    filter();
  }
  return n;
}

int directLogins(RecordCall first, RecordCall next) {
  int n = 0;
  LoginRecord r{};
  auto filter = [&r] {
    std::memset(&r, 0, sizeof r);
    put(r.Account, kPostoffice);
    r.Status = -1;
  };
  filter();
  for (int found = first(&r); found == 1; found = next(&r)) {
    ++n;
    filter();
  }
  return n;
}

int layerLookUps(const ObjectRef& map, int count) {
  int n = 0;
  for (int i = 1; i <= count; ++i) {
    setProperties(map, {{"Account", Variant::text("")},
                        {"SourceAddress", Variant::text(sourceOf(i))},
                        {"DestinationAddress", Variant::text("")},
                        {"Scope", Variant::text("")},
                        {"Status", Variant::longValue(-1)}});
    if (call(map, "GetAddressMap") == 1) {
      zv::automation::getProperty(map, "DestinationAddress");
      ++n;
    }
  }
  return n;
}

int directLookUps(RecordCall get, int count) {
  int n = 0;
  for (int i = 1; i <= count; ++i) {
    AddressMapRecord r{};
    put(r.SourceAddress, sourceOf(i));
    r.Status = -1;
    if (get(&r) == 1) ++n;
  }
  return n;
}

double bestOf(int repeats, const std::function<void()>& run) {
  double fastest = 1e300;
  for (int i = 0; i < repeats; ++i) {
    auto start = Clock::now();
    run();
    fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return fastest;
}

bool registerComponent(const char* name) {
  std::string file = std::string(ZV_APP_DIR) + "/" + name + ".so";
  void* component = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto registerServer = component ? reinterpret_cast<int32_t (*)()>(dlsym(component, "DllRegisterServer")) : nullptr;
  return registerServer != nullptr && registerServer() == 0;
}

void useTabProvider(const std::string& area, const char* dll) {
  const std::string key = std::string(kRootKey) + "\\" + area;
  zv::reg::setString(zv::reg::Hive::LocalMachine, key, "Current Provider", "Tab Delimited");
  zv::reg::setString(zv::reg::Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll);
}

// The three rows over the fronts in folder; true when every entry was found.
bool measure(const std::string& folder, int count, int repeats, const char* title) {
  zv::reg::setString(zv::reg::Hive::LocalMachine, kRootKey, "Application Directory", folder);
  void* mapFront = dlopen((folder + "/ZVAIAM.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* loginFront = dlopen((folder + "/ZVAIAU.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (mapFront == nullptr || loginFront == nullptr) {
    std::fprintf(stderr, "outside_bench: %s\n", dlerror());
    return false;
  }
  auto exportOf = [](void* library, const char* name) { return reinterpret_cast<RecordCall>(dlsym(library, name)); };
  RecordCall mapFirst = exportOf(mapFront, "AddressMapFindFirst"), mapNext = exportOf(mapFront, "AddressMapFindNext"),
             mapGet = exportOf(mapFront, "AddressMapGet"), loginFirst = exportOf(loginFront, "LoginFindFirst"),
             loginNext = exportOf(loginFront, "LoginFindNext");
  if (!mapFirst || !mapNext || !mapGet || !loginFirst || !loginNext) {
    std::fprintf(stderr, "outside_bench: a front lacks an export\n");
    return false;
  }
  try {
    ObjectRef map = zv::automation::createObject("ZVAOAM.AddressMap");
    ObjectRef login = zv::automation::createObject("ZVAOAU.Login");
    struct Row {
      const char* what;
      int calls;
      double direct, layer;
      bool complete;
    };
    std::vector<Row> rows;
    int direct = 0, layer = 0;
    // Warm both roads: the fronts load their backends on first use.
    directMaps(mapFirst, mapNext);
    layerEnumerate(login, "Login", "UserName", loginFilter());

    double d = bestOf(repeats, [&] { direct = directMaps(mapFirst, mapNext); });
    double l = bestOf(repeats, [&] { layer = layerEnumerate(map, "AddressMap", "SourceAddress", mapFilter()); });
    rows.push_back({"address maps enumerated", direct + 1, d, l, direct == count && layer == count});
    d = bestOf(repeats, [&] { direct = directLogins(loginFirst, loginNext); });
    l = bestOf(repeats, [&] { layer = layerEnumerate(login, "Login", "UserName", loginFilter()); });
    rows.push_back({"logins enumerated", direct + 1, d, l, direct == count && layer == count});
    d = bestOf(repeats, [&] { direct = directLookUps(mapGet, count); });
    l = bestOf(repeats, [&] { layer = layerLookUps(map, count); });
    rows.push_back({"GetAddressMap look-ups", count, d, l, direct == count && layer == count});

    std::printf("%d entries each, %s, best of %d\n", count, title, repeats);
    std::printf("%-26s %8s %14s %14s %14s %16s\n", "", "calls", "front calls/s", "object calls/s", "front us/call",
                "object us/call");
    bool complete = true;
    for (const Row& r : rows) {
      std::printf("%-26s %8d %14.0f %14.0f %14.2f %16.2f%s\n", r.what, r.calls, r.calls / r.direct, r.calls / r.layer,
                  r.direct * 1e6 / r.calls, (r.layer - r.direct) * 1e6 / r.calls,
                  r.complete ? "" : "  (not every entry found)");
      complete = complete && r.complete;
    }
    std::fflush(stdout);
    return complete;
  } catch (const zv::automation::AutomationError& e) {
    std::fprintf(stderr, "outside_bench: %s (%d)\n", e.info().description.c_str(), e.info().number);
    return false;
  }
}

// Front microseconds per login found, over tables of a quarter, half and
// all of the login lines.
bool loginScaling(const std::string& folder, const std::string& table, const std::vector<std::string>& lines,
                  int repeats) {
  void* loginFront = dlopen((folder + "/ZVAIAU.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto first = loginFront ? reinterpret_cast<RecordCall>(dlsym(loginFront, "LoginFindFirst")) : nullptr;
  auto next = loginFront ? reinterpret_cast<RecordCall>(dlsym(loginFront, "LoginFindNext")) : nullptr;
  if (!first || !next) return false;
  std::printf("%-26s %8s %14s\n", "logins in the table", "found", "front us/call");
  bool complete = true;
  const size_t total = lines.size();
  for (size_t size : {total / 4, total / 2, total}) {
    if (size == 0) continue;
    std::string contents;
    for (size_t i = 0; i < size; ++i) contents += lines[i];
    testsupport::WriteBytes(table, contents);
    int found = 0;
    double seconds = bestOf(repeats, [&] { found = directLogins(first, next); });
    std::printf("%-26zu %8d %14.2f%s\n", size, found, seconds * 1e6 / (found + 1),
                static_cast<size_t>(found) == size ? "" : "  (not every entry found)");
    complete = complete && static_cast<size_t>(found) == size;
  }
  std::fflush(stdout);
  return complete;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000;
  int repeats = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc) {
      count = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--entries N] [--repeats R]\n", argv[0]);
      return 2;
    }
  }
  testsupport::TempHome home("outside-bench", {"registry", "run", "logs", "config"});
  zv::reg::setString(zv::reg::Hive::LocalMachine, kRootKey, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(zv::reg::Hive::LocalMachine, kRootKey, "Configuration Directory", home.path("config"));
  useTabProvider("Providers\\Address Map", "ZVAIAMTD.DLL");
  useTabProvider("Providers\\Authentication", "ZVAIAUTD.DLL");
  // The login front keeps its counters as options of the system front and
  // reads the SMTP domains.
  useTabProvider("Providers\\System", "ZVAISOTD.DLL");
  useTabProvider("Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL");
  std::string maps, logins;
  std::vector<std::string> loginLines;
  for (int i = 1; i <= count; ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "%s\t[SF:%s/user%05d]\t\t%s\t0\r\n", sourceOf(i).c_str(), kPostoffice, i,
                  kPostoffice);
    maps += line;
    std::snprintf(line, sizeof line, "user%05d@%s\t1\tpassword%05d\t%s\tUSER\t\r\n", i, kPostoffice, i, kPostoffice);
    logins += line;
    loginLines.emplace_back(line);
  }
  testsupport::WriteBytes(home.path("config/ADDRESS-MAP.TAB"), maps);
  testsupport::WriteBytes(home.path("config/AUTH.TAB"), logins);
  if (!registerComponent("ZVAOAM") || !registerComponent("ZVAOAU")) {
    std::fprintf(stderr, "outside_bench: the classes could not be registered\n");
    return 1;
  }
  // The objects alone first, in a child whose objects bind the idle fronts
  // (a front stays bound for the life of a process).
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    setenv("OUTSIDE_BENCH_ENTRIES", std::to_string(count).c_str(), 1);
    _exit(measure(ZV_IDLE_FRONT_DIR, count, std::max(repeats, 5), "over fronts that do nothing") ? 0 : 1);
  }
  int status = 1;
  waitpid(child, &status, 0);
  bool idleDone = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  bool realDone = measure(ZV_APP_DIR, count, repeats, "the fronts over the tab-delimited backends");
  bool scalingDone = loginScaling(ZV_APP_DIR, home.path("config/AUTH.TAB"), loginLines, repeats);
  return idleDone && realDone && scalingDone ? 0 : 1;
}
