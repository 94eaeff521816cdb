// The transfer agent's call of the content filter plug-ins on one item of
// an inbound queue, before anything of it reaches a mailbox or a list.
//
// What runs is read from Agents\MTA\Filters: MTAFILTER (`FilterExecute` of
// ZVMTAFILTER: the system filters, with the Bayesian and antivirus
// criteria) while `Enabled` is 1; then, while `Antivirus Status` of
// MTAFILTER is set, every antivirus preset (`Type` 1) whose `Status` is 1
// as a filter of its own (`FilterExecute` of ZVAVGEN, which cleans,
// deletes or quarantines as the preset's `Message Handling` says), in
// `Processing Order`, the presets it does not name after them. The
// plug-ins are loaded from `Application Directory` only, by the platform's
// loader (a privileged process takes only trusted files).
//
// The plug-ins tell nothing of what they did: the queue files do. An item
// whose files are gone was deleted, one whose message lies in the
// quarantine folder was quarantined; otherwise it passed, perhaps
// rewritten (a cleaned attachment, a subject prefix, more recipients).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connectors/queue/message_context.h"

namespace zv::router {

// The queue zvdeliver puts a message in while the filters look at it: the
// SMTP connector's inbound queue, where the plug-ins expect the transfer
// agent's mail (their notices land there too, and the router takes them).
inline constexpr const char* kFilteredConnector = "SMTP";
// The status of an item the filters are looking at: no sweeper claims it.
inline constexpr const char* kFilteringStatus = "Filtering";

struct FilterPlan {
  bool systemFilters = false;                 // MTAFILTER
  std::vector<std::string> antivirusFilters;  // presets run as filters of their own
  uint32_t bayesianStatus = 0;                // read by ZVMTAFILTER as it loads
  bool empty() const { return !systemFilters && antivirusFilters.empty(); }
  bool operator==(const FilterPlan&) const = default;
};
FilterPlan ReadFilterPlan();

enum class FilterVerdict { Passed, Deleted, Quarantined, Failed };
struct FilterOutcome {
  FilterVerdict verdict = FilterVerdict::Passed;
  std::string detail;  // the plug-ins' result texts, or why the run failed
};
const char* VerdictName(FilterVerdict verdict);

// The plug-ins a plan needs, loaded once and kept (the transfer agent's
// way: settings read at load apply until the next load).
class LoadedFilters {
 public:
  explicit LoadedFilters(FilterPlan plan);
  ~LoadedFilters();
  LoadedFilters(const LoadedFilters&) = delete;
  LoadedFilters& operator=(const LoadedFilters&) = delete;

  // False, with the reason, when a library or entry the plan needs is missing.
  bool load(std::string& failure);
  // Every filter of the plan over <root>/<connector>/Inbound/<item>; the
  // result texts the plug-ins left, one a line.
  std::string run(const std::string& connector, const std::string& item);
  // Keeps the libraries loaded for the rest of the process: their detach
  // runs as it ends. The plug-ins' helper threads live until then, so a
  // library is never unloaded under them.
  void keepLoaded();
  const FilterPlan& plan() const { return plan_; }

 private:
  struct Entries;
  FilterPlan plan_;
  std::unique_ptr<Entries> entries_;
};

// What the filters left of <root>/<connector>/Inbound/<item>. A command
// file whose message is gone (or the reverse) is removed: nothing of it can
// be delivered.
FilterVerdict VerdictOfItem(const std::string& root, const std::string& connector, const std::string& item);
// The message file of the item in the quarantine folder ("" when none).
std::string QuarantinedMessage(const std::string& item);

// The plan over one item in this process. A library or entry that cannot
// be loaded gives Failed (the caller keeps the message where it came from).
// A plug-in that crashes ends the process before it answers its caller:
// the transfer agent keeps the message, and the item left behind is
// removed by RemoveLeftItems.
FilterOutcome FilterItem(const FilterPlan& plan, const std::string& root, const std::string& connector,
                         const std::string& item);

// The router's filter step for a claimed item of a queue whose mail comes
// from outside (POP, retrieved mail) on its first routing. The plug-ins the
// switches name are loaded with the first item that finds filtering on and
// kept; an item that finds the switches changed (or the last load failed)
// unloads them and loads what the switches name now. True when the item is
// to be routed (passed, its record read again); false when the filters took
// it (the log says so) or it waits for a plug-in that cannot be loaded.
bool FilterClaimedItem(MessageContext& record);

// The log line and event of a message the filters deleted or quarantined.
void ReportFilteredMessage(const MessageContext& record, FilterVerdict verdict, const std::string& detail,
                           const char* eventSource);

}  // namespace zv::router
