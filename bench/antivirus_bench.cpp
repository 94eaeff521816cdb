// Antivirus plug-in benchmark: FilterExecute (Message Handling 0) over
// queued messages with 0, 1 and 5 attachments of 100 KB to 5 MB, once with
// a scanner that exits at once and once with the command-line scanner and
// a signature file of its own. Every attachment of the first run counts as
// infected (an empty exit code list), so extraction, one process start per
// part and the cleaning are all timed; in the second run the last
// attachment of each message carries the signature.
//
//   antivirus_bench [--messages N] [--max-size BYTES]
//
// Defaults: 1000 messages, attachments up to 5 MB. Printed per attachment
// count: time per message with each scanner, the cost of starting one
// scanner process (timed alone), the plug-in's own share (extraction and
// cleaning, without the process starts) and the command-line scanner's own
// time (its run less the run with the scanner that exits at once).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/registry_access.h"
#include "filters/antivirus/plugin_entries.h"
#include "filters/antivirus/plugin_settings.h"
#include "filters/antivirus/report_sink.h"
#include "common/program_run.h"
#include "filters/antivirus/scanner_run.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr const char* kFilter = "AVBENCH";
constexpr const char* kConnector = "SMTP";

struct Options {
  int messages = 1000;
  size_t maxSize = 5u << 20;
};

// Base64 lines of 76 characters for size bytes; the signature's bytes at
// the end when signed.
std::string base64Body(size_t size, bool sign) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string body;
  size_t characters = (size + 2) / 3 * 4;
  body.reserve(characters + characters / 76 * 2 + 64);
  for (size_t i = 0; i < characters; ++i) {
    body.push_back(alphabet[(i * 7 + i / 13) % 64]);
    if (i % 76 == 75) body += "\r\n";
  }
  if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0) body += "\r\n";
  if (sign) body += "eHggWlZURVNUU0lHTkFUVVJFIHh4\r\n";  // "xx ZVTESTSIGNATURE xx"
  return body;
}

std::string message(int attachments, size_t size, bool signLast) {
  std::string text =
      "From: a@example.org\r\nTo: b@example.com\r\nSubject: bench\r\n"
      "Content-Type: multipart/mixed; boundary=\"bb\"\r\n\r\n--bb\r\nContent-Type: text/plain;\n\r\n"
      "Hello, here are the files.\r\n";
  for (int i = 0; i < attachments; ++i)
    text += "--bb\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) +
            ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            base64Body(size, signLast && i == attachments - 1);
  return text + "--bb--\r\n";
}

struct Figures {
  double seconds = 0;
  int messages = 0;
  int cleaned = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--messages")) options.messages = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--max-size")) options.maxSize = strtoull(argv[i + 1], nullptr, 10);
  }
  testsupport::TempHome home("antivirus-bench", {"registry", "run", "logs", "queues", "scratch"});
  const std::string key = zv::antivirus::AgentKey(kFilter);
  WriteRegistryString(ZV_ROOT_KEY "\\Connectors", "Connector Root Directory", home.path("queues").c_str());
  WriteRegistryString(key.c_str(), "Antivirus Scratch Directory", home.path("scratch").c_str());
  WriteRegistryDword(key.c_str(), "Exit Code Enabled", 1);
  const std::string signatures = home.path("sig.ndb");
  testsupport::WriteBytes(signatures, "Zelvane.Test.Sig:0:*:5a56544553545349474e4154555245\n");
  zv::antivirus::ReadAntivirusSettings();
  zv::antivirus::SetReportWriter([](const std::string&) {});
  // The core prints progress lines on standard output.
  if (!freopen("/dev/null", "w", stdout)) return 1;
  FILE* out = fdopen(dup(2), "w");

  std::vector<size_t> sizes;
  for (size_t s : {size_t(100) << 10, size_t(1) << 20, size_t(5) << 20})
    if (s <= options.maxSize) sizes.push_back(s);
  if (sizes.empty()) sizes.push_back(options.maxSize);
  const int counts[] = {0, 1, 5};

  struct Scanner {
    const char* name;
    const char* agent;
    std::string parameters;
    const char* exitCodes;
    bool signLast;
  } scanners[] = {
      {"exits at once", "/bin/true", "[AGENT] [FILENAME]", "", false},
      {"command-line scanner", "/usr/bin/clamscan", "[AGENT] --no-summary -d \"" + signatures + "\" [FILENAME]", "1",
       true},
  };
  std::map<std::string, std::map<int, Figures>> results;
  for (const Scanner& scanner : scanners) {
    WriteRegistryString(key.c_str(), "Antivirus Agent", scanner.agent);
    WriteRegistryString(key.c_str(), "Antivirus Parameters", scanner.parameters.c_str());
    WriteRegistryString(key.c_str(), "Exit Codes", scanner.exitCodes);
    WriteRegistryDword(key.c_str(), "Exit Codes Error Inclusive", 1);
    std::map<std::string, std::string> corpus;
    for (int i = 0; i < options.messages; ++i) {
      const int attachments = counts[i % 3];
      const size_t size = sizes[(i / 3) % sizes.size()];
      const std::string shape = std::to_string(attachments) + "/" + std::to_string(size);
      if (!corpus.count(shape)) corpus[shape] = message(attachments, size, scanner.signLast);
      const std::string name = "B" + std::to_string(i) + ".MAI";
      testsupport::WriteBytes(home.path("queues/SMTP/Inbound/Messages/" + name), corpus[shape]);
      char result[1024] = "";
      Clock::time_point start = Clock::now();
      int passed = zv::antivirus::FilterExecuteCall(zv::antivirus::AttachSettings(), kFilter, name, kConnector,
                                                    result);
      Figures& f = results[scanner.name][attachments];
      f.seconds += secondsSince(start);
      f.messages += 1;
      f.cleaned += passed == 0 ? 1 : 0;
      unlink(home.path("queues/SMTP/Inbound/Messages/" + name).c_str());
    }
  }

  // One scanner process start, timed alone.
  const int starts = 200;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < starts; ++i) zv::programs::RunProcess({"/bin/true"}, false, 0, 0);
  const double startSeconds = secondsSince(start) / starts;

  fprintf(out, "antivirus FilterExecute, %d messages, attachments of", options.messages);
  for (size_t s : sizes) fprintf(out, " %zu KB", s >> 10);
  fprintf(out, "\nscanner process start: %.2f ms\n\n", startSeconds * 1000);
  fprintf(out, "%-12s %10s %14s %14s %12s %12s %10s\n", "attachments", "messages", "ms/msg (true)",
          "ms/msg (clam)", "starts ms", "plug-in ms", "clam ms");
  for (int attachments : counts) {
    const Figures& fast = results["exits at once"][attachments];
    const Figures& clam = results["command-line scanner"][attachments];
    if (fast.messages == 0) continue;
    const double fastMs = fast.seconds / fast.messages * 1000;
    const double clamMs = clam.messages ? clam.seconds / clam.messages * 1000 : 0;
    const double startsMs = attachments * startSeconds * 1000;
    fprintf(out, "%-12d %10d %14.2f %14.2f %12.2f %12.2f %10.2f\n", attachments, fast.messages, fastMs, clamMs,
            startsMs, fastMs - startsMs, clamMs - fastMs);
  }
  double fastTotal = 0, clamTotal = 0;
  int parts = 0, total = 0;
  for (int attachments : counts) {
    fastTotal += results["exits at once"][attachments].seconds;
    clamTotal += results["command-line scanner"][attachments].seconds;
    parts += attachments * results["exits at once"][attachments].messages;
    total += results["exits at once"][attachments].messages;
  }
  fprintf(out, "\nall: %.2f ms/msg (true), %.2f ms/msg (clam); process starts are %.1f%% of the clam run\n",
          fastTotal / total * 1000, clamTotal / total * 1000, clamTotal > 0 ? parts * startSeconds / clamTotal * 100 : 0);
  zv::antivirus::ReleaseAntivirusSettings();
  fclose(out);
  return 0;
}
