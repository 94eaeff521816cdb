// Notification threads of IMAP sessions and the handler of the requests
// posted to them.
#include "services/imap/session_notifications.h"

#include <strings.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "services/runtime/activity_registry.h"
#include "services/runtime/client_notification.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/server_instance.h"
#include "services/framework/session_io.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

int sendToOwner(void* owner, const char* data, int length) {
  auto* session = static_cast<Session*>(owner);
  if (!session || length <= 0) return 0;
  std::unique_lock<std::mutex> lock;
  if (session->connection.SendLock) lock = std::unique_lock<std::mutex>(*session->connection.SendLock);
  return Session_Send(session->connection.SSLConnection, session->connection.Socket, data, length, 0);
}

// The postoffice connector names the folder it delivered into as "\Inbox";
// other services name it as the client does.
bool folderMatches(const Session& session, const std::string& folder) {
  std::string name = folder;
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name.empty() || strcasecmp(name.c_str(), session.selection.SelectedFolder.c_str()) == 0;
}

// A message of the selected folder added, changed or removed elsewhere: a
// session waiting in IDLE is brought up to date from the folder at once
// (its view rescanned first, so the numbers it is told are the ones its
// next command finds). Any other session learns of it with its next
// command, which never has lines pushed into the middle of its replies.
void folderNotification(Session& session, const NotificationRequest& request) {
  if (session.selection.SelectedFolder.empty() || !folderMatches(session, request.Folder)) return;
  LockedSessionView view(session);
  if (!view.valid()) {
    ConsolePrint("Notification was ingnored because index was not in cache!!\n");
    return;
  }
  if (!view.idling()) return;
  const std::string text = RefreshIdleView(session, view);
  if (!text.empty()) ConsolePrint("Client was notified. Result=%ld, Sent=%s\n", 1L, text.c_str());
}

void processNotification(void* owner, const NotificationRequest& request) {
  auto* session = static_cast<Session*>(owner);
  ConsolePrint("Method: %s\n", request.Action.c_str());
  if (!session) return;
  switch (request.ActionCode) {
    case 0:
    case 1:
    case 2:
    // NEW: the postoffice connector's notice of a delivery, which an IDLE
    // session should hear of at once rather than at its next check.
    case 3:
      folderNotification(*session, request);
      break;
    default:
      break;
  }
}

void writeActivityText(const char* text) { WriteActivityLogText(text); }

int logNotificationsEnabled() { return IMAPOptions().LogNotifications ? 1 : 0; }

}  // namespace

int SendPushedLines(Session& session, const std::string& text) {
  return sendToOwner(&session, text.data(), static_cast<int>(text.size()));
}

void InstallIMAPNotificationHooks() {
  NotificationHooks hooks;
  hooks.SendToOwner = sendToOwner;
  hooks.ProcessNotification = processNotification;
  hooks.WriteActivityLogText = writeActivityText;
  hooks.LogNotificationsEnabled = logNotificationsEnabled;
  SetNotificationHooks(hooks);
}

void NotificationThreadEnd::operator()(NotificationThread* thread) const { CloseNotificationThread(thread); }

void StartSessionNotifications(Session& session) {
  NotificationThread* thread = nullptr;
  if (CreateNotificationThread(&thread, &session) && thread) {
    session.connection.NotificationThread.reset(thread);
    session.connection.NotificationHandle = thread->Handle;
  }
}

void EndSessionNotifications(Session& session) {
  session.connection.NotificationThread.reset();
  session.connection.NotificationHandle = 0;
}

void NotifyMessageRemoved(Session& session, const char* itemFile) {
  const std::string mailboxFolder = SelectedMailboxFolder(session);
  if (mailboxFolder.empty()) return;
  char message[2048];
  FormatNotificationMessage(message, sizeof message, "DEL", "MSG", session.login.Postoffice.c_str(), session.login.Credentials.Mailbox.c_str(),
                            session.selection.SelectedFolder.c_str(), "", itemFile);
  ActivitySession record;
  FillActivitySession(session, record);
  NotifyClients(&record, mailboxFolder.c_str(), session.connection.ComputerName.c_str(), session.connection.ClientAddress.c_str(), session.connection.Socket,
                session.connection.ServiceTag.c_str(), NOTIFY_OTHERS, "", ServerInstance, nullptr, 0, message, -1);
}

void NotifyMessagesRemoved(Session& session, const std::vector<std::string>& itemFiles) {
  if (itemFiles.empty()) return;
  const std::string mailboxFolder = SelectedMailboxFolder(session);
  if (mailboxFolder.empty()) return;
  std::vector<std::string> messages;
  messages.reserve(itemFiles.size());
  for (const std::string& itemFile : itemFiles) {
    char message[2048];
    FormatNotificationMessage(message, sizeof message, "DEL", "MSG", session.login.Postoffice.c_str(), session.login.Credentials.Mailbox.c_str(),
                              session.selection.SelectedFolder.c_str(), "", itemFile.c_str());
    messages.emplace_back(message);
  }
  ActivitySession record;
  FillActivitySession(session, record);
  NotifyClientsOfEach(&record, mailboxFolder.c_str(), session.connection.ComputerName.c_str(), session.connection.ClientAddress.c_str(), session.connection.Socket,
                      session.connection.ServiceTag.c_str(), NOTIFY_OTHERS, "", ServerInstance, messages);
}

void NotifyFolderChanged(Session& session, const std::string& mailboxFolder, const char* action,
                         const std::string& folderName) {
  if (mailboxFolder.empty()) return;
  char message[2048];
  FormatNotificationMessage(message, sizeof message, action, "FLD", session.login.Postoffice.c_str(), session.login.Credentials.Mailbox.c_str(),
                            folderName.c_str(), "", "");
  ActivitySession record;
  FillActivitySession(session, record);
  NotifyClients(&record, mailboxFolder.c_str(), session.connection.ComputerName.c_str(), session.connection.ClientAddress.c_str(), session.connection.Socket,
                session.connection.ServiceTag.c_str(), NOTIFY_OTHERS, "", ServerInstance, nullptr, 0, message, -1);
}

}  // namespace zv::imap
