// The web set-up across many web sites: a metabase of S sites, each
// holding ZVWebMail under its root (and its dedicated site), then
// ConfigureWebApplication and SetApplicationProxyAccounts over all of them,
// on an installation of its own. Prints sites per second of each.
//   web_sites_bench [--sites S] [--runs R]   (1000, 1)
// Each routine writes the store once and finds a site without walking the
// others, so the rate should hold from 1,000 to 10,000 sites. (When every
// change wrote the whole store, 1000 sites gave 27.7 sites/s configured and
// 39.3 sites/s given their proxy account on the shared build machine.
// When each site granted the folder the sites share again and looked up
// the application's folder anew, ConfigureWebApplication held at about
// 900 sites/s from 1,000 to 10,000 sites.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/registry.h"
#include "platform/system/metabase.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"
#include "tools/common/command_line_prompts.h"
#include "tools/installer/iis/web_sites.h"
#include "tools/installer/installer.h"
#include "tools/installer/routines.h"

namespace {

namespace mb = zv::system::metabase;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

// The tree written whole once: S sites with their roots and ZVWebMail.
void buildMetabase(int sites, const std::string& folder) {
  std::string children;
  for (int n = 1; n <= sites; ++n) {
    std::string root = "IIS://localhost/W3SVC/" + std::to_string(n) + "/ROOT";
    children += std::string(n > 1 ? "," : "") + R"({"class":"IIsWebServer","name":")" + std::to_string(n) +
                R"(","properties":[{"name":"ServerComment","text":"Site )" + std::to_string(n) +
                R"("},{"name":"ServerBindings","list":[":80:site)" + std::to_string(n) +
                R"("]}],"children":[{"class":"IIsWebVirtualDir","name":"ROOT","properties":[{"name":"Path","text":")" +
                folder + R"("},{"name":"AppRoot","text":"/LM/W3SVC/)" + std::to_string(n) +
                R"(/ROOT"}],"children":[{"class":"IIsWebVirtualDir","name":"ZVWebMail","properties":[{"name":"Path","text":")" +
                folder + R"("},{"name":"AuthFlags","number":4}],"children":[]}]}]})";
  }
  std::string tree = R"({"class":"IIsComputer","name":"localhost","properties":[],"children":[{"class":"IIsWebService","name":"W3SVC","properties":[{"name":"ScriptMaps","list":[".asp,asp.dll,1,GET"]}],"children":[{"class":"IIsApplicationPools","name":"AppPools","properties":[],"children":[]},)" +
                     children + "]}]}\n";
  testsupport::WriteBytes(mb::metabaseFile(), tree);
}

}  // namespace

int main(int argc, char** argv) {
  int sites = option(argc, argv, "--sites", 1000);
  int runs = option(argc, argv, "--runs", 1);
  if (sites < 1 || runs < 1) {
    std::fprintf(stderr, "usage: web_sites_bench [--sites S] [--runs R]\n");
    return 2;
  }
  testsupport::TempHome home("web-sites-bench", {"registry", "run", "logs", "app/WebMail"});
  zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory",
                     home.path("app"));
  zv::reg::setDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 6);
  std::istringstream input;
  zv::tools::CommandLinePrompts prompts(nullptr, zv::installer::kApplicationTitle, input, nullptr);
  zv::installer::Installer installer(prompts, true);
  buildMetabase(sites, home.path("app/WebMail"));

  double configure = 0, proxy = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    zv::installer::ConfigureWebApplication(installer, "ZVWebMail", "", false, "32-Bit");
    configure += secondsSince(start);
    start = Clock::now();
    zv::installer::SetApplicationProxyAccounts(installer, "ZVWebMail", "IZV_USER", "Bench-Pa55", true);
    proxy += secondsSince(start);
  }
  // Every site was reached.
  mb::Object last = mb::Object::open("IIS://localhost/w3svc/" + std::to_string(sites) + "/ROOT/ZVWebMail");
  if (last.text("anonymoususername") != "IZV_USER" || last.number("AuthFlags") != 1) {
    std::fprintf(stderr, "web_sites_bench: the last site was not configured\n");
    return 1;
  }
  std::printf("sites %d, runs %d\n", sites, runs);
  std::printf("ConfigureWebApplication      %10.1f sites/s\n", sites * runs / configure);
  std::printf("SetApplicationProxyAccounts  %10.1f sites/s\n", sites * runs / proxy);
  return 0;
}
