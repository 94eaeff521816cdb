// Lists the mailboxes of one postoffice the two ways the console does
// (FindFirstMailbox / FindNextMailbox, and GetMailboxByPosition for each
// list item it draws), once through the object layer by member name and
// once directly on the postoffice front over the tab-delimited backend, and
// prints calls per second and the layer's own cost per call. The layer's
// own cost is measured twice: over the real front, where the front's time
// dominates, and over a front that does nothing (the tests' recording
// front with recording off), where the difference is the layer alone.
//   automation_bench [--mailboxes N] [--repeats R]   (10000 mailboxes; the
//   best of R runs over the real front, of 5 over the idle one)
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/object_factory.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using zv::automation::Variant;
using Clock = std::chrono::steady_clock;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kPostoffice[] = "Bench";
#define ZV_IDLE_FRONT_DIR ZV_TEST_BIN_DIR "/automation-probe"

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Front {
  int (*findFirst)(MailboxRecord*);
  int (*findNext)(MailboxRecord*);
  int (*byPosition)(MailboxRecord*, int32_t*);
};

MailboxRecord listQuery() {
  MailboxRecord r;
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.Postoffice, sizeof r.Postoffice, "%s", kPostoffice);
  r.RedirectStatus = r.Status = r.SizeLimit = -1;
  r.Size = -2;
  return r;
}

// Each way returns the number of mailboxes it saw.
// A listing stops after limit entries: the idle front never runs out.
int directFind(const Front& f, int limit) {
  MailboxRecord r = listQuery();
  int n = 0;
  for (int found = f.findFirst(&r); found == 1 && n < limit; found = f.findNext(&r)) ++n;
  return n;
}

int directPositions(const Front& f, int count) {
  int n = 0;
  for (int32_t at = 1; at <= count; ++at) {
    MailboxRecord r = listQuery();
    int32_t position = at;
    if (f.byPosition(&r, &position) != 0) ++n;
  }
  return n;
}

void setListQuery(const zv::automation::ObjectRef& mailbox) {
  zv::automation::putProperty(mailbox, "Postoffice", Variant::text(kPostoffice));
  zv::automation::putProperty(mailbox, "Mailbox", Variant::text(""));
  zv::automation::putProperty(mailbox, "RedirectAddress", Variant::text(""));
  for (const char* name : {"RedirectStatus", "Status", "Limit"})
    zv::automation::putProperty(mailbox, name, Variant::longValue(-1));
  zv::automation::putProperty(mailbox, "Size", Variant::longValue(-2));
}

int layerFind(const zv::automation::ObjectRef& mailbox, int limit) {
  setListQuery(mailbox);
  std::vector<Variant> none;
  int n = 0;
  for (Variant found = zv::automation::callMethod(mailbox, "FindFirstMailbox", none); found.rawNumber() == 1 && n < limit;
       found = zv::automation::callMethod(mailbox, "FindNextMailbox", none)) {
    zv::automation::getProperty(mailbox, "Mailbox");
    ++n;
  }
  return n;
}

int layerPositions(const zv::automation::ObjectRef& mailbox, int count) {
  int n = 0;
  for (int32_t at = 1; at <= count; ++at) {
    setListQuery(mailbox);
    std::vector<Variant> args{Variant::longValue(at)};
    if (zv::automation::callMethod(mailbox, "GetMailboxByPosition", args).rawNumber() != 0) {
      zv::automation::getProperty(mailbox, "Mailbox");
      zv::automation::getProperty(mailbox, "Status");
      ++n;
    }
  }
  return n;
}

// Lists count mailboxes both ways, through the layer and directly on the
// front library; prints the table; true when every listing was complete.
bool measure(void* frontLibrary, int count, const char* title, int repeats) {
  Front front{reinterpret_cast<int (*)(MailboxRecord*)>(dlsym(frontLibrary, "MailboxFindFirst")),
              reinterpret_cast<int (*)(MailboxRecord*)>(dlsym(frontLibrary, "MailboxFindNext")),
              reinterpret_cast<int (*)(MailboxRecord*, int32_t*)>(dlsym(frontLibrary, "MailboxGetByPosition"))};
  if (!front.findFirst || !front.findNext || !front.byPosition) {
    std::fprintf(stderr, "automation_bench: the front lacks an export\n");
    return false;
  }
  try {
    zv::automation::ObjectRef mailbox = zv::automation::createObject("ZVAOPO.Mailbox");
    struct Row {
      const char* way;
      double layerSeconds = 0, directSeconds = 0;
      int calls = 0;
      bool complete = false;
    };
    Row rows[2] = {{"FindFirst/FindNext"}, {"GetMailboxByPosition"}};
    // Warm both roads (the front and backend load on first use).
    directFind(front, count);
    layerFind(mailbox, count);

    // The best of repeats runs: a loaded machine only ever adds time.
    int seen = 0, seenByLayer = 0;
    auto best = [&](auto run) {
      double fastest = 1e300;
      for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        run();
        fastest = std::min(fastest, secondsSince(start));
      }
      return fastest;
    };
    rows[0].directSeconds = best([&] { seen = directFind(front, count); });
    rows[0].layerSeconds = best([&] { seenByLayer = layerFind(mailbox, count); });
    rows[0].calls = seen + 1;
    rows[0].complete = seen == seenByLayer;

    rows[1].directSeconds = best([&] { seen = directPositions(front, count); });
    rows[1].layerSeconds = best([&] { seenByLayer = layerPositions(mailbox, count); });
    rows[1].calls = count;
    rows[1].complete = seen == seenByLayer;

    std::printf("%d mailboxes, %s\n", count, title);
    std::printf("%-22s %14s %14s %16s %16s\n", "listing", "direct calls/s", "layer calls/s", "front us/call",
                "layer us/call");
    bool allComplete = true;
    for (const Row& r : rows) {
      double frontMicros = r.directSeconds * 1e6 / r.calls;
      double layerMicros = (r.layerSeconds - r.directSeconds) * 1e6 / r.calls;
      std::printf("%-22s %14.0f %14.0f %16.2f %16.2f%s\n", r.way, r.calls / r.directSeconds,
                  r.calls / r.layerSeconds, frontMicros, layerMicros, r.complete ? "" : "  (listings differ)");
      allComplete = allComplete && r.complete;
    }
    std::fflush(stdout);
    return allComplete;
  } catch (const zv::automation::AutomationError& e) {
    std::fprintf(stderr, "automation_bench: %s (%d)\n", e.info().description.c_str(), e.info().number);
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000;
  int repeats = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mailboxes") == 0 && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--mailboxes N] [--repeats R]\n", argv[0]);
      return 2;
    }
  }
  if (count < 1) count = 1;
  testsupport::TempHome home("automation-bench", {"registry", "run", "logs", "config", "data/POSTOFFICES"});
  using zv::reg::Hive;
  const std::string area = std::string(kRootKey) + "\\Connectors\\SF\\Providers\\Configuration";
  zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", home.path("config"));
  zv::reg::setString(Hive::LocalMachine, std::string(kRootKey) + "\\Connectors\\SF", "Mail Root Directory",
                     home.path("data/POSTOFFICES"));
  zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited");
  zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAIPOTD.DLL");
  std::string table;
  for (int i = 1; i <= count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%suser%05d\t1\t-1\t0\t", i > 1 ? "\r\n" : "", i);
    table += line;
  }
  testsupport::MakeFolder(home.path(std::string("config/POSTOFFICES/") + kPostoffice));
  testsupport::WriteBytes(home.path(std::string("config/POSTOFFICES/") + kPostoffice + "/MAILBOX.TAB"), table);

  void* component = dlopen(ZV_APP_DIR "/ZVAOPO.so", RTLD_NOW | RTLD_LOCAL);
  if (component == nullptr) {
    std::fprintf(stderr, "automation_bench: %s\n", dlerror());
    return 1;
  }
  auto registerServer = reinterpret_cast<int32_t (*)()>(dlsym(component, "DllRegisterServer"));
  if (registerServer == nullptr || registerServer() != 0) {
    std::fprintf(stderr, "automation_bench: the classes could not be registered\n");
    return 1;
  }

  // The layer alone first, in a child whose objects bind the idle front
  // (a front stays bound for the life of a process).
  zv::reg::setString(Hive::LocalMachine, kRootKey, "Application Directory", ZV_IDLE_FRONT_DIR);
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    void* idle = dlopen(ZV_IDLE_FRONT_DIR "/ZVAIPO.so", RTLD_NOW | RTLD_LOCAL);
    if (idle == nullptr) {
      std::fprintf(stderr, "automation_bench: %s\n", dlerror());
      _exit(1);
    }
    _exit(measure(idle, count, "over an idle front", 5) ? 0 : 1);
  }
  int status = 1;
  waitpid(child, &status, 0);
  bool idleDone = WIFEXITED(status) && WEXITSTATUS(status) == 0;

  zv::reg::setString(Hive::LocalMachine, kRootKey, "Application Directory", ZV_APP_DIR);
  void* front = dlopen(ZV_APP_DIR "/ZVAIPO.so", RTLD_NOW | RTLD_LOCAL);
  if (front == nullptr) {
    std::fprintf(stderr, "automation_bench: %s\n", dlerror());
    return 1;
  }
  bool realDone = measure(front, count, "over the postoffice front and the tab-delimited backend", repeats);
  return idleDone && realDone ? 0 : 1;
}
