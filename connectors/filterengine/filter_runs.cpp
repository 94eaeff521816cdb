/*
 * Runs a filter set over one queued message and answers the whitelist questions that go with it.
 * Both run functions follow the same path: take or load the set, read the item's command file into
 * a zeroed record, allocate one result record per filter, set the criteria known from that file,
 * scan the message, and carry out actions if the scan ran. The system run shares the process-wide
 * set, while the message run loads and releases its own. The order matters, since the criteria
 * tests write into the allocated results and the command file's path comes from names already in
 * the record.
 */
#include "connectors/filterengine/filter_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/registry_access.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "common/wildcard.h"
#include "connectors/filterengine/filter_actions.h"
#include "connectors/filterengine/message_scan.h"
#include "connectors/queue/command_files.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::filters {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

namespace {

constexpr const char* kSystemWhitelistKey = ZV_ROOT_KEY "\\Connectors\\SMTP\\White List";
constexpr size_t kMaskWidth = 255;

// These ids are positions in kCriterionKeywords, counted from 0: 4 is TOorCC, 15 ALLMESSAGES and
// 22 IPADDRESS_WHITELISTED. They must move with that table.
constexpr int kToOrCc = 4;
constexpr int kAllMessages = 15;
constexpr int kSenderAuth = 16;
constexpr int kIpAddress = 17;
constexpr int kAccount = 18;
constexpr int kConnector = 19;
constexpr int kIpWhitelisted = 22;

// Signed decimal from the leading digits, 0 when there are none.
int32_t numberOf(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the 64-bit value from overflowing however long the digits
    // run. "12ab" gives 12, and a huge negative number ends at -2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// *read (when given) tells whether the file could be read.
int readCommandFile(std::string_view root, MessageContext& message, std::string_view queue, bool outgoing,
                    bool* read = nullptr) {
  if (read) *read = false;
  // The fields are emptied before the file is looked for, so a missing file cannot leave values of
  // an earlier message behind. The subject is emptied for outgoing items alone; an inbound read
  // keeps the one in the record unless a Subject line replaces it.
  message.Recipients[0] = message.Sender[0] = message.Account[0] = '\0';
  message.Server[0] = message.ClientIP[0] = message.Status[0] = '\0';
  if (outgoing) message.Subject[0] = '\0';
  message.TimeAcquired = 0;
  message.AuthenticationStatus = 0;
  std::string_view item = FieldText(message.MessageID);
  std::string folder = zv::queue::QueueDirectory(root, FieldText(message.ConnectorName), queue);
  // The item name becomes part of a path, so anything but a single name is treated like a missing
  // file: the result is still 1, and *read stays false.
  if (folder.empty() || !zv::names::isValidComponent(item)) return 1;
  std::string data;
  if (!zv::path::readFile(zv::path::join(folder, item), data)) return 1;
  if (read) *read = true;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    std::string_view line(data.data() + start, (end == std::string::npos ? data.size() : end) - start);
    start = end == std::string::npos ? data.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto value = [&](std::string_view key, std::string_view& out) {
      // The key must start the line and be followed directly by "=", in the same letter case. That
      // keeps "Status" from matching an "AuthenticationStatus=" line. "Sender=" matches with an
      // empty value and so clears an earlier sender.
      if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
        return false;
      out = line.substr(key.size() + 1);
      return true;
    };
    std::string_view v;
    if (value("Recipients", v)) SetFieldText(message.Recipients, v);
    else if (value("Sender", v)) SetFieldText(message.Sender, v);
    else if (value("TimeAcquired", v)) message.TimeAcquired = numberOf(v);
    else if (value("Account", v)) SetFieldText(message.Account, v);
    else if (value("Subject", v)) SetFieldText(message.Subject, v);
    else if (value("Server", v)) SetFieldText(message.Server, v);
    else if (value("ClientIP", v)) SetFieldText(message.ClientIP, v);
    else if (value("Status", v)) SetFieldText(message.Status, v);
    else if (value("AuthenticationStatus", v)) message.AuthenticationStatus = numberOf(v);
  }
  return 1;
}

// The criteria that come from the command file and the run, in their order.
void setRunCriteria(FilterRun& run, const MessageContext& message, std::string_view connector, bool system) {
  // Needs the result records to be allocated, one per filter, and the command file to be read. The
  // whitelist criterion is set for system runs alone; there the account stands in the postoffice
  // position with no mailbox, so an empty account means the system scope.
  TestValueCriterion(run, kToOrCc, kValueDelimiters, FieldText(message.Recipients));
  TestValueCriterion(run, kIpAddress, kValueDelimiters, FieldText(message.ClientIP));
  if (system) TestWhitelistedAddress(run, kIpWhitelisted, FieldText(message.Account), {}, FieldText(message.ClientIP));
  TestValueCriterion(run, kAccount, kValueDelimiters, FieldText(message.Account));
  TestValueCriterion(run, kConnector, kValueDelimiters, connector);
  TestSenderAuthenticated(run, kSenderAuth, message.AuthenticationStatus);
  SetAllMessagesCriterion(run, kAllMessages, "MF-ALL", "All Messages");
}

std::unique_ptr<MessageContext> freshRecord() {
  auto message = std::make_unique<MessageContext>();
  // Clearing the record bytewise is valid as long as MessageContext holds plain data. A member
  // with its own constructor, such as std::string, would be corrupted here.
  std::memset(message.get(), 0, sizeof(MessageContext));
  return message;
}

std::string configurationDirectory() {
  return zv::settings::readText(zv::settings::root::ConfigurationDirectory);
}

}  // namespace

int ReadInboundCommandFile(std::string_view connectorRoot, MessageContext& message) {
  return readCommandFile(connectorRoot, message, "Inbound", false);
}

int ReadOutgoingCommandFile(std::string_view connectorRoot, MessageContext& message) {
  return readCommandFile(connectorRoot, message, "Outgoing", true);
}

int RunSystemFilters(const EngineHostSettings& host, std::string_view connector, std::string_view item,
                     std::string& out) {
  // Comes before the set is taken below, so a requested reload already applies to this run.
  ReloadSystemFiltersIfRequested(configurationDirectory());
  // The run keeps the set it started with, even when another thread swaps in a new one.
  SharedFilterSet set = CurrentSystemFilterSet();
  if (!set || set->FilterCount == 0 || set->Filters.empty()) return 0;
  FilterRunResults results;
  std::unique_ptr<MessageContext> message = freshRecord();
  FilterRun run(*set, results, host, {}, {}, message.get());
  ReadDirectorySettings(run);
  // Both names must be in the record before the command file is read, because its path is built
  // from them.
  SetFieldText(message->MessageID, item);
  SetFieldText(message->ConnectorName, connector);
  // The system run stops where the message cannot be loaded; the
  // postoffice rules run goes on with empty fields instead.
  bool loaded = false;
  readCommandFile(run.ConnectorRoot, *message, "Inbound", false, &loaded);
  if (!loaded) {
    printf("Filter was unable to load message %s\r\n", std::string(item).c_str());
    fflush(stdout);
    return 0;
  }
  AllocateCriterionResults(*set, results);
  // The criteria-script host needs no per-thread set-up.
  setRunCriteria(run, *message, connector, true);
  int result = 0;
  // When the scan does not run, no actions are carried out, out is left as it was and the result
  // stays 0.
  if (ScanMessage(run, *message)) {
    result = ExecuteFilterActions(run, *message, out);
    printf("ProcessFilter: %s\n", out.c_str());
  }
  ReleaseCriterionResults(results);
  return result;
}

int RunMessageFilters(const EngineHostSettings& host, std::string_view postoffice, std::string_view mailbox,
                      std::string_view item, std::string& out) {
  // Without a postoffice the scope would be the system filters.
  if (!zv::names::isValidComponent(postoffice)) return 0;
  // The two names select the scope LoadFilterSet reads: with an empty mailbox these are the
  // postoffice rules, otherwise the mailbox rules.
  FilterSet set;
  set.Postoffice = std::string(postoffice);
  set.Mailbox = std::string(mailbox);
  FilterRunResults results;
  std::unique_ptr<MessageContext> message = freshRecord();
  FilterRun run(set, results, host, {}, {}, message.get());
  ReadDirectorySettings(run);
  ResetFilterSet(set);
  // The run was built on the set while it was still empty. It refers to the set rather than
  // copying it, as a FilterSet cannot be copied, so the filters loaded here are the ones it tests.
  // The set must therefore outlive the run.
  LoadFilterSet(run.ConfigurationDirectory, set);
  SetFieldText(message->Account, postoffice);
  SetFieldText(message->User, mailbox);
  SetFieldText(message->MessageID, item);
  SetFieldText(message->ConnectorName, "SF");
  ReadOutgoingCommandFile(run.ConnectorRoot, *message);
  printf("Processing filter for %s\n", std::string(item).c_str());
  AllocateCriterionResults(set, results);
  setRunCriteria(run, *message, "SF", false);
  // 1 is kept for a scan that did not run. After a scan, a 1 from the actions is therefore turned
  // into 0, while 0 and 2 pass through unchanged.
  int result = 1;
  if (ScanMessage(run, *message)) {
    result = ExecuteFilterActions(run, *message, out);
    if (result == 1) result = 0;
  }
  ReleaseCriterionResults(results);
  ReleaseFilterSet(set);
  return result;
}

int IsInSystemWhitelist(const EngineHostSettings& host, std::string_view address) {
  if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, kSystemWhitelistKey)) return 0;
  std::string text(address);
  // The masks are the names of the registry values; their data is not looked at. The first match
  // ends the search, so at most one line is logged per call.
  for (const zv::reg::NamedValue& value : zv::reg::values(zv::reg::Hive::LocalMachine, kSystemWhitelistKey)) {
    std::string mask = value.name.substr(0, kMaskWidth);
    if (mask.empty() || !MatchDottedMask(text.c_str(), mask.c_str())) continue;
    if (host.DebugLog)
      host.DebugLog("ZV-I0092: " + text + " is registered in the system whitelist and was therefore excluded from checking\n");
    return 1;
  }
  return 0;
}

// Joins by text alone: "a" and "b" give "a/b", while "a/" and "b" give the same without a second
// slash. The name is not checked, so callers do that first.
std::string AppendPathComponent(std::string_view path, std::string_view name) {
  if (path.empty()) return {};
  std::string joined(path);
  if (joined.back() != '\\' && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

int IsInConnectionWhitelist(std::string_view configurationDirectory, std::string_view address,
                            std::string_view postoffice, std::string_view mailbox) {
  if (zv::settings::readNumber(zv::settings::smtp::WhitelistOutboundIPAddresses) == 0) return 0;
  if (configurationDirectory.empty()) return 0;
  // Every name becomes a path component: one that is not a single name is never whitelisted.
  std::string file(address);
  // The marker is named after the address: address A for mailbox M of postoffice P is looked up as
  // Postoffices/P/Mailboxes/M/Connections/Whitelist/A.tab. One scope is looked at per call, with
  // no fallback from mailbox to postoffice or system.
  file += ".tab";
  if (!zv::names::isValidComponent(address)) return 0;
  std::string relative;
  if (!postoffice.empty()) {
    if (!zv::names::isValidComponent(postoffice)) return 0;
    if (!mailbox.empty()) {
      if (!zv::names::isValidComponent(mailbox)) return 0;
      relative = "Postoffices/" + std::string(postoffice) + "/Mailboxes/" + std::string(mailbox) +
                 "/Connections/Whitelist/" + file;
    } else {
      relative = "Postoffices/" + std::string(postoffice) + "/Connections/Whitelist/" + file;
    }
  } else {
    std::string connections = AppendPathComponent(configurationDirectory, "Connections");
    // A lookup in the system scope also creates the Connections folder and its Spam subfolder, so
    // this branch writes to the disk even when the answer is 0. The Whitelist folder is not
    // created.
    zv::path::createDirectories(connections);
    zv::path::createDirectories(zv::path::join(connections, "Spam"));
    relative = "Connections/Whitelist/" + file;
  }
  // The existence of the marker decides; its contents are not read.
  return zv::path::exists(AppendPathComponent(zv::path::toNative(configurationDirectory), relative)) ? 1 : 0;
}

int TestWhitelistedAddress(FilterRun& run, int id, std::string_view postoffice, std::string_view mailbox,
                           std::string_view address) {
  bool whitelisted = false;  // a positive answer holds for the rest of the message
  // Takes the smallest of the three sizes, so index i is valid in both the filters and the
  // results. With no results allocated, nothing is tested.
  int count = std::min<int>(run.Set.FilterCount, static_cast<int>(run.Set.Filters.size()));
  count = std::min<int>(count, static_cast<int>(run.Results.Results.size()));
  for (int i = 0; i < count; ++i) {
    const CriterionSlot& slot = run.Set.Filters[i]->Slots[id];
    if (slot.Status != 1) continue;
    CriterionResults& results = *run.Results.Results[i];
    for (int k = 0; k < slot.ValueCount; ++k) {
      std::string_view values = slot.Values;
      std::string_view value = values;
      // A single value is the whole text, with any TABs that came from commas in a criteria table,
      // and the word loop below splits it. With several values, field k is picked first: for "0",
      // TAB, "1" and ValueCount 2, k = 1 gives "1".
      if (slot.ValueCount != 1) {
        // The k-th TAB-separated field.
        size_t start = 0;
        for (int field = 0; field < k && start != std::string_view::npos; ++field) {
          size_t tab = values.find('\t', start);
          start = tab == std::string_view::npos ? tab : tab + 1;
        }
        if (start == std::string_view::npos) continue;
        // For the last field find returns npos; npos minus start still reaches past the end, and
        // substr cuts it to what is left.
        value = values.substr(start, values.find('\t', start) - start);
      }
      size_t from = 0;
      for (;;) {
        size_t tab = value.find('\t', from);
        std::string_view word = value.substr(from, tab == std::string_view::npos ? tab : tab - from);
        // The first character decides: "1" and "10" ask for the check, while "0" and an empty word
        // do not.
        if (!word.empty() && word[0] == '1') {
          // The system list is asked again for each such word, whereas the marker file is looked
          // up no more once a positive answer is known.
          if (IsInSystemWhitelist(run.Host, address)) {
            whitelisted = true;
          } else if (!whitelisted &&
                     IsInConnectionWhitelist(run.ConfigurationDirectory, address, postoffice, mailbox)) {
            whitelisted = true;
          }
          if (whitelisted) {
            // Counts once per matching word, so one value holding "1" twice adds 2. The count goes
            // on past the 16th value, but no value result is stored there, as the array ends at
            // that point.
            ++results.MetCount[id];
            results.Report[id].clear();
            if (k < kValueResultsPerCriterion) results.ValueResults[id][k] = "1";
          }
        }
        if (tab == std::string_view::npos) break;
        from = tab + 1;
      }
    }
  }
  return 1;
}

}  // namespace zv::filters
