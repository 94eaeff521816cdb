// The SMTP sheet's blacklist, whitelist and spam report tools through
// zelvane-admin script over a zvsetup installation: the DNS Blacklisting
// page loaded over S services, the selection dialog and the definitions
// editor opened (and saved) over them, the page's apply (both flags of every
// service and the processing order); the Whitelist page loaded with E
// entries and applied (the key rewritten whole); and "View Report..." over
// P postoffices, every tenth holding a block file. Prints milliseconds per
// request, each repeated R times in one session.
//   smtp_pages_bench [--services S] [--entries E] [--postoffices P] [--repeats R]   (500, 10000, 1000, 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "admin/console/bound_object.h"
#include "bench/bench_setup.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

const std::string kSmtp = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP";
const std::string kBlacklists = kSmtp + "\\Reverse DNS Blacklist";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "smtp_pages_bench: %s failed: %.600s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

std::string name(const char* prefix, int i) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

// The reply of a request that must be carried out with every prompt answered.
zv::Json ask(consoletest::ScriptProgram& program, const std::string& request) {
  const std::string line = program.request(request);
  std::optional<zv::Json> reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || reply->member("pending")) fail(request, line);
  if (std::getenv("SMTP_PAGES_BENCH_SHOW")) std::fprintf(stderr, "%s\n=> %s\n", request.c_str(), line.c_str());
  return *reply;
}

class Sheet {
 public:
  Sheet(consoletest::ScriptProgram& program) : program_(program) {
    const zv::Json reply = ask(program_, R"({"do":"verb","verb":"properties","path":["Zelvane Management","Servers",)"
                                         R"("localhost","Connectors","SMTP"]})");
    const zv::Json* sheet = reply.member("sheet");
    const zv::Json* id = sheet ? sheet->member("id") : nullptr;
    if (!id) fail("the properties", zv::writeJson(reply));
    id_ = std::to_string(id->integer);
  }
  ~Sheet() { ask(program_, R"({"do":"cancel","sheet":)" + id_ + "}"); }

  std::string request(const std::string& what, const std::string& more) const {
    return R"({"do":")" + what + R"(","sheet":)" + id_ + more + "}";
  }
  std::string page(const std::string& title) const { return request("page", R"(,"page":")" + title + R"(")"); }
  std::string press(const std::string& title, const std::string& control, const std::string& answers) const {
    return request("press", R"(,"page":")" + title + R"(","control":")" + control + R"(","answers":)" + answers);
  }
  std::string set(const std::string& title, const std::string& control, const std::string& value) const {
    return request("set", R"(,"page":")" + title + R"(","control":")" + control + R"(","value":")" + value + R"(")");
  }
  std::string apply() const { return request("apply", R"(,"answers":["ok","ok"])"); }

 private:
  consoletest::ScriptProgram& program_;
  std::string id_;
};

// Milliseconds per timed request: before each, the untimed setup requests.
// A check, when given, sees each timed reply.
template <class Setup, class Timed>
double timed(consoletest::ScriptProgram& program, int repeats, Setup setup, Timed request,
             const std::function<void(const zv::Json&)>& check = {}) {
  double total = 0;
  for (int i = 0; i < repeats; ++i) {
    setup();
    const std::string line = request();
    const auto start = Clock::now();
    const zv::Json reply = ask(program, line);
    total += msSince(start);
    if (check) check(reply);
  }
  return total / repeats;
}

void seed(int services, int entries, int postoffices) {
  for (int i = 1; i <= services; ++i) {
    const std::string key = kBlacklists + "\\" + name("svc", i);
    zv::reg::setString(Hive::LocalMachine, key, "Name", name("Service ", i));
    zv::reg::setString(Hive::LocalMachine, key, "Description", "A DNS blacklist");
    zv::reg::setString(Hive::LocalMachine, key, "Name Server", name("zone", i) + ".example.org");
    zv::reg::setString(Hive::LocalMachine, key, "Response", "Listed: %IP%");
    for (const auto& [value, data] : {std::pair{"Type", 0}, {"Record Type", 1}, {"Custom", i % 2},
                                      {"Status", i % 3 == 0}, {"SURBL Status", i % 5 == 0}})
      zv::reg::setDword(Hive::LocalMachine, key, value, static_cast<uint32_t>(data));
  }
  zv::reg::setDword(Hive::LocalMachine, kBlacklists, "Enabled", 1);
  // The General page, which every sheet opens on, passes its checks.
  zv::reg::setString(Hive::LocalMachine, kSmtp, "Local Domain Name", "example.com");
  zv::reg::setString(Hive::LocalMachine, kSmtp, "Host Name", "mail.example.com");
  zv::reg::setString(Hive::LocalMachine, kSmtp, "Bad Mail Notification Sender Address", "postmaster@example.com");
  {
    zv::console::BoundObject map("ZVAOAM.AddressMap", "");
    map.setText("Account", "company");
    map.setText("SourceAddress", "[SMTP:postmaster@example.com]");
    map.setText("DestinationAddress", "[SF:company/postmaster]");
    map.setText("Scope", "");
    map.setNumber("Status", 1);
    if (map.call("AddAddressMap") != 1) fail("adding the postmaster's address map", "");
  }
  // The entries in one write, as a large existing key has them.
  std::string white = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + kSmtp + "\\White List]\n";
  for (int i = 0; i < entries; ++i)
    white += "\"10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
             std::to_string(i % 256) + "\"=dword:00000000\n";
  std::string error;
  if (!zv::reg::importRegText(white, &error)) fail("seeding the whitelist", error);
  zv::reg::setDword(Hive::LocalMachine, kSmtp, "IP White Listing Status", 1);
  const std::string config =
      zv::reg::getString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Configuration Directory").value_or("");
  if (config.empty()) fail("the configuration directory", "no value");
  std::string table = testsupport::ReadBytes(config + "/POSTOFFICE.TAB");
  if (!table.empty() && table.back() != '\n') table += "\r\n";
  for (int i = 1; i <= postoffices; ++i) {
    const std::string po = name("po", i);
    table += po + "\t1\t" + po + "\r\n";
    if (i % 10 == 0) testsupport::WriteBytes(config + "/Postoffices/" + po + "/Connections/Spam/10.1.1.1.tab", "x");
  }
  testsupport::WriteBytes(config + "/POSTOFFICE.TAB", table);
  testsupport::WriteBytes(config + "/Connections/Spam/10.1.1.1.tab", "x");
}

}  // namespace

int main(int argc, char** argv) {
  int services = 500, entries = 10000, postoffices = 1000, repeats = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--services")) services = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--entries")) entries = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--postoffices")) postoffices = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  if (services < 1 || entries < 1 || postoffices < 1 || repeats < 1)
    fail("the arguments", "--services, --entries, --postoffices and --repeats >= 1");
  testsupport::TempHome home("smtp-pages-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  const auto seeded = Clock::now();
  seed(services, entries, postoffices);
  std::printf("seeded %d services, %d whitelist entries, %d postoffices in %.0f ms\n", services, entries, postoffices,
              msSince(seeded));

  consoletest::ScriptProgram program;
  const char* dns = "DNS Blacklisting";
  const std::string choose = R"([{"set":{"lstRBLs":")" + name("Service ", services / 2) + R"("},"press":"cmdOK"}])";
  const std::string view = R"([{"set":{"txtIP":"10.1.1.1"},"press":"cmdOK"},{"press":"cmdCancel"}])";
  std::optional<Sheet> sheet;
  auto fresh = [&] {
    sheet.reset();
    sheet.emplace(program);
  };
  struct Row {
    const char* what;
    double ms;
  };
  const Row rows[] = {
      {"DNS Blacklisting page loaded", timed(program, repeats, fresh, [&] { return sheet->page(dns); })},
      {"Select blacklist opened and chosen",
       timed(program, repeats, [] {}, [&] { return sheet->press(dns, "cmdAddRBL", choose); })},
      {"DNS Blacklisting applied",
       timed(program, repeats, [&] { ask(program, sheet->press(dns, "cmdAddSURBL", choose)); },
             [&] { return sheet->apply(); })},
      {"Blacklists editor opened and saved",
       timed(program, repeats, [] {}, [&] { return sheet->press(dns, "cmdConfigure", R"([{"press":"cmdSave"}])"); })},
      {"Whitelist page loaded", timed(program, repeats, fresh, [&] { return sheet->page("Whitelist"); })},
      {"Whitelist applied (key rewritten)",
       timed(program, repeats,
             [&] {
               static int on = 0;
               ask(program, sheet->set("Whitelist", "chkEnabled", (on ^= 1) ? "0" : "1"));
             },
             [&] { return sheet->apply(); })},
      {"View Report... over the postoffices",
       timed(program, repeats, [&] { ask(program, sheet->page("IP Blocking")); },
             [&] { return sheet->press("IP Blocking", "cmdViewReports", view); }, [&](const zv::Json& reply) {
               const std::string text = zv::writeJson(reply);
               if (text.find(name("po", postoffices / 10 * 10)) == std::string::npos)
                 fail("View Report...", text.substr(0, 600));
             })},
  };
  sheet.reset();
  program.finish();
  // What the timed requests did.
  const std::string chosen = kBlacklists + "\\" + name("svc", services / 2);
  if (zv::reg::getDword(Hive::LocalMachine, chosen, "SURBL Status").value_or(0) != 1)
    fail("the apply of the DNS Blacklisting page", chosen);
  if (zv::reg::values(Hive::LocalMachine, kSmtp + "\\White List").size() != static_cast<size_t>(entries))
    fail("the apply of the Whitelist page", "entries lost");
  if (zv::reg::getDword(Hive::LocalMachine, kSmtp, "IP White Listing Status").value_or(9) != (repeats % 2 ? 0u : 1u))
    fail("the apply of the Whitelist page", "the switch was not written");
  std::printf("%-44s %10s\n", "request (zelvane-admin script)", "ms");
  for (const Row& row : rows) std::printf("%-44s %10.1f\n", row.what, row.ms);
  return 0;
}
