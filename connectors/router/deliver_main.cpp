// zvdeliver: the way in from a real transfer agent. It takes one message on
// standard input, the envelope sender and the recipients as arguments, and
// queues the message for the local mailboxes and lists the recipients are
// mapped to, as every queue writer does: the message first, the command
// file whole by rename. Exit codes are those transfer agents understand: 0
// queued, 67 a recipient is not a local address (nothing is queued), 75 try
// again later (the configuration store or the disk failed), 64 bad usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/event_report.h"
#include "common/item_names.h"
#include "connectors/queue/command_files.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/content_filters.h"
#include "connectors/router/filtered_intake.h"
#include "connectors/router/local_handoff.h"
#include "connectors/router/message_intake.h"
#include "connectors/router/recipient_routes.h"
#include "connectors/router/router_logs.h"
#include "connectors/router/router_settings.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "platform/registry.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;
constexpr int kExitNoUser = 67;
constexpr int kExitTryAgain = 75;

// A failure of ours: the transfer agent is told to try again, and the
// administrator learns why from the event log.
int tryAgain(const std::string& why) {
  std::fprintf(stderr, "zvdeliver: %s; try again later\n", why.c_str());
  const std::string text = "A message was refused for now (the transfer agent tries again): " + why + "\n";
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "ZVDELIVER", nullptr, ZV_EVENT_GENERAL, text.c_str());
  return kExitTryAgain;
}

void usage() {
  std::fprintf(stderr,
               "usage: zvdeliver [--home FOLDER] [-f SENDER] [-a USER] [-c CLIENT-ADDRESS] [--] RECIPIENT...\n"
               "  Queues the message on standard input for the local mailboxes and lists of the\n"
               "  recipients (addresses of the address map, or [SF:postoffice/mailbox] and\n"
               "  [LS:postoffice/list]). -a marks the submission as authenticated as USER.\n"
               "  Exit 0 queued, 67 unknown recipient (nothing queued), 75 try again later.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string sender, user, client;
  std::vector<std::string> recipients;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--home" && i + 1 < argc) {
      setenv("ZELVANE_HOME", argv[++i], 1);
    } else if (options && arg == "-f" && i + 1 < argc) {
      sender = argv[++i];
    } else if (options && arg == "-a" && i + 1 < argc) {
      user = argv[++i];
    } else if (options && arg == "-c" && i + 1 < argc) {
      client = argv[++i];
    } else if (options && !arg.empty() && arg[0] == '-') {
      usage();
      return kExitUsage;
    } else {
      recipients.push_back(arg);
    }
  }
  if (recipients.empty()) {
    usage();
    return kExitUsage;
  }
  // One message: a setting read once is taken as read for the rest of the
  // run (what this process writes is seen at once).
  const zv::reg::ReadSpan settingsRead;
  // Started as root (a transfer agent's pipe set up so), the queue files
  // it makes must still be the services' own.
  if (!zv::privileges::startAsInstallationUser("zvdeliver")) return kExitTryAgain;
  // Nothing the files this program makes hold is anybody else's business.
  umask(077);
  if (sender == "<>") sender.clear();
  if (!sender.empty() && zv::router::PlainAddress(sender).empty()) {
    std::fprintf(stderr, "zvdeliver: the sender %s is not an address\n", sender.c_str());
    return kExitUsage;
  }
  if (!zv::router::LoadAddressMap())
    return tryAgain("the address map provider cannot be loaded (" + zv::router::AddressMapLoadFailure() + ")");

  // Every recipient is checked before a byte is read: one that is not
  // local here refuses the whole message, and nothing is queued.
  std::map<std::string, std::vector<std::string>> targets;  // "SF"/"LS" -> entries
  std::vector<std::string> entries;                          // as the content filters see them
  for (const std::string& recipient : recipients) {
    bool failed = false;
    const zv::router::Route route = zv::router::ResolveRecipient(recipient, zv::router::MappedDestination, failed);
    // A map that cannot be read says nothing about the address: never 67.
    if (failed) return tryAgain("the address map cannot be read (" + zv::router::LastLookupFailure() + ")");
    if (route.kind != zv::router::RouteKind::Mailbox && route.kind != zv::router::RouteKind::List) {
      std::fprintf(stderr, "zvdeliver: %s: no such local mailbox or list\n", recipient.c_str());
      return kExitNoUser;
    }
    auto& list = targets[route.kind == zv::router::RouteKind::Mailbox ? "SF" : "LS"];
    bool known = false;
    for (const std::string& t : list) known = known || zv::path::equalNoCase(t, route.target);
    if (!known) list.push_back(route.target);
    const std::string plain = zv::router::PlainAddress(recipient);
    const std::string entry = plain.empty() ? recipient : "[SMTP:" + plain + "]";
    bool listed = false;
    for (const std::string& e : entries) listed = listed || zv::path::equalNoCase(e, entry);
    if (!listed) entries.push_back(entry);
  }

  MessageContext source{};
  zv::queue::SetFieldText(source.Sender, "[SMTP:" + zv::router::PlainAddress(sender) + "]");
  zv::queue::SetFieldText(source.ClientIP, client.size() < sizeof source.ClientIP ? client : std::string());
  zv::queue::SetFieldText(source.Priority, "Normal");
  source.AuthenticationStatus = user.empty() ? 0 : 1;
  source.TimeAcquired = static_cast<int32_t>(GetUnixTime());

  // With content filtering on, the message passes the filters first and is
  // routed as the router routes an item.
  const zv::router::FilterPlan plan = zv::router::ReadFilterPlan();
  if (!plan.empty()) {
    zv::router::LoadRouterSettings();
    zv::router::ConfigureRouterLogs();
    std::string failure;
    const bool taken = zv::router::DeliverThroughFilters(plan, 0, entries, source, failure);
    zv::router::CloseRouterLogs();
    const int code = taken ? kExitOk : tryAgain(failure);
    // The plug-ins stay loaded to the end: every line they write is out
    // already, and their detach (once per message) would only cost time.
    std::fflush(nullptr);
    ::_exit(code);
  }

  const std::string root = zv::queue::ConnectorRootDirectory();
  char name[64] = "";
  NewMessageFileName(name);
  // The message lands in the first queue and is linked into the others.
  std::string firstMessage;
  std::vector<std::string> made;
  auto undo = [&] {
    for (const std::string& path : made) zv::path::removeFile(path);
  };
  for (const auto& [connector, entries] : targets) {
    const std::string outgoing = zv::queue::QueueDirectory(root, connector, "Outgoing");
    const std::string messages = zv::path::join(outgoing, "Messages");
    if (outgoing.empty() || !zv::path::createDirectories(messages)) {
      undo();
      return tryAgain("the queue " + outgoing + " cannot be made");
    }
    const std::string messageFile = zv::path::join(messages, name);
    bool placed;
    if (firstMessage.empty()) {
      uint64_t bytes = 0;
      placed = zv::router::ReceiveMessage(0, messageFile, bytes);
      if (placed) firstMessage = messageFile;
    } else {
      placed = zv::router::PlaceMessageFile(firstMessage, messageFile);
    }
    if (!placed) {
      const uint32_t error = zv::path::lastError();
      undo();
      return tryAgain("the message cannot be written to " + messages + ": " + zv::path::errorText(error));
    }
    made.push_back(messageFile);
  }

  int chunkCount = 0;
  for (const auto& [connector, entries] : targets) {
    const std::string messages = zv::path::join(zv::queue::QueueDirectory(root, connector, "Outgoing"), "Messages");
    const std::vector<std::string> chunks = zv::router::RecipientChunks(entries);
    for (size_t n = 0; n < chunks.size(); ++n) {
      // The first item of each queue has the message's own name; a list
      // longer than one command file holds gets further items.
      const std::string item = n == 0 ? std::string(name) : zv::router::HandOffName("IN", name, connector, n);
      const std::string messageFile = zv::path::join(messages, item);
      if (n > 0) {
        if (!zv::router::PlaceMessageFile(zv::path::join(messages, name), messageFile)) {
          const uint32_t error = zv::path::lastError();
          undo();
          return tryAgain("the message cannot be written to " + messages + ": " + zv::path::errorText(error));
        }
        made.push_back(messageFile);
      }
      // Every name here is new (made now, or derived from one made now).
      if (zv::router::QueueNewOutgoingItem(root, connector, item, source, chunks[n]) != 1) {
        const uint32_t error = zv::path::lastError();
        undo();
        return tryAgain("the command file cannot be written: " + zv::path::errorText(error));
      }
      // Its connector may take the item now: the message is no longer ours to remove.
      std::erase(made, messageFile);
      ++chunkCount;
    }
  }
  return chunkCount > 0 ? kExitOk : kExitTryAgain;
}
