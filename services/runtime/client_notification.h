// Client notification: every session owns a notification thread that writes
// to the session's client on behalf of other threads. NotifyClients walks a
// mailbox's activity registry (activity_registry.h) and delivers text to each
// registered session: directly to sessions of this service on this computer,
// through the cluster notification library (NotifyRemote of ZVAINFY) to the
// others. Requests from other services arrive through the service command
// listener and ProcessServiceRequest, which hands "[ZV_NOTIFY]" requests to
// the addressed session's thread and "[ZV_STATUS]" requests to the connection
// table's dump.
//
// The framework knows no particular service: a service installs hooks for
// sending to a session's client (under the session's send lock), for the
// requests its sessions act on, and for its activity log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/runtime/activity_registry.h"

namespace zv::runtime {

struct NotificationThread {
  char Tag[32] = {};  // the live marker
  std::mutex Lock;
  std::condition_variable Changed;
  // The five manual-reset events; each has a number for the debug log.
  bool TerminateEvent = false, NotifyEvent = false, StatusEvent = false, SpareEvent = false;
  bool CallbackEvent = false;
  long TerminateEventId = 0, NotifyEventId = 0;
  bool Ended = false;
  char* Message = nullptr;
  int32_t MessageLength = -1;
  void* Owner = nullptr;
  int64_t Handle = 0;  // the NotificationHandle
  std::mutex PostLock;  // one message at a time
  std::thread Worker;  // started by the first post, under Lock
};

// "[ZV_NOTIFY]\t<handle>\t<instance>\t<action>\t<object>\t<postoffice>\t
// <mailbox>\t<folder>\t<extra>\t<item id and further CRLF lines>".
struct NotificationRequest {
  std::string Prefix;
  int64_t Handle = 0;
  std::string Instance;
  std::string Action;
  int ActionCode = 200;  // ADD 0, MOD 1, DEL 2, NEW 3, BDEL 102, else 200
  std::string Object;
  std::string Postoffice;
  std::string Mailbox;
  std::string Folder;
  std::string Extra;
  std::vector<std::string> Lines;  // the tenth field split at each CRLF
};

struct NotificationHooks {
  // Sends to the owner's client; bytes sent or -1.
  int (*SendToOwner)(void* owner, const char* data, int length) = nullptr;
  // The service's handler of a request posted to one of its sessions.
  void (*ProcessNotification)(void* owner, const NotificationRequest& request) = nullptr;
  void (*WriteActivityLogText)(const char* text) = nullptr;
  // The service's "Log Notifications" setting.
  int (*LogNotificationsEnabled)() = nullptr;
};
void SetNotificationHooks(const NotificationHooks& hooks);

using NotifyRemoteFunction = int (*)(const char* computerName, const char* serviceFamily, const char* request);

int CreateNotificationThread(NotificationThread** thread, void* owner);
// Ends the thread (when it still runs), forgets it and frees it. 1.
int CloseNotificationThread(NotificationThread* thread);
int WaitForCallback(NotificationThread* thread);
// length -1: the text length plus its NUL. 1 delivered, 0 invalid or failed.
int PostToNotificationThread(int64_t handle, const char* data, int length);

// Match modes of NotifyClients.
constexpr int NOTIFY_ALL = 0;
constexpr int NOTIFY_ONE = 1;
constexpr int NOTIFY_OTHERS = 2;

// 1 done, 0 refused or not locked, 2 the mailbox has no registry.
int NotifyClients(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                  const char* clientAddress, int32_t socket, const char* serviceTag, int matchMode,
                  const char* folderFilter, const char* serverInstance, const char* localData, int localLength,
                  const char* message, int messageLength);

// NotifyClients for several remote messages at once (no local data): the
// registry is read and locked once, each matching remote session gets every
// message in order. An empty list does nothing.
int NotifyClientsOfEach(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                        const char* clientAddress, int32_t socket, const char* serviceTag, int matchMode,
                        const char* folderFilter, const char* serverInstance, const std::vector<std::string>& messages);

char* FormatNotificationMessage(char* buffer, int bufferSize, const char* action, const char* object,
                                const char* postoffice, const char* mailbox, const char* folder, const char* extra,
                                const char* itemId);
bool ParseNotificationRequest(const char* text, NotificationRequest& out);
int LogClientNotification(const char* clientAddress, int32_t socket, const char* data);

// Loads <Application Directory>\ZVAINFY.DLL and binds NotifyRemote. 1 or 0.
int LoadClusterNotificationProvider();
// Binds NotifyRemote directly (null unbinds); for tests and callers that
// carry their own transport.
void SetNotifyRemoteFunction(NotifyRemoteFunction function);

// Operation 0 of the service command interface.
void ProcessServiceRequest(const char* request);

}  // namespace zv::runtime
