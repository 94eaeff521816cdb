// The post-install tool's table and block routines over an installation of
// their own: "/INSLINE" into a table of N lines (in this process, and as
// zvinstaller runs it from the installation package, one process a line),
// and ClearBlockingFiles over F folders (each holding one stale block, and
// once more with none left). Prints milliseconds per run.
//   installer_bench [--lines N] [--folders F] [--runs R]   (10000, 10000, 20)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/common/command_line_prompts.h"
#include "tools/installer/blocking_files.h"
#include "tools/installer/insert_line.h"
#include "tools/installer/installer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = option(argc, argv, "--lines", 10000);
  int folders = option(argc, argv, "--folders", 10000);
  int runs = option(argc, argv, "--runs", 20);
  if (lines < 1 || folders < 1 || runs < 1) {
    std::fprintf(stderr, "usage: installer_bench [--lines N] [--folders F] [--runs R]\n");
    return 2;
  }
  testsupport::TempHome home("installer-bench", {"registry", "run", "logs", "config"});
  const std::string config = home.path("config");
  zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Configuration Directory", config);

  std::istringstream input;
  zv::tools::CommandLinePrompts prompts(nullptr, zv::installer::kApplicationTitle, input, nullptr);
  zv::installer::Installer installer(prompts, true);

  // A table of N lines of the size of a postoffice or domain table's.
  const std::string table = config + "/BENCH.TAB";
  std::string content;
  for (int i = 0; i < lines; ++i) content += "entry" + std::to_string(i) + "\t0\tsome account text\r\n";
  testsupport::WriteBytes(table, content);
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i)
    zv::installer::InsertLine(installer, "/INSLINE " + table + "::added line " + std::to_string(i % 3));
  double insertMs = msSince(start) / runs;

  const std::string program = std::string(ZV_APP_DIR) + "/zvinstaller";
  double processMs = -1;
  if (access(program.c_str(), X_OK) == 0) {
    start = Clock::now();
    for (int i = 0; i < runs; ++i) {
      auto run = testsupport::RunProgram({program, "/INSLINE", table + "::process line"}, home.path("run/out.txt"), 60000);
      if (run.exitCode != 0) {
        std::fprintf(stderr, "installer_bench: zvinstaller failed: %s\n", run.output.c_str());
        return 1;
      }
    }
    processMs = msSince(start) / runs;
  }

  // F folders in 100 groups, each with one block left by a dead writer.
  double clearMs = 0;
  for (int i = 0; i < runs; ++i) {
    for (int f = 0; f < folders; ++f) {
      std::string folder = config + "/POSTOFFICES/group" + std::to_string(f % 100) + "/po" + std::to_string(f);
      if (i == 0) testsupport::MakeFolder(folder);
      testsupport::WriteBytes(folder + "/MAILBOX.BLK", "");
      testsupport::SetAge(folder + "/MAILBOX.BLK", 3600);
    }
    start = Clock::now();
    zv::installer::ClearBlockingFiles(installer);
    clearMs += msSince(start);
  }
  clearMs /= runs;
  start = Clock::now();
  for (int i = 0; i < runs; ++i) zv::installer::ClearBlockingFiles(installer);
  double walkMs = msSince(start) / runs;

  std::printf("%-58s %12s\n", "figure", "ms per run");
  std::printf("%-58s %12.2f\n", ("/INSLINE into a table of " + std::to_string(lines) + " lines").c_str(), insertMs);
  if (processMs >= 0)
    std::printf("%-58s %12.2f\n", ("zvinstaller /INSLINE, " + std::to_string(lines) + " lines, process included").c_str(),
                processMs);
  std::printf("%-58s %12.2f\n",
              ("ClearBlockingFiles, " + std::to_string(folders) + " folders, one stale block each").c_str(), clearMs);
  std::printf("%-58s %12.2f\n", ("ClearBlockingFiles, " + std::to_string(folders) + " folders, no block").c_str(),
              walkMs);
  return 0;
}
