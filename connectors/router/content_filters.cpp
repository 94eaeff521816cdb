// The transfer agent's call of the content filter plug-ins.
#include "connectors/router/content_filters.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/event_report.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/root.h"
#include "connectors/filterengine/filter_plugin.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/kept_items.h"
#include "connectors/router/item_routing.h"
#include "connectors/router/router_logs.h"
#include "connectors/router/router_settings.h"
#include "connectors/router/router_statistics.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::router {
namespace {

namespace filtersKey = zv::settings::content_filters;
namespace presetKey = zv::settings::content_filter;
namespace mtafilterKey = zv::settings::mtafilter;

// The name under which the system filter is called. isPreset() excludes it, so a key of this name
// is not run a second time as an antivirus preset.
constexpr const char* kSystemFilterName = "MTAFILTER";
// FilterExecute gets the buffer without its length, so this size is part of the agreement with the
// plug-ins and must not shrink on this side alone.
constexpr size_t kResultSize = 4096;

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A preset counts only with both Type 1 and Status 1, so names in the processing order that are
// switched off or of another type drop out here.
bool isPreset(const std::string& name) {
  return !sameName(name, kSystemFilterName) && zv::settings::readNumber(presetKey::Type, name) == 1 &&
         zv::settings::readNumber(presetKey::Status, name) == 1;
}

// Cuts at commas, trims spaces at both ends and drops empty parts: "A, ,B C," gives "A" and "B C".
// The loop runs once more when start equals the length, which handles the empty part after a last
// comma, and ends when start passes it.
std::vector<std::string> splitOrder(const std::string& order) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= order.size()) {
    size_t end = order.find(',', start);
    if (end == std::string::npos) end = order.size();
    std::string name = order.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// The command file and the message file share one name; message selects the one below Messages. An
// empty result means that there is no queue folder for the connector.
std::string itemPath(const std::string& root, const std::string& connector, const std::string& item, bool message) {
  const std::string queue = zv::queue::QueueDirectory(root, connector, "Inbound");
  return queue.empty() ? std::string() : zv::path::join(message ? zv::path::join(queue, "Messages") : queue, item);
}

}  // namespace

FilterPlan ReadFilterPlan() {
  FilterPlan plan;
  plan.systemFilters = zv::settings::readNumber(filtersKey::Enabled) == 1;
  plan.bayesianStatus = zv::settings::readNumber(mtafilterKey::BayesianFilteringStatus);
  // Only the value 0 switches the antivirus filters off. The plan returned then still carries the
  // two settings read above, with an empty filter list.
  if (zv::settings::readNumber(mtafilterKey::AntivirusStatus) == 0) return plan;
  // The order the console keeps; presets it does not name yet follow.
  std::vector<std::string> names = splitOrder(zv::settings::readText(filtersKey::ProcessingOrder));
  for (const std::string& name : zv::reg::subkeys(zv::reg::Hive::LocalMachine, filtersKey::kKey)) {
    bool listed = false;
    for (const std::string& n : names) listed = listed || sameName(n, name);
    if (!listed) names.push_back(name);
  }
  // Keeps the first mention of each enabled preset. With the order "B,X,b", the enabled presets A
  // and B and no preset X, names is B, X, b, A and the plan becomes B, A.
  for (const std::string& name : names) {
    bool known = false;
    for (const std::string& n : plan.antivirusFilters) known = known || sameName(n, name);
    if (!known && isPreset(name)) plan.antivirusFilters.push_back(name);
  }
  return plan;
}

// Failed, and a value outside the enumeration, leave the switch and get the last return. The names
// go into the activity log through ReportFilteredMessage().
const char* VerdictName(FilterVerdict verdict) {
  switch (verdict) {
    case FilterVerdict::Passed:
      return "PASSED";
    case FilterVerdict::Deleted:
      return "DELETED";
    case FilterVerdict::Quarantined:
      return "QUARANTINED";
    case FilterVerdict::Failed:
      break;
  }
  return "FAILED";
}

// A null entry means that this kind of filter is not in the plan or was not bound; run() skips it.
// The handles are kept apart from the entries because the destructor needs only them.
struct LoadedFilters::Entries {
  zv::loader::LibraryHandle systemLibrary = nullptr;
  FilterPluginCall systemEntry = nullptr;
  zv::loader::LibraryHandle antivirusLibrary = nullptr;
  FilterPluginCall antivirusEntry = nullptr;
};

// Loads nothing yet: load() has to succeed before run(), which with null entries would call no
// filter and return an empty text.
LoadedFilters::LoadedFilters(FilterPlan plan) : plan_(std::move(plan)), entries_(std::make_unique<Entries>()) {}

LoadedFilters::~LoadedFilters() {
  // Unloading detaches a plug-in: its report log gets its End line.
  if (entries_->systemLibrary != nullptr) zv::loader::unload(entries_->systemLibrary);
  if (entries_->antivirusLibrary != nullptr) zv::loader::unload(entries_->antivirusLibrary);
}

// Forgets the handles without unloading, so the destructor leaves the libraries in the process.
// The entries stay set, as their code remains loaded.
void LoadedFilters::keepLoaded() {
  entries_->systemLibrary = nullptr;
  entries_->antivirusLibrary = nullptr;
}

// True also when the plan asks for no library. On failure, a library already opened keeps its
// handle in entries_, even one without FilterExecute, and the destructor unloads it.
bool LoadedFilters::load(std::string& failure) {
  // Only the application folder: never a library found on PATH.
  const std::string folder = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  auto bind = [&](const char* library, zv::loader::LibraryHandle& handle, FilterPluginCall& entry) {
    if (folder.empty()) {
      failure = std::string("Application Directory is not set, so ") + library + " cannot be loaded";
      return false;
    }
    handle = zv::loader::load(zv::path::join(folder, library), {}, zv::loader::Binding::Lazy);
    if (handle == nullptr) {
      failure = std::string(library) + " cannot be loaded from " + folder + ": " + zv::loader::lastErrorText();
      return false;
    }
    entry = reinterpret_cast<FilterPluginCall>(zv::loader::symbol(handle, "FilterExecute"));
    if (entry == nullptr) {
      failure = std::string(library) + " of " + folder + " has no FilterExecute";
      return false;
    }
    return true;
  };
  if (plan_.systemFilters && !bind("ZVMTAFILTER.DLL", entries_->systemLibrary, entries_->systemEntry)) return false;
  if (!plan_.antivirusFilters.empty() &&
      !bind("ZVAVGEN.DLL", entries_->antivirusLibrary, entries_->antivirusEntry))
    return false;
  return true;
}

// Runs the system filter, then the antivirus filters in plan order, and returns their texts, one
// after the other. What the entries return is ignored: whether the item passed is read from the
// files by VerdictOfItem() afterwards.
std::string LoadedFilters::run(const std::string& connector, const std::string& item) {
  std::string texts;
  auto call = [&](FilterPluginCall entry, const std::string& filter) {
    // Starts empty, so a filter that writes nothing adds no line. Line ends are cut and one is
    // added: "found\r\n" becomes "found\n".
    char result[kResultSize] = "";
    entry(filter.c_str(), item.c_str(), connector.c_str(), result);
    result[sizeof result - 1] = '\0';
    std::string text(result);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) texts += text + "\n";
  };
  if (entries_->systemEntry != nullptr) call(entries_->systemEntry, kSystemFilterName);
  if (entries_->antivirusEntry != nullptr)
    for (const std::string& filter : plan_.antivirusFilters) {
      // A filter before it may have taken the message.
      if (!zv::path::exists(itemPath(Settings().ConnectorRoot.empty() ? zv::queue::ConnectorRootDirectory()
                                                                      : Settings().ConnectorRoot,
                                     connector, item, true)))
        break;
      call(entries_->antivirusEntry, filter);
    }
  return texts;
}

FilterVerdict VerdictOfItem(const std::string& root, const std::string& connector, const std::string& item) {
  const std::string commandFile = itemPath(root, connector, item, false);
  const std::string messageFile = itemPath(root, connector, item, true);
  const bool command = zv::path::exists(commandFile), message = zv::path::exists(messageFile);
  // Passing means that both files are still there. If either is missing, a filter took the item,
  // and what is left of the pair is removed so that no half item stays in the queue.
  if (command && message) return FilterVerdict::Passed;
  // The antivirus plug-in deletes the message and leaves its command file;
  // the engine's DELETE may have removed the command file alone.
  if (command) zv::path::removeFile(commandFile);
  if (message) zv::path::removeFile(messageFile);
  // Both files are gone from the queue by now; a copy under the quarantine folder is what tells
  // quarantined from deleted.
  return QuarantinedMessage(item).empty() ? FilterVerdict::Deleted : FilterVerdict::Quarantined;
}

// Looks in Inbound/Messages below the quarantine folder first, then in Messages directly below it,
// and returns the first path that exists. Without a quarantine folder set, the answer is "", so
// the item counts as deleted.
std::string QuarantinedMessage(const std::string& item) {
  const std::string quarantine = zv::settings::readText(zv::settings::root::QuarantineDirectory);
  if (quarantine.empty()) return {};
  const std::string moved = zv::path::join(zv::path::join(zv::path::join(quarantine, "Inbound"), "Messages"), item);
  if (zv::path::exists(moved)) return moved;
  const std::string copied = zv::path::join(zv::path::join(quarantine, "Messages"), item);
  return zv::path::exists(copied) ? copied : std::string();
}

FilterOutcome FilterItem(const FilterPlan& plan, const std::string& root, const std::string& connector,
                         const std::string& item) {
  FilterOutcome outcome;
  // The plug-ins' progress lines are for a console, not for the caller's
  // reply (a transfer agent's pipe reads it).
  std::fflush(stdout);
  // Standard output is swapped for the whole process while the filters run. The flush before it
  // sends text already buffered to the real output; otherwise it would end in /dev/null.
  const int savedOutput = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  LoadedFilters filters(plan);
  std::string failure;
  const bool loaded = filters.load(failure);
  if (loaded) outcome.detail = filters.run(connector, item);
  // Text the plug-ins left in the stdio buffer has to go out while /dev/null is still in place, or
  // it would reach the caller's reply after the restore.
  std::fflush(stdout);
  if (savedOutput >= 0) {
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
  }
  // Never unloaded: their detach runs as the process ends.
  filters.keepLoaded();
  // No filter ran, so the item's files are left as they are and detail carries the reason for the
  // load failure instead of filter texts.
  if (!loaded) {
    outcome.verdict = FilterVerdict::Failed;
    outcome.detail = failure;
    return outcome;
  }
  outcome.verdict = VerdictOfItem(root, connector, item);
  return outcome;
}

// Any verdict but Quarantined is worded as "deleted", so call this only for an item the filters
// took. The activity log gets one entry per recipient, the debug and event logs one text for the
// whole message.
void ReportFilteredMessage(const MessageContext& record, FilterVerdict verdict, const std::string& detail,
                           const char* eventSource) {
  const std::string id(zv::queue::FieldText(record.MessageID));
  const std::string sender(zv::queue::FieldText(record.Sender));
  const std::string recipients(zv::queue::FieldText(record.Recipients));
  const char* what = verdict == FilterVerdict::Quarantined ? "quarantined" : "deleted";
  for (const std::string& entry : SplitRecipients(recipients))
    WriteActivityLogEntry(id, VerdictName(verdict), entry, "by the content filters");
  std::string text = "The content filters " + std::string(what) + " message " + id + " from " +
                     (sender.empty() ? std::string("<>") : sender) + " to " + recipients + ".";
  if (!detail.empty()) text += " " + detail;
  // The detail from run() already ends with a line break; one is added only where it is missing.
  if (text.back() != '\n') text += "\n";
  WriteDebugLog(text.c_str());
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, eventSource, nullptr, ZV_EVENT_GENERAL, text.c_str());
}

// True tells the caller to go on routing the item, with record possibly refreshed. False means
// that the item is dealt with here: put off, deleted or quarantined.
bool FilterClaimedItem(MessageContext& record) {
  const std::string connector(zv::queue::FieldText(record.ConnectorName));
  // Retrieved mail is the mail from outside the router takes; what the
  // suite made itself (notices, list copies) or zvdeliver filtered is not
  // filtered again.
  if (!sameName(connector, "POP")) return true;
  // An item routed before was filtered then: a retry after a deferral
  // routes what the filters left.
  if (record.Retries > 0) return true;
  // The loaded plug-ins are kept from one item to the next. The lock is held until the function
  // returns, so items are filtered one at a time and no thread deletes filters while another runs
  // them.
  static std::mutex guard;
  static LoadedFilters* filters = nullptr;
  static std::string loadFailure;
  std::lock_guard<std::mutex> lock(guard);
  // The switches are read for every item (from the registry's cache): a
  // change loads the plug-ins again, with the settings they read then.
  FilterPlan plan = ReadFilterPlan();
  // An earlier load failure also discards the object, so every item after it tries the load again,
  // even with unchanged settings.
  if (filters != nullptr && (!(filters->plan() == plan) || !loadFailure.empty())) {
    delete filters;  // unloading detaches the plug-ins
    filters = nullptr;
  }
  // Comes after the old plug-ins are dropped, so switching all filters off unloads them with the
  // next item.
  if (plan.empty()) return true;
  if (filters == nullptr) {
    filters = new LoadedFilters(std::move(plan));
    loadFailure.clear();
    if (!filters->load(loadFailure))
      WriteDebugLogFormat(kDebugLog, "The content filters cannot be loaded: %s\n", loadFailure.c_str());
  }
  const std::string id(zv::queue::FieldText(record.MessageID));
  const std::string root = Settings().ConnectorRoot;
  const std::string commandFile = itemPath(root, connector, id, false);
  if (!loadFailure.empty()) {
    // Filtering is on but cannot run: the item waits, it is never let through unfiltered.
    zv::queue::ReportKeptItem(kRouterEventSource, id, "the content filters cannot be loaded: " + loadFailure);
    // Retries is left as it is, and so the delay is that of step 0. Raising it would make the item
    // skip the filters next time through the check on Retries above. The rewrite happens only
    // while the file still says Routing.
    zv::queue::RewriteCommandFileKeys(
        commandFile,
        {{"Status", "UnDelivered"}, {"NextSendTime", std::to_string(std::time(nullptr) + RetryDelaySeconds(0))}},
        "Routing");
    return false;
  }
  const std::string detail = filters->run(connector, id);
  const FilterVerdict verdict = VerdictOfItem(root, connector, id);
  if (verdict != FilterVerdict::Passed) {
    ReportFilteredMessage(record, verdict, detail, kRouterEventSource);
    // An item the filters took counts as routed too, as its way through the router ends here.
    CountRouted();
    return false;
  }
  // The filters may have rewritten the command file (more recipients).
  MessageContext reread{};
  // The connector and the ID are carried over from the claimed record, so reread names the same
  // item whatever the file says.
  std::memcpy(reread.ConnectorName, record.ConnectorName, sizeof reread.ConnectorName);
  std::memcpy(reread.MessageID, record.MessageID, sizeof reread.MessageID);
  // Read into a separate record, so if the read fails the caller's record stays as it was and
  // routing goes on with it. Retries keeps the value of the claimed record.
  if (zv::queue::ReadCommandFileAt(commandFile, reread, zv::queue::GetDSNStatus() != 0, true) == 1) {
    reread.Retries = record.Retries;
    record = reread;
  }
  return true;
}

}  // namespace zv::router
