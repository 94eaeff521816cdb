// IDLE: the session waits for DONE while its selected folder is checked at
// intervals; what changed since the client's view is pushed (EXPUNGE,
// EXISTS, FETCH of new flags), nothing when nothing did. The wait for input
// grows from 0 to 100 ms by 1 ms per pass. Between the checks, the flag
// files of the folder and the mailbox's delivered counters are looked at
// every 100 ms (a kept listing: no reading while nothing came or went), and
// a change there is checked at once.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ascii.h"
#include "common/buffers.h"
#include "common/clock.h"
#include "services/framework/session_io.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/connection_counters.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_notifications.h"
#include "services/imap/session_view.h"
#include "services/imap/fetch_session.h"
#include "store/api/message_file_listing.h"

using namespace zv::tls;

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr size_t kIdleInputLimit = 1023;

constexpr uint32_t kProbeEveryMs = 100;

void sendNow(Session& session, const std::string& text) {
  SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 1);
}

// What a delivery or another session leaves beside the messages: the
// folder's index and flag files ("_*"), the mailbox's "_<n>.NEW" counters.
class ChangeProbe {
 public:
  // takesCounters: the folder's check takes the mailbox's counters (an
  // inbox), so a counter still there after it is a delivery it did not see.
  ChangeProbe(Session& session, bool takesCounters) : takesCounters_(takesCounters) {
    if (zv::store::MailFolder* folder = KeptMailFolder(session)) folder_ = folder->directory();
    mailbox_ = SelectedMailboxFolder(session);
    changed();
  }
  // True when either listing is another than at the last call, or a
  // counter waits to be taken.
  bool changed() {
    bool moved = false;
    auto look = [&moved](const std::string& directory, const char* pattern, Listed& last) {
      if (directory.empty()) return;
      Listed now = zv::store::ListMessageFiles(directory, pattern).Files;
      if (now != last) moved = true;
      last = std::move(now);
    };
    look(folder_, "_*", folderFiles_);
    look(mailbox_, "_*.NEW", counters_);
    return moved || (takesCounters_ && counters_ && !counters_->empty());
  }

 private:
  using Listed = std::shared_ptr<const std::vector<zv::store::MessageFile>>;
  bool takesCounters_;
  std::string folder_, mailbox_;
  Listed folderFiles_, counters_;
};

}  // namespace

std::string RefreshIdleView(Session& session, LockedSessionView& view) {
  if (session.selection.SelectedFolder.empty() || !view.valid()) return {};
  const std::string name = session.selection.SelectedFolder;
  OpenedFolder folder;
  if (OpenSessionFolder(session, name, zv::ascii::findNoCase(name, "Inbox") != std::string_view::npos, folder) !=
      FolderOpenResult::Opened)
    return {};
  session.selection.FolderIndex.Count = folder.status.Messages;
  const auto shown = view.takeRecent(*folder.folder, folder.snapshot, session.selection.SelectedReadOnly != 0);
  LockedSessionView::Update how;
  how.recentLine = true;
  const std::string text = view.update(ReadFolderView(shown), how);
  if (!text.empty()) {
    char line[1400];
    std::snprintf(line, sizeof line,
                  "IDLEThreadProc:: detected a change in the folder statistics cache folder %s. %ld Items reported "
                  "in folder.\n",
                  name.c_str(), static_cast<long>(folder.status.Messages));
    WriteDebugLogLevel(8, line);
  }
  if (!text.empty()) SendPushedLines(session, text);
  return text;
}

int IdleCommand(Session& session, Command& command, char* lineBuffer) {
  lineBuffer[0] = '\0';
  command.CurrentMessageFile[0] = '\0';
  const CountedConnection idling(ConnectionCounter::Idle);
  FlushResponse(session);
  sendNow(session, "+ IDLE accepted, awaiting DONE command.\r\n");
  LockedSessionView(session).setIdling(true);
  // However IDLE ends, pushes stop with it.
  struct EndIdle {
    Session& session;
    ~EndIdle() { LockedSessionView(session).setIdling(false); }
  } endIdle{session};
  const int64_t started = GetUnixTime();
  const uint32_t checkEvery = IMAPOptions().IdleCheckInterval;
  ChangeProbe probe(session, zv::ascii::findNoCase(session.selection.SelectedFolder, "Inbox") != std::string_view::npos);
  int wait = 0;
  uint32_t waited = 0, sinceProbe = 0;
  std::string input;
  for (;;) {
    const int ready =
        session.connection.PendingLength > 0 ? 1 : Session_WaitInput(session.connection.SSLConnection, session.connection.Socket, wait);
    if (ready != 0) {
      char chunk[kIdleInputLimit + 1];
      const int n = ready > 0 ? ReceiveData(session, chunk, static_cast<int>(kIdleInputLimit), 0) : SOCKET_ERROR;
      if (n <= 0) {
        CheckReceiveError(session, n);
        session.connection.SessionActive = 0;
        return 0;
      }
      input.append(chunk, static_cast<size_t>(n));
      const size_t end = input.find('\n');
      if (end == std::string::npos && input.size() < kIdleInputLimit) continue;
      SafeStrCopy(command.CommandArguments, input.substr(0, 512).c_str(), sizeof command.CommandArguments);
      const std::string line = input.substr(0, end == std::string::npos ? input.size() : end + 1);
      // Pushes end before the tagged reply: a line pushed after it would
      // come when no command is in progress, and an EXPUNGE then renumbers
      // the messages of the client's next command.
      LockedSessionView(session).setIdling(false);
      if (zv::ascii::findNoCase(line, "DONE") != std::string_view::npos) {
        // What followed DONE is the next command.
        if (end != std::string::npos && end + 1 < input.size())
          PendingInput(session).putBack(input.data() + end + 1, static_cast<int>(input.size() - end - 1));
        SendTaggedReply(session, "%s OK %s terminated by remote client\r\n", command.Tag, command.CommandName);
      } else {
        std::printf("Another command received: %s\n", command.CommandArguments);
        SendTaggedReply(session, "%s OK %s terminated by server because of invalid command\r\n", command.Tag,
                        command.CommandName);
      }
      FlushResponse(session);
      return 1;
    }
    waited += static_cast<uint32_t>(wait);
    sinceProbe += static_cast<uint32_t>(wait);
    bool look = waited >= checkEvery;
    if (sinceProbe >= kProbeEveryMs) {
      sinceProbe = 0;
      if (probe.changed()) look = true;
    }
    if (look) {
      waited = 0;
      {
        LockedSessionView view(session);
        RefreshIdleView(session, view);
      }
      probe.changed();  // what the check itself took or wrote
    }
    if (wait < static_cast<int>(kProbeEveryMs)) ++wait;
    const int64_t idle = GetUnixTime() - started;
    if (idle > static_cast<int64_t>(IMAPOptions().IdleTimeout)) {
      sendNow(session, "* BYE Session terminated by server because idle timeout was exceeded\r\n");
      if (IMAPOptions().DebugLogLevel > 4)
        WriteDebugLogFormat(
            "IMAP session on socket %ld was terminated when IDLE for user %s on postoffice %s after %ld seconds.\r\n",
            static_cast<long>(session.connection.Socket), session.login.Credentials.Mailbox.c_str(), session.login.Postoffice.c_str(),
            static_cast<long>(idle));
      session.connection.SessionActive = 0;
      return 1;
    }
  }
}

}  // namespace zv::imap
