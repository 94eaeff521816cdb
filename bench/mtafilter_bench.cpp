// Filter plug-in benchmark: FilterExecute of ZVMTAFILTER over queued messages
// of mixed sizes (plain text, HTML with links, messages with an attachment)
// with 0, 10 and 50 system filters (body words, header words, attachment
// names and a criteria script), with the URI blacklist check off and on
// against a loopback name server holding the blacklist zone. Every run loads
// the plug-in afresh in a child process, as the transfer agent would.
//
//   mtafilter_bench [--messages N] [--seed N]
//
// Default: 10000 messages. Figures are messages per second, wall clock, on
// this machine, with the plug-in's console output discarded.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/registry_access.h"
#include "dns/w2k_resolver.h"
#include "connectors/filterengine/filter_plugin.h"
#include "testsupport/files.h"
#include "testsupport/name_server.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kFilterKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER";
// The number of rows in a criteria table. A criterion is known by its row, counted from 0, so
// writeFilters has to write all of them even though it switches on one.
constexpr int kCriterionCount = 23;
constexpr int kBody = 1, kHeaders = 11, kAttachmentName = 8;

struct Options {
  int messages = 10000;
  unsigned seed = 7;
};

// Breaks the line after every twelfth word and always ends with a line break. The generator is
// passed by reference and moves on, so each call gives different words while the same seed gives
// the same run of them.
std::string words(std::mt19937& random, int count) {
  static const char* vocabulary[] = {"meeting", "report", "quarter", "invoice", "project", "tomorrow", "review",
                                     "budget",  "team",   "update",  "please",  "thanks",  "schedule", "draft"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += vocabulary[random() % (sizeof vocabulary / sizeof *vocabulary)];
    text += (i % 12 == 11) ? "\r\n" : " ";
  }
  return text + "\r\n";
}

// About 70% small text, 20% HTML with three links, 10% with an attachment.
std::string makeMessage(std::mt19937& random, int n) {
  // The head stops before the blank line, so each kind can add its own Content-Type and then end
  // the headers.
  std::string head = "From: sender" + std::to_string(n) + "@example.net\r\nTo: bob@example.com\r\nSubject: note " +
                     std::to_string(n) + "\r\nMessage-ID: <" + std::to_string(n) + "@example.net>\r\n";
  const int kind = static_cast<int>(random() % 10);
  if (kind < 7) return head + "\r\n" + words(random, 50 + static_cast<int>(random() % 400));
  if (kind < 9) {
    std::string body = "Content-Type: text/html\r\n\r\n<html><body>\r\n" + words(random, 200);
    for (int i = 0; i < 3; ++i)
      body += "<a href=\"http://127.0." + std::to_string(random() % 4) + "." + std::to_string(1 + random() % 250) +
              "/page\">link</a>\r\n";
    return head + body + "</body></html>\r\n";
  }
  std::string attachment;
  // 1300 lines of 78 bytes make 101400. Q is a valid base64 character, and report.pdf matches
  // neither *.exe nor *.scr.
  for (int line = 0; line < 1300; ++line) attachment += std::string(76, 'Q') + "\r\n";  // about 100 KB
  return head + "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n--part\r\nContent-Type: text/plain\r\n\r\n" +
         words(random, 100) +
         "--part\r\nContent-Type: application/octet-stream; name=\"report.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         attachment + "--part--\r\n";
}

// count filters cycling through body words, header words, attachment names
// and a script; none of them matches the generated mail.
void writeFilters(const std::string& config, int count) {
  // Starts from an empty folder, so no criteria or actions of the previous filter count remain.
  // For a count of 0 the filter list is written empty.
  testsupport::FreshFolder(config + "/FILTERS");
  std::string list;
  for (int i = 0; i < count; ++i) {
    const std::string id = "C" + std::to_string(i);
    list += "F" + std::to_string(i) + "\t1\t" + id + "\t\tFilter " + std::to_string(i) + "\r\n";
    // The remainder by 4 picks the kind. Ten filters are three on body words (0, 4, 8), three on
    // headers (1, 5, 9), two on attachment names (2, 6) and two scripts (3, 7).
    if (i % 4 == 3) {
      testsupport::WriteBytes(config + "/FILTERS/CRITERIA/" + id + ".ZVS",
                              "If CriteriaMet([ZV_SUBJECT],\"lottery" + std::to_string(i) +
                                  "\") Then FilterResult = 1\r\n");
    } else {
      const int criterion = i % 4 == 0 ? kBody : i % 4 == 1 ? kHeaders : kAttachmentName;
      // The filter's number is part of each word, as in "viagra4,casino4", so every word filter
      // has its own text to look for. None of these words is in the vocabulary.
      const std::string value = i % 4 == 2 ? "*.exe,*.scr" : "viagra" + std::to_string(i) + ",casino" + std::to_string(i);
      std::string criteria;
      for (int c = 0; c < kCriterionCount; ++c)
        criteria += c == criterion ? "1\tR\t" + value + "\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
      testsupport::WriteBytes(config + "/FILTERS/CRITERIA/" + id + ".TAB", criteria);
    }
    // Each filter has an action file under the same id as its criteria, so a match would have
    // something to carry out.
    testsupport::WriteBytes(config + "/FILTERS/ACTIONS/" + id + ".TAB", "1\tT1\t\tCOPY_TO_BADMAIL\t\r\n");
  }
  testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", list);
}

// Loads the plug-in in a child and filters every item; messages per second
// (negative on failure).
double timedRun(const std::string& plugin, const std::vector<std::string>& items, const std::string& resultFile) {
  // Removes the figure of the run before, so it cannot be taken for this one's. The rate travels
  // through this file because an exit code is too small to hold it.
  fs::remove(resultFile);
  testsupport::ChildOutcome outcome = testsupport::RunInChild([&] {
    // Redirects standard output in the child alone; the parent goes on printing its table.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The codes 10, 11 and 12 tell a failed load, a missing export and a refused item apart. They
    // come back negated, so a missing export shows as -11.
    if (library == nullptr) return 10;
    auto execute = reinterpret_cast<FilterPluginCall>(dlsym(library, "FilterExecute"));
    if (execute == nullptr) return 11;
    char result[1024] = "";
    // Loading the plug-in is outside the measured time, but anything it sets up at its first call
    // is inside.
    const Clock::time_point start = Clock::now();
    for (const std::string& item : items)
      if (execute("MTAFILTER", item.c_str(), "SMTP", result) != 1) return 12;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    dlclose(library);
    testsupport::WriteBytes(resultFile, std::to_string(items.size() / (seconds > 0 ? seconds : 1e-9)));
    return 0;
  });
  if (outcome.exitCode != 0) return -outcome.exitCode;
  return std::atof(testsupport::ReadBytes(resultFile).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Options are read in pairs of name and value. An unknown name is passed over together with its
  // value, and a last argument without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--messages") == 0) options.messages = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0) options.seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  testsupport::TempHome home("mtafilter-bench", {"registry", "run", "logs", "app", "queues", "config", "bad"});
  // Puts the plug-in and the two DNS libraries side by side in the folder that is registered as
  // the Application Directory just below.
  for (const char* name : {"ZVMTAFILTER", "ZVWINDNS", "ZVW2KDNS"})
    fs::create_symlink(std::string(ZV_APP_DIR) + "/" + name + ".so", home.path("app") + "/" + name + ".so");
  WriteRegistryString(ZV_ROOT_KEY, "Application Directory", home.path("app").c_str());
  WriteRegistryString(ZV_ROOT_KEY "\\Connectors", "Connector Root Directory", home.path("queues").c_str());
  WriteRegistryString(ZV_ROOT_KEY, "Configuration Directory", home.path("config").c_str());
  WriteRegistryString(ZV_ROOT_KEY, "Bad Mail Directory", home.path("bad").c_str());
  WriteRegistryString(kFilterKey, "Activity Log Directory", home.path("logs").c_str());
  WriteRegistryDword(kFilterKey, "Activity Log Enabled", 1);
  WriteRegistryDword(kFilterKey, "URI SBL Max Checks", 5);

  // The blacklist zone lists one host in four of the links' subnets.
  testsupport::LoopbackNameServer dns;
  for (int host = 1; host <= 250; ++host)
    dns.add(testsupport::DnsRecord::a(std::to_string(host) + ".3.0.127.uri.bl.test", "127.0.0.2"));
  // Sends the lookups to the server above, so the figures do not depend on the network.
  WriteRegistryString(ZV_SMTP_CONNECTOR_KEY, "Local DNS Server List", dns.address().c_str());
  const std::string service = std::string(ZV_DNS_BLACKLIST_KEY) + "\\uri";
  WriteRegistryDword(service.c_str(), "Status", 0);
  WriteRegistryDword(service.c_str(), "SURBL Status", 1);
  WriteRegistryString(service.c_str(), "Name Server", "uri.bl.test");
  WriteRegistryDword(service.c_str(), "Record Type", 1);
  WriteRegistryString(service.c_str(), "Name", "URI list");
  WriteRegistryString(ZV_DNS_BLACKLIST_KEY, "Processing Order", "uri");

  // One generator makes the messages once, and the six runs share them, so the rows of the table
  // differ by filters and URI check and not by mail.
  std::mt19937 random(options.seed);
  const std::string inbound = home.path("queues") + "/SMTP/Inbound";
  std::vector<std::string> items;
  size_t bytes = 0;
  for (int n = 0; n < options.messages; ++n) {
    const std::string item = "Q" + std::to_string(100000 + n);
    const std::string message = makeMessage(random, n);
    bytes += message.size();
    // The envelope goes into the queue folder and the text into Messages below it, both under the
    // item's name. FilterExecute is given just that name.
    testsupport::WriteBytes(inbound + "/" + item,
                            "Recipients=[SMTP:bob@example.com]\r\nSender=[SMTP:sender@example.net]\r\n"
                            "ClientIP=192.0.2.9\r\nSubject=note\r\n");
    testsupport::WriteBytes(inbound + "/Messages/" + item, message);
    items.push_back(item);
  }
  std::printf("%d queued messages, %.1f KB on average\n", options.messages,
              bytes / 1024.0 / (options.messages > 0 ? options.messages : 1));
  std::printf("%-8s %-9s %14s %12s\n", "filters", "URI check", "messages/s", "DNS queries");
  const std::string plugin = home.path("app") + "/ZVMTAFILTER.so";
  int failures = 0;
  for (int filters : {0, 10, 50}) {
    writeFilters(home.path("config"), filters);
    for (int uri : {0, 1}) {
      // Written before the run, whose new process then loads the plug-in with this value in place.
      WriteRegistryDword(kFilterKey, "Perform SBLRBL", static_cast<uint32_t>(uri));
      // The name server runs for all the runs and its counter is never reset, so a run's queries
      // are the difference.
      const int before = dns.queries();
      const double rate = timedRun(plugin, items, home.path("rate.txt"));
      // A failed run is counted and its negative code printed as the rate. The remaining runs
      // still go ahead, and the exit code tells of the failure at the end.
      if (rate < 0) ++failures;
      std::printf("%-8d %-9s %14.0f %12d\n", filters, uri ? "on" : "off", rate, dns.queries() - before);
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
