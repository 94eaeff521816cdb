// One diagnostic report over a loaded installation in a throw-away folder:
// an outgoing SMTP queue of N items (command file and message each), H
// hosted domains in the tab-delimited SMTP store (their mail exchangers
// asked of a loopback name server that knows only the local domain) and an event
// store of E records, most of them a week old; the web server's store holds
// the default site with the web mail's virtual directory. Prints the seconds
// of the whole report and of each section.
//   diag_report_bench [--items N] [--domains H] [--events E]   (10000, 2000, 100000)
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/system/metabase.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "testsupport/files.h"
#include "testsupport/name_server.h"
#include "testsupport/temp_home.h"
#include "tools/diag/diag_run.h"
#include "tools/diag/diag_tests.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::reg::Hive;
// Root key of the settings; main() appends subkeys to it, so it has no trailing backslash.
const std::string kRoot = "SOFTWARE\\Zelvane\\Zelvane";

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  int items = 10000, domains = 2000, events = 100000;
  // Options are read in pairs. A count of 0 is accepted and simply leaves that part of the load
  // out, since the seeding loops then do nothing.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--items") == 0) items = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--domains") == 0) domains = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--events") == 0) events = std::atoi(argv[i + 1]);
  }
  testsupport::TempHome home("diag-report-bench", {"registry", "run", "logs", "tmp", "queues", "config", "store"});
  // Lives in main() so that it still answers while the report runs. It holds just the two records
  // of here.test; the seeded d00000.test and its like are unknown to it.
  testsupport::LoopbackNameServer dns;
  dns.add(testsupport::DnsRecord::mx("here.test", 10, "mx.here.test"));
  dns.add(testsupport::DnsRecord::a("mx.here.test", "127.0.0.2"));
  testsupport::WriteBytes(home.path("resolv.conf"), dns.configLine());
  // The resolver file and the settings below are put in place before the report runs, so its
  // lookups go to the loopback server and not to the machine's own.
  setenv("ZELVANE_RESOLV_CONF", home.path("resolv.conf").c_str(), 1);
  setenv("ZELVANE_INTERFACE_ADDRESSES", "127.0.0.1", 1);
  setenv("TMPDIR", home.path("tmp").c_str(), 1);

  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", home.path("config"));
  zv::reg::setString(Hive::LocalMachine, kRoot, "Mail Root", home.path("store"));
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Connectors", "Connector Root Directory", home.path("queues"));
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Connectors\\SF\\Providers\\Configuration", "Current Provider",
                     "Tab Delimited");
  std::string area = kRoot + "\\Connectors\\SMTP\\Providers\\Configuration";
  zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited");
  zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAISMTD.DLL");
  // The same loopback server is also named in the SMTP connector's settings, beside the resolver
  // file above.
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP", "Local DNS Server List", dns.address());
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP", "Local Domain Name", "here.test");

  // Seeding is timed on its own and printed apart; the report's clock starts later.
  auto setup = Clock::now();
  std::string outgoing = home.path("queues/SMTP/Outgoing/");
  testsupport::MakeFolder(outgoing + "Messages");
  for (int i = 0; i < items; ++i) {
    char name[40];
    // 32 digits and ".MAI" take 36 characters and the closing null, which fits the 40. The command
    // file and its message share this name, one in Outgoing and one in Messages.
    std::snprintf(name, sizeof name, "%032d.MAI", i);
    testsupport::WriteBytes(outgoing + name, "Sender=[SMTP:a@here.test]\r\nDomainName=far.test\r\nStatusCode=0\r\n");
    testsupport::WriteBytes(outgoing + "Messages/" + name, "From: a@here.test\r\nSubject: item\r\n\r\nbody\r\n");
  }
  std::string log;
  for (int i = 0; i < events; ++i) {
    // One in a hundred is recent; the rest are past the week.
    bool recent = i % 100 == 0;
    // 3600 is one hour and 30 * 86400 is thirty days. With 100000 events, 1000 are an hour old and
    // 99000 a month old.
    time_t when = time(nullptr) - (recent ? 3600 : 30 * 86400);
    char stamp[32];
    struct tm utc {};
    // The stamp ends in Z, so it must be built from UTC and not from local time.
    gmtime_r(&when, &utc);
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    log += std::string(stamp) + "\tINFORMATION\tZVIMAPS\t1\tsession " + std::to_string(i) + "\n";
  }
  // The log is gathered in memory and written once, which spares opening the file for each event.
  testsupport::WriteBytes(getenv("ZELVANE_EVENT_LOG"), log);
  void* front = dlopen(ZV_APP_DIR "/ZVAISM.so", RTLD_NOW | RTLD_LOCAL);
  // A library that did not load and a missing function both leave add null, so one check covers
  // the two.
  auto add = front ? reinterpret_cast<int (*)(SMTPDomainRecord*)>(dlsym(front, "SMTPDomainAdd")) : nullptr;
  if (!add) {
    std::fprintf(stderr, "ZVAISM.so not found in %s\n", ZV_APP_DIR);
    return 1;
  }
  for (int i = 0; i < domains; ++i) {
    // The braces zero the whole record, so fields not set below are 0 or empty. Names run
    // d00000.test, d00001.test and so on.
    SMTPDomainRecord record{};
    std::snprintf(record.DomainName, sizeof record.DomainName, "d%05d.test", i);
    record.Status = 1;
    add(&record);
  }
  namespace mb = zv::system::metabase;
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 6);
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\SERVICES\\WebMail", "WebRoot", "IIS://localhost/w3svc/1/ROOT");
  mb::Object webMail = mb::Object::open("IIS://localhost/W3SVC/1/ROOT").Create("IIsWebVirtualDir", "ZVWebMail");
  webMail.put("anonymoususername", mb::Value::ofText("IZV_USER"));
  webMail.put("AuthFlags", mb::Value::ofNumber(1));
  webMail.put("AppFriendlyName", mb::Value::ofText("ZVWebMail"));
  webMail.put("AppPoolId", mb::Value::ofText("ZelvaneAppPool"));
  // Called once, after all the puts, to store the new directory's properties together.
  webMail.SetInfo();
  std::printf("setup: %d queue items, %d domains, %d events in %.2f s\n", items, domains, events, seconds(setup));

  zv::diag::RunContext run;
  // The report runs without its antivirus part, so no scanner adds to the times.
  run.options.antivirus = false;
  run.fixed = zv::diag::readFixedSettings();
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  // Notes the moment each section begins; nothing marks an end. The lambda holds marks by
  // reference, so marks must outlive the run.
  run.onSection = [&](std::string_view title) { marks.emplace_back(std::string(title), Clock::now()); };
  auto start = Clock::now();
  int result = zv::diag::runDiagnosticReport(run);
  double total = seconds(start);
  std::printf("report: result %d, %.3f s\n", result, total);
  // A section lasts until the next one begins: marks at 0.0, 0.2 and 1.5 s give 0.2 and 1.3. The
  // last mark only closes the one before and gets no row. Writing i + 1 < size() also holds for an
  // empty list, where size() - 1 would wrap.
  for (size_t i = 0; i + 1 < marks.size(); ++i)
    std::printf("  %-40s %8.3f s\n", marks[i].first.c_str(),
                std::chrono::duration<double>(marks[i + 1].second - marks[i].second).count());
  // Read only after the run; main() never sets reportPath itself.
  std::string report = testsupport::ReadBytes(run.reportPath);
  // Counts how often a piece of HTML or text occurs in the report, as a check that the seeded load
  // really reached it.
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = report.find(part); at != std::string::npos; at = report.find(part, at + 1)) ++n;
    return n;
  };
  std::printf("rows: %zu hosted domains (%zu skipped), %zu queue items, %zu events; %zu bytes\n",
              count("Lookup Public DNS"), count("=Skipped"), count(".MAI</TD>"), count("<TD>ZVIMAPS</TD>"),
              report.size());
  // Both unloads wait until the report is finished and its figures are printed.
  dlclose(front);
  zv::diag::unloadProviderSet();
  // The report returns 1 for success, which is turned into the exit code 0 a shell expects.
  return result == 1 ? 0 : 1;
}
