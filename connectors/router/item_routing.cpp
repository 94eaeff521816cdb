// Routing one item.
#include "connectors/router/item_routing.h"

#include <unistd.h>

#include <ctime>
#include <map>

#include "connectors/queue/bad_mail.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/kept_items.h"
#include "connectors/router/content_filters.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/failure_notices.h"
#include "connectors/router/local_handoff.h"
#include "connectors/router/remote_handoff.h"
#include "connectors/router/router_logs.h"
#include "connectors/router/router_settings.h"
#include "connectors/router/router_statistics.h"
#include "connectors/router/smarthost_client.h"
#include "platform/paths.h"
#include "platform/resolver.h"

namespace zv::router {
namespace {

using zv::queue::FieldText;

// Builds the semicolon-separated form that the Recipients key holds, so the text can be written
// back and split again on the next routing: two entries give "[SMTP:a@b];[SF:po/mbx]", one entry
// has no separator, and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : ";") + entry;
  return text;
}

// The configured domain name wins; the machine's own name stands in only while that setting is
// empty.
std::string heloName() {
  return Settings().LocalDomainName.empty() ? zv::net::thisMachineName() : Settings().LocalDomainName;
}

// The remote recipients handed to the smart host or the transfer agent.
std::vector<RecipientOutcome> sendRemote(const MessageContext& record, const std::vector<std::string>& addresses,
                                         const std::string& messageFile) {
  const RouterSettings& s = Settings();
  const std::string sender = PlainAddress(std::string(FieldText(record.Sender)));
  // With the smart host enabled the transfer agent is never used as a fallback. A setting that
  // cannot work defers every address instead of failing it, so the mail waits in the queue for a
  // corrected setting until the message lifetime runs out.
  if (s.SmartHostEnabled != 0) {
    SmartHostTarget target;
    std::vector<RecipientOutcome> outcomes;
    if (!ParseSmartHost(s.SmartHost, target.host, target.port)) {
      for (const std::string& a : addresses)
        outcomes.push_back({a, Outcome::Deferred, "the smart host setting \"" + s.SmartHost + "\" names no host"});
      return outcomes;
    }
    if (s.SmartHostAuthentication == 1) {
      for (const std::string& a : addresses)
        outcomes.push_back({a, Outcome::Deferred,
                            "the smart host asks for authentication, which the router does not offer; use the "
                            "machine's transfer agent as relay"});
      return outcomes;
    }
    target.heloName = heloName();
    target.timeoutSeconds = s.SMTPTimeout;
    return SendThroughSmartHost(target, sender, addresses, messageFile);
  }
  // The argument setting is one text and is split into words here, so each word reaches the
  // program as an argument of its own.
  SendmailCommand command{s.SendmailProgram, SplitWords(s.SendmailArguments), s.SendmailTimeout};
  return SendThroughSendmail(command, sender, addresses, messageFile);
}

}  // namespace

uint32_t RetryDelaySeconds(int32_t retries) {
  const RouterSettings& s = Settings();
  // Counts outside the table are clamped to its four intervals: a negative count uses the first,
  // and 5 uses index 3 like every later try. An interval of 0 becomes one minute, so a deferred
  // item is not due again at once. With 15 minutes at index 0, retries 0 gives 900 seconds.
  const int index = retries < 0 ? 0 : retries > 3 ? 3 : retries;
  const uint32_t minutes = s.RetryMinutes[index] == 0 ? 1 : s.RetryMinutes[index];
  return minutes * 60;
}

RoutingResult RouteItem(MessageContext& record, const AddressLookup& lookup, std::string_view heldStatus,
                        const std::string& ownCommandText) {
  // Works in stages: resolve every entry, hand off local targets, send remote ones, give up
  // expired or failed ones, then remove the item or write it back. Each stage moves entries, in
  // their original spelling, into one of the result lists, and what ends up in deferred decides
  // whether the item stays.
  RoutingResult result;
  const RouterSettings& s = Settings();
  const std::string connector(FieldText(record.ConnectorName));
  const std::string id(FieldText(record.MessageID));
  const std::string queue = zv::queue::QueueDirectory(s.ConnectorRoot, connector, "Inbound");
  const std::string commandFile = zv::path::join(queue, id);
  const std::string messageFile = zv::path::join(zv::path::join(queue, "Messages"), id);
  const std::vector<std::string> entries = SplitRecipients(std::string(FieldText(record.Recipients)));

  // Nothing that can be delivered: kept for the administrator.
  if (!zv::path::exists(messageFile) || entries.empty()) {
    WriteDebugLogFormat(kDebugLog, "[%s] %s; the item goes to bad mail.\n", id.c_str(),
                        entries.empty() ? "Item names no recipient" : "Item has no message file");
    if (zv::queue::MoveQueueItemToBadMail(record, queue, s.BadMailDirectory)) {
      for (const std::string& entry : entries) WriteActivityLogEntry(id, "BADMAIL", entry, s.BadMailDirectory);
      result.failed = entries;
      result.removed = true;
    } else {
      result.deferred = entries;
      // Only Status changes here, so Retries and NextSendTime keep their old values and this
      // failed move does not count as a delivery try.
      zv::queue::RewriteCommandFileKeys(commandFile, {{"Status", "UnDelivered"}}, heldStatus);
    }
    return result;
  }

  std::map<std::string, std::vector<std::string>> local;  // "SF"/"LS" -> targets
  std::map<std::string, std::vector<std::string>> entriesOf;  // target -> entries that led there
  std::vector<std::string> remote;
  std::map<std::string, std::vector<std::string>> remoteEntries;
  std::vector<std::string> unroutable;
  for (const std::string& entry : entries) {
    bool lookupFailed = false;
    const Route route = ResolveRecipient(entry, lookup, lookupFailed);
    // A map that cannot be asked says nothing about the address, so the entry is deferred and not
    // treated as unroutable. The other entries of the item are still routed in this pass.
    if (lookupFailed) {
      const std::string why = LastLookupFailure();
      WriteDebugLogFormat(kDebugLog, "[%s] The address map could not be asked for %s (%s); it is tried again later.\n",
                          id.c_str(), entry.c_str(), why.c_str());
      zv::queue::ReportKeptItem(kRouterEventSource, id, "the address map could not be asked: " + why);
      result.deferred.push_back(entry);
      continue;
    }
    switch (route.kind) {
      case RouteKind::Mailbox:
      case RouteKind::List: {
        const std::string target = route.kind == RouteKind::Mailbox ? "SF" : "LS";
        auto& targets = local[target];
        // An empty list means the target is seen for the first time. Two entries that lead to the
        // same mailbox give one target, hence one delivery, while both entries are remembered and
        // each gets its own log line and outcome. The remote maps below work the same way.
        if (entriesOf[route.target].empty()) targets.push_back(route.target);
        entriesOf[route.target].push_back(entry);
        break;
      }
      case RouteKind::Remote:
        if (remoteEntries[route.target].empty()) remote.push_back(route.target);
        remoteEntries[route.target].push_back(entry);
        break;
      case RouteKind::Unroutable:
        unroutable.push_back(entry);
        break;
    }
  }

  // The whole item to one local item: its own command file may become that item's.
  const bool movable = !ownCommandText.empty() && local.size() == 1 && remote.empty() && unroutable.empty() &&
                       result.deferred.empty();
  // Cannot carry over from one hand-off to the next: a move needs a single local connector and a
  // single chunk, so the loops below then run just once.
  bool moved = false;
  // Local recipients first: their hand-off can be repeated without harm.
  for (const auto& [target, targets] : local) {
    const std::vector<std::string> chunks = RecipientChunks(targets);
    for (size_t n = 0; n < chunks.size(); ++n) {
      // The name is a digest of connector, item, target and chunk number, so a repeated hand-off
      // after a crash arrives at the same name. QueueOutgoingItem takes a command file already
      // there as success and writes no second one.
      const std::string name = HandOffName(connector, id, target, static_cast<int>(n));
      MoveOutcome outcome = MoveOutcome::Kept;
      if (movable && chunks.size() == 1) {
        // Kept means the item is whole again, so the ordinary copy below is tried. Unsure means
        // the outgoing item exists but may not be on disk: no copy is tried, the entries count as
        // deferred, and the next routing finds that item under the same name.
        outcome = MoveToOutgoingItem(s.ConnectorRoot, target, name, record, messageFile, commandFile, ownCommandText,
                                     chunks[n]);
        if (outcome == MoveOutcome::Lost) {
          const uint32_t error = zv::path::lastError();
          WriteDebugLogFormat(kDebugLog, "[%s] The command file could not be put back after a failed hand-off (%s).\n",
                              id.c_str(), zv::path::errorText(error).c_str());
          // Nothing else was handed on before this point, because a movable item has no remote,
          // unroutable or deferred entries. All entries are therefore still open, and the return
          // skips the write-back to a command file that may not exist.
          result.deferred = entries;
          result.lost = true;
          return result;
        }
        moved = outcome == MoveOutcome::Moved;
      }
      const bool queued =
          moved || (outcome == MoveOutcome::Kept &&
                    QueueOutgoingItem(s.ConnectorRoot, target, name, record, messageFile, chunks[n]) == 1);
      // The chunk is split back into targets and those into the original entries. Deferred entries
      // thus go back to the queue as they came and are looked up in the address map again next
      // time.
      for (const std::string& t : SplitRecipients(chunks[n])) {
        for (const std::string& entry : entriesOf[t]) {
          WriteActivityLogEntry(id, queued ? "QUEUED" : "DEFERRED", entry, queued ? t + " " + name : t);
          (queued ? result.queued : result.deferred).push_back(entry);
        }
      }
      if (!queued) {
        const uint32_t error = zv::path::lastError();
        WriteDebugLogFormat(kDebugLog, "[%s] The item for %s could not be written to %s/Outgoing (error %ld).\n",
                            id.c_str(), chunks[n].c_str(), target.c_str(), static_cast<long>(error));
        zv::queue::ReportKeptItem(kRouterEventSource, id,
                                  "an item could not be written to " + target + "/Outgoing: " +
                                      zv::path::errorText(error) + " (error " + std::to_string(error) + ")");
      }
    }
  }

  std::vector<RecipientOutcome> failed;
  if (!remote.empty()) {
    for (const RecipientOutcome& outcome : sendRemote(record, remote, messageFile)) {
      // The outcome is matched by address, so the senders must return each address spelled exactly
      // as it was passed to them.
      const auto& routed = remoteEntries[outcome.address];
      switch (outcome.outcome) {
        case Outcome::Sent:
          for (const std::string& entry : routed) WriteActivityLogEntry(id, "SENT", entry, outcome.reason);
          result.sent.insert(result.sent.end(), routed.begin(), routed.end());
          break;
        case Outcome::Deferred:
          for (const std::string& entry : routed) WriteActivityLogEntry(id, "DEFERRED", entry, outcome.reason);
          WriteDebugLogFormat(kDebugLog, "[%s] %s deferred: %s\n", id.c_str(), outcome.address.c_str(),
                              outcome.reason.c_str());
          result.deferred.insert(result.deferred.end(), routed.begin(), routed.end());
          break;
        case Outcome::Failed:
          WriteDebugLogFormat(kDebugLog, "[%s] %s failed: %s\n", id.c_str(), outcome.address.c_str(),
                              outcome.reason.c_str());
          failed.push_back(outcome);
          break;
      }
    }
  }

  // Recipients still failing after the lifetime are given up.
  const int64_t now = std::time(nullptr);
  // The age is that of the whole item: with a lifetime of 48 hours everything still deferred after
  // 172800 seconds is given up, whatever the cause. An item without a TimeAcquired never expires.
  // Entries deferred further down, when a notice or bad-mail copy fails, come after this test and
  // stay queued.
  if (!result.deferred.empty() && record.TimeAcquired > 0 &&
      now - record.TimeAcquired >= static_cast<int64_t>(s.FailedMessageLifetime) * 3600) {
    for (const std::string& entry : result.deferred)
      failed.push_back({PlainAddress(entry).empty() ? entry : PlainAddress(entry), Outcome::Failed,
                        "could not be delivered within " + std::to_string(s.FailedMessageLifetime) + " hours"});
    // Emptied because these entries now count as failed; left here they would also be written back
    // and tried again.
    result.deferred.clear();
  }

  // Given up: the sender hears of it, unless a notice would loop; then the
  // failed recipients are kept in bad mail with the unroutable ones.
  std::vector<std::string> toBadMail = unroutable;
  if (!failed.empty()) {
    // The notice names each recipient as the sender wrote it, not as it was routed.
    std::vector<std::string> failedEntries;
    // Kept beside failedEntries: that list holds the entries for the log, the queue and bad mail,
    // this one the addresses and reasons the notice shows.
    std::vector<RecipientOutcome> named;
    for (const RecipientOutcome& f : failed) {
      const auto& routed = remoteEntries[f.address];
      if (routed.empty()) {
        // A mailbox or list of this machine is named by its Internet address.
        const std::string source = PlainAddress(f.address).empty() ? MappedSource(f.address) : std::string();
        failedEntries.push_back(f.address);
        named.push_back({source.empty() ? f.address : source, f.outcome, f.reason});
        continue;
      }
      failedEntries.insert(failedEntries.end(), routed.begin(), routed.end());
      for (const std::string& entry : routed)
        named.push_back({PlainAddress(entry).empty() ? f.address : PlainAddress(entry), f.outcome, f.reason});
    }
    // With notices off the recipients end here with a log line only; no copy goes to bad mail,
    // unlike for a sender whose notice would loop.
    if (s.NoNDRGeneration == 1) {
      WriteDebugLogFormat(kDebugLog, "[%s] Failed recipients dropped as NDRs are disabled.\n", id.c_str());
      for (const std::string& entry : failedEntries) WriteActivityLogEntry(id, "FAILED", entry, "no notice");
      result.failed.insert(result.failed.end(), failedEntries.begin(), failedEntries.end());
    } else if (NoticeWouldLoop(std::string(FieldText(record.Sender)))) {
      toBadMail.insert(toBadMail.end(), failedEntries.begin(), failedEntries.end());
    } else if (QueueFailureNotice(record, messageFile, named) == 1) {
      for (const std::string& entry : failedEntries)
        WriteActivityLogEntry(id, "FAILED", entry, "notice to " + std::string(FieldText(record.Sender)));
      result.failed.insert(result.failed.end(), failedEntries.begin(), failedEntries.end());
    } else {
      WriteDebugLogFormat(kDebugLog, "[%s] The failure notice could not be written; the recipients are tried again.\n",
                          id.c_str());
      zv::queue::ReportKeptItem(kRouterEventSource, id, "the failure notice could not be written to the queue");
      // Back to deferred, so the item is not removed while the sender has not been told.
      result.deferred.insert(result.deferred.end(), failedEntries.begin(), failedEntries.end());
    }
  }
  if (!toBadMail.empty()) {
    const std::string name = HandOffName(connector, id, "BADMAIL", 0);
    if (KeepInBadMail(record, messageFile, toBadMail, name) == 1) {
      WriteDebugLogFormat(kDebugLog, "[%s] %s kept in bad mail as %s.\n", id.c_str(), joined(toBadMail).c_str(),
                          name.c_str());
      for (const std::string& entry : toBadMail) WriteActivityLogEntry(id, "BADMAIL", entry, name);
      result.failed.insert(result.failed.end(), toBadMail.begin(), toBadMail.end());
    } else {
      zv::queue::ReportKeptItem(kRouterEventSource, id, "the unroutable recipients could not be kept in bad mail");
      result.deferred.insert(result.deferred.end(), toBadMail.begin(), toBadMail.end());
    }
  }

  // Also reached when every recipient was given up: what counts is that nobody is left to try.
  if (result.deferred.empty()) {
    // Message first: a crash in between leaves a command file whose next
    // routing finds no message and keeps it in bad mail. A moved item took
    // both with it.
    if (!moved) {
      zv::path::removeFile(messageFile);
      zv::path::removeFile(commandFile);
    }
    result.removed = true;
    CountRouted();
    return result;
  }
  const int32_t retries = record.Retries + 1;
  // The delay is chosen by the count before this try, while the stored count is one higher. With
  // Retries 0 and a first interval of 15 minutes the item is written back with Retries 1 and is
  // due 900 seconds from now.
  const int64_t next = now + RetryDelaySeconds(record.Retries);
  // Only the deferred entries are written back; keeping the full list would deliver again to
  // recipients already served.
  if (zv::queue::RewriteCommandFileKeys(commandFile,
                                        {{"Recipients", joined(result.deferred)},
                                         {"Retries", std::to_string(retries)},
                                         {"NextSendTime", std::to_string(next)},
                                         {"Status", "UnDelivered"}},
                                        heldStatus) != 1) {
    WriteDebugLogFormat(kDebugLog, "[%s] The item could not be written back; the next start hands it out again.\n",
                        id.c_str());
    result.lost = true;
  }
  CountDeferred();
  return result;
}

void RouteClaimedItem(std::unique_ptr<MessageContext> record) {
  // When the filter step returns false, routing does not touch the item. Otherwise it is routed
  // without its command text, so local hand-offs from the sweeper always write a new outgoing item
  // and never move this one.
  if (!FilterClaimedItem(*record)) return;
  RouteItem(*record, MappedDestination);
}

}  // namespace zv::router
