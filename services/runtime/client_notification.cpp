// Notification threads, NotifyClients and the service requests.
#include "services/runtime/client_notification.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "common/registry_access.h"
#include "common/search.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "services/runtime/connection_table.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/server_instance.h"

namespace zv::runtime {

namespace {

// Delivers text to the clients of registered sessions and takes in the requests that other
// services send. A walk of the mailbox registry, made under its block, picks the matching lines,
// writes to the caller's own client directly, posts to the notification threads of its service
// family and passes the rest to the bound remote function. Incoming requests are put together from
// their parts if need be, then posted to the thread whose handle they name. A post waits until
// that thread has run the hook or ended, and a failed delivery makes the walk drop the session's
// registry line. The map of live threads owns them, so a thread must be created before it is
// posted to and closed through the same map.
constexpr char kLiveTag[] = "ZV-NOTIFY-THREAD!";  // 17 characters
static_assert(sizeof kLiveTag == 18);
constexpr char kNotifyPrefix[] = "[ZV_NOTIFY]\t";
constexpr char kStatusPrefix[] = "[ZV_STATUS]\t";
// Partial multi-part requests are bounded, so a caller cannot make the
// process hold memory without end.
constexpr size_t kMultiPartLimit = 1 << 20;
// With 1 << 20 = 1048576 bytes allowed per key, 64 keys keep at most 64 MiB between calls. A part
// with a 65th key is dropped until one of the others completes or outgrows its limit.
constexpr size_t kMultiPartKeys = 64;

std::mutex g_hooksLock;
NotificationHooks g_hooks;

// Returns a copy, so the callbacks run without g_hooksLock and a hook may itself call
// SetNotificationHooks without blocking.
NotificationHooks hooks() {
  std::lock_guard<std::mutex> guard(g_hooksLock);
  return g_hooks;
}

std::atomic<NotifyRemoteFunction> g_notifyRemote{nullptr};
std::atomic<long> g_eventIds{1};
// Counting from 1 keeps 0 out of the map; 0 is what strtoll yields for a missing or non-numeric
// handle field, so such a request finds no thread.
std::atomic<int64_t> g_handles{1};

// The notification threads of the live sessions. Never destroyed: a
// session that outlived the stop's wait still has its thread when the
// process ends, and destroying a running thread's object aborts the process.
struct LiveThreads {
  std::mutex lock;
  std::map<int64_t, std::shared_ptr<NotificationThread>> threads;
};
LiveThreads& live() {
  static auto* table = new LiveThreads;
  return *table;
}

std::mutex g_multiPartLock;
std::map<std::string, std::string> g_multiParts;

std::string text(const char* value) { return value ? value : ""; }

// The returned shared_ptr keeps the object alive for a poster even when CloseNotificationThread
// erases the entry a moment later.
std::shared_ptr<NotificationThread> findLive(int64_t handle) {
  std::lock_guard<std::mutex> guard(live().lock);
  auto found = live().threads.find(handle);
  return found == live().threads.end() ? nullptr : found->second;
}

// Raw text goes out as it is; a trailing NUL of a text posted with -1 is
// not the client's business.
void sendRaw(void* owner, const char* data, int length) {
  // "abc" with -1 becomes length 4 here and 3 after the next line. An empty text becomes 1 and
  // then 0, so nothing is sent.
  if (length < 0) length = static_cast<int>(std::strlen(data)) + 1;
  if (length > 0 && data[length - 1] == '\0') --length;
  const NotificationHooks h = hooks();
  if (h.SendToOwner && length > 0) h.SendToOwner(owner, data, length);
}

void handleMessage(NotificationThread* t, const char* message, int length) {
  if (!message) {
    ConsolePrint("problem... this should not be null\n");
    return;
  }
  // The prefix is 12 characters, its TAB included, and matches in any case. Anything else is plain
  // text for the client.
  if (strncasecmp(message, kNotifyPrefix, sizeof kNotifyPrefix - 1) != 0) {
    sendRaw(t->Owner, message, length);
    return;
  }
  NotificationRequest request;
  // The parser reads up to a NUL, which PostToNotificationThread puts behind its copy whatever
  // length it was given.
  ParseNotificationRequest(message, request);
  const NotificationHooks h = hooks();
  if (h.ProcessNotification) h.ProcessNotification(t->Owner, request);
}

void notificationThreadMain(NotificationThread* t) {
  // Started by the first post, which holds the lock until it waits for
  // the answer: the post's events are set when this thread first looks.
  std::unique_lock<std::mutex> lk(t->Lock);
  for (;;) {
    t->Changed.wait(lk, [t] { return t->TerminateEvent || t->NotifyEvent || t->StatusEvent; });
    // Termination is looked at first, so a close wins over a message that has not been started
    // yet.
    if (t->TerminateEvent) break;
    if (t->NotifyEvent) {
      const char* message = t->Message;
      const int length = t->MessageLength;
      // The hook may take long, so it runs without Lock. The message stays valid meanwhile because
      // the poster frees it only after CallbackEvent is set below.
      lk.unlock();
      handleMessage(t, message, length);
      lk.lock();
      t->NotifyEvent = false;
      t->CallbackEvent = true;
      t->Changed.notify_all();
      // StatusEvent is still set after a post: this round handles the message, the next one clears
      // StatusEvent, and the one after that waits.
      continue;
    }
    t->StatusEvent = false;
  }
  // Ended turns away later posts, and CallbackEvent releases a poster that is still waiting for an
  // answer this thread will no longer give.
  t->Ended = true;
  t->CallbackEvent = true;
  t->Changed.notify_all();
}

bool beginsWithNoCase(const char* s, const char* prefix) { return strncasecmp(s, prefix, std::strlen(prefix)) == 0; }

// The n-th TAB field (from 1), "" when missing.
std::string tabField(const std::string& s, int n) {
  // For "a\tb\tc" and n = 2 the loop moves start to 2, the next TAB is at 3, and the result is
  // "b".
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t tab = s.find('\t', start);
    if (tab == std::string::npos) return {};
    start = tab + 1;
  }
  const size_t end = s.find('\t', start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void handleSingleRequest(const std::string& request) {
  if (!beginsWithNoCase(request.c_str(), kNotifyPrefix)) {
    ConsolePrint("Invalid Method\n");
    return;
  }
  const int64_t handle = std::strtoll(tabField(request, 2).c_str(), nullptr, 10);
  // Handles start from 1 in each process, so a handle alone could name a different session of
  // another run. The instance field ties the request to this one.
  if (zv::path::equalNoCase(tabField(request, 3), ServerInstance))
    PostToNotificationThread(handle, request.c_str(), -1);
}

}  // namespace

void SetNotificationHooks(const NotificationHooks& h) {
  std::lock_guard<std::mutex> guard(g_hooksLock);
  g_hooks = h;
}

void SetNotifyRemoteFunction(NotifyRemoteFunction function) { g_notifyRemote.store(function); }

int CreateNotificationThread(NotificationThread** out, void* owner) {
  auto t = std::make_shared<NotificationThread>();
  t->Owner = owner;
  // Takes a block of five numbers per session, of which the first two are used: the first session
  // gets 1 and 2, the second 6 and 7.
  t->TerminateEventId = g_eventIds.fetch_add(5);
  t->NotifyEventId = t->TerminateEventId + 1;
  t->Message = nullptr;
  t->MessageLength = -1;
  std::memcpy(t->Tag, kLiveTag, sizeof kLiveTag);
  t->Handle = g_handles.fetch_add(1);
  {
    // Tag, Owner and Handle are filled in before the entry goes into the map, because a poster can
    // find it from here on.
    std::lock_guard<std::mutex> guard(live().lock);
    live().threads[t->Handle] = t;
  }
  {
    std::lock_guard<std::mutex> guard(t->Lock);
    t->TerminateEvent = t->NotifyEvent = t->StatusEvent = false;
    t->CallbackEvent = false;
  }
  // Its thread starts with the first post: most sessions are never
  // notified of anything.
  FrameworkDebugLog("Notification thread created. TermEvent=%ld, EventNotify=%ld\n", t->TerminateEventId,
                    t->NotifyEventId);
  // The map keeps ownership. The caller's plain pointer may be used until it is passed to
  // CloseNotificationThread.
  if (out) *out = t.get();
  return 1;
}

int WaitForCallback(NotificationThread* t) {
  if (!t) return 0;
  std::unique_lock<std::mutex> lk(t->Lock);
  // CallbackEvent stays set until the next post or a close clears it, so a call after an answered
  // post returns at once, while one made before the first post blocks until an answer comes.
  t->Changed.wait(lk, [t] { return t->CallbackEvent; });
  t->NotifyEvent = false;
  return 1;
}

int CloseNotificationThread(NotificationThread* thread) {
  if (!thread) return 1;
  std::shared_ptr<NotificationThread> t;
  {
    std::lock_guard<std::mutex> guard(live().lock);
    // The handle is read through the caller's pointer, which must therefore still be valid.
    // Erasing under the map's lock lets just one of two closing calls go on; the other finds no
    // entry and returns 1.
    auto found = live().threads.find(thread->Handle);
    if (found != live().threads.end() && found->second.get() == thread) {
      t = found->second;
      live().threads.erase(found);
    }
  }
  if (!t) return 1;
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(t->Lock);
    t->CallbackEvent = false;
    t->TerminateEvent = true;
    worker = std::move(t->Worker);  // no post starts it from now on
    t->Changed.notify_all();
  }
  FrameworkDebugLog("+++>Fired Event:Terminate. TermEvent=%ld\n", t->TerminateEventId);
  // Joined after Lock is released, since the worker needs Lock to leave its loop. A hook must not
  // close its own session, because a thread cannot join itself. A session that never got a post
  // has no worker to join.
  if (worker.joinable()) worker.join();
  std::memset(t->Tag, 0, sizeof t->Tag);
  FrameworkDebugLog("Notification thread terminated.\n");
  return 1;  // freed when the last poster lets go of it
}

// Returns only after the worker has answered. A hook must not post to its own session: PostLock is
// held until that hook returns, so the second post would wait for ever.
int PostToNotificationThread(int64_t handle, const char* data, int length) {
  ConsolePrint("Notify\n");
  std::shared_ptr<NotificationThread> t = findLive(handle);
  if (!t || std::memcmp(t->Tag, kLiveTag, sizeof kLiveTag) != 0) {
    ConsolePrint("Purging entry\n");
    return 0;
  }
  std::lock_guard<std::mutex> onePost(t->PostLock);
  if (!data) data = "";
  if (length < 0) length = static_cast<int>(std::strlen(data)) + 1;
  // One byte more than the length leaves room for a closing NUL even when data with an explicit
  // length has none. "abc" with -1 gives length 4 and 5 bytes.
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!copy) return 0;
  std::memcpy(copy, data, static_cast<size_t>(length));
  copy[length] = '\0';
  {
    std::unique_lock<std::mutex> lk(t->Lock);
    bool ended = t->Ended || t->TerminateEvent;
    // Worker is also not joinable after a close has moved it out, so the check of TerminateEvent
    // has to come first.
    if (!ended && !t->Worker.joinable()) {
      // The first post starts the thread; it waits for the lock held here.
      try {
        // The plain pointer is enough: CloseNotificationThread holds a shared_ptr until it has
        // joined the worker.
        t->Worker = std::thread(notificationThreadMain, t.get());
      } catch (const std::system_error&) {
        // A thread that cannot be started counts as an ended one, so the caller gets 0 and the
        // registry walk drops the line.
        ended = true;
      }
    }
    if (ended) {
      lk.unlock();
      std::free(copy);
      ConsolePrint("Purging entry. Could not SetEvent::Status\n");
      return 0;
    }
    t->StatusEvent = true;
    t->Message = copy;
    t->MessageLength = length;
    // Must be cleared before the wait below. An answer left from the previous post would end that
    // wait at once, and the copy would be freed while the worker still reads it.
    t->CallbackEvent = false;
    t->NotifyEvent = true;
    t->Changed.notify_all();
    // Waiting gives up Lock, which is what lets the worker, new or old, see the events set above.
    t->Changed.wait(lk, [&] { return t->CallbackEvent; });
    t->NotifyEvent = false;
    t->Message = nullptr;
  }
  std::free(copy);
  FrameworkDebugLog("--> SetEvent:Notify: Target: %ld, Result=%ld\n", t->NotifyEventId, 0L);
  return 1;
}

char* FormatNotificationMessage(char* buffer, int bufferSize, const char* action, const char* object,
                                const char* postoffice, const char* mailbox, const char* folder, const char* extra,
                                const char* itemId) {
  if (!buffer || bufferSize <= 0) return buffer;
  // These seven values become fields 4 to 10 of a request once prefix, handle and instance are put
  // in front. Null values turn into empty fields, so the positions hold, and text beyond
  // bufferSize - 1 characters is cut.
  std::snprintf(buffer, static_cast<size_t>(bufferSize), "%s\t%s\t%s\t%s\t%s\t%s\t%s", text(action).c_str(),
                text(object).c_str(), text(postoffice).c_str(), text(mailbox).c_str(), text(folder).c_str(),
                text(extra).c_str(), text(itemId).c_str());
  return buffer;
}

bool ParseNotificationRequest(const char* request, NotificationRequest& out) {
  out = NotificationRequest{};
  const std::string s = text(request);
  out.Prefix = tabField(s, 1);
  out.Handle = std::strtoll(tabField(s, 2).c_str(), nullptr, 10);
  out.Instance = tabField(s, 3);
  out.Action = tabField(s, 4);
  static const struct {
    const char* name;
    int code;
  } kActions[] = {{"ADD", 0}, {"MOD", 1}, {"DEL", 2}, {"NEW", 3}, {"BDEL", 102}};
  // A name outside the table leaves ActionCode at the 200 restored by the reset above.
  for (const auto& a : kActions)
    if (zv::path::equalNoCase(out.Action, a.name)) out.ActionCode = a.code;
  out.Object = tabField(s, 5);
  out.Postoffice = tabField(s, 6);
  out.Mailbox = tabField(s, 7);
  out.Folder = tabField(s, 8);
  out.Extra = tabField(s, 9);
  // The tenth field runs to the end: the item id and the lines after it.
  size_t start = 0;
  // Steps over nine TABs. With fewer, start ends as npos and Lines stays empty.
  for (int i = 0; i < 9 && start != std::string::npos; ++i) {
    start = s.find('\t', start);
    if (start != std::string::npos) ++start;
  }
  if (start != std::string::npos) {
    const std::string tenth = s.substr(start);
    size_t from = 0;
    // "5\r\n6\r\n\r\n" is split into "5", "6", "" and "", and the loop below then removes the two
    // empty ones at the end. Empty lines in the middle are kept.
    for (;;) {
      const size_t crlf = tenth.find("\r\n", from);
      out.Lines.push_back(tenth.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from));
      if (crlf == std::string::npos) break;
      from = crlf + 2;
    }
    while (!out.Lines.empty() && out.Lines.back().empty()) out.Lines.pop_back();
  }
  // This comparison heeds case, unlike the check in handleMessage. The fields of out are filled in
  // whatever the result.
  return out.Prefix == "[ZV_NOTIFY]";
}

int LogClientNotification(const char* clientAddress, int32_t socket, const char* data) {
  const NotificationHooks h = hooks();
  if (!h.LogNotificationsEnabled || !h.LogNotificationsEnabled()) return 0;
  char line[1100];
  // At most 993 characters of data leave 107 bytes for the address, the socket and the closing
  // NUL. A longer address cuts the data shorter but cannot overrun the line.
  std::snprintf(line, sizeof line, "->%s:%ld %.993s", text(clientAddress).c_str(), static_cast<long>(socket),
                text(data).c_str());
  if (h.WriteActivityLogText) h.WriteActivityLogText(line);
  return 1;
}

int LoadClusterNotificationProvider() {
  char folder[1024] = "";
  GetApplicationDirectory(folder);
  char path[1100];
  std::snprintf(path, sizeof path, "%s\\%s", folder, "ZVAINFY.DLL");
  void* library = folder[0] ? zv::loader::load(path) : nullptr;
  if (!library) {
    ConsolePrint("Cluster Notification Provider not loaded\n");
    return 0;
  }
  auto function = reinterpret_cast<NotifyRemoteFunction>(zv::loader::symbol(library, "NotifyRemote"));
  if (!function) {
    ConsolePrint("Unable to load address of NotifyRemote function. Entry Point not found.");
    zv::loader::unload(library);
    return 0;
  }
  // The library stays loaded from here on, because the stored pointer leads into its code.
  g_notifyRemote.store(function);
  return 1;
}

namespace {

// The registry walk of NotifyClients: local sessions get localData, remote
// ones every text of messages.
int notifyRegistered(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                     const char* clientAddress, int32_t socket, const char* serviceTag, int matchMode,
                     const char* folderFilter, const char* serverInstance, const char* localData, int localLength,
                     const std::vector<std::string>& messages) {
  const ActivityFiles files = ActivityFilePaths(mailboxFolder);
  const std::string& registry = files.Registry;
  // Checked before the block is taken, so a mailbox without a registry costs no waiting.
  if (!zv::path::exists(registry)) return 2;
  const std::string& rewrite = files.Rewrite;
  const std::string& blockPath = files.Block;
  int blockFd = -1;
  if (WaitForAccessToFile(blockPath.c_str(), &blockFd, 1) != 1) return 0;

  const std::string computer = text(computerName);
  const std::string tag = text(serviceTag);
  const std::string family = ServiceFamily(tag);
  const std::string address = text(clientAddress);
  const std::string filter = text(folderFilter);
  // Read once, so the whole walk uses one function even if another thread binds a different one
  // meanwhile.
  const NotifyRemoteFunction notifyRemote = g_notifyRemote.load();

  std::vector<std::string> kept;
  bool anyDead = false;
  // An unreadable registry counts as having no lines. Nothing is then marked dead, so the file is
  // left as it is.
  for (std::string& line : ReadActivityLines(registry).value_or(std::vector<std::string>{})) {
    const ActivityEntry e = ParseActivityLine(line);
    // A stale line is not kept but does not set anyDead either, so it leaves the file only when a
    // dead session causes a rewrite.
    if (IsStaleActivityLine(e, computer, tag, text(serverInstance))) continue;
    bool matches = (computer.empty() || zv::path::equalNoCase(e.Server, computer)) &&
                   (e.Folder.empty() || filter.empty() || zv::path::equalNoCase(e.Folder, filter));
    // An empty address and a socket of 0 or less fit any line. With both, NOTIFY_ONE selects the
    // same lines as NOTIFY_ALL, and NOTIFY_OTHERS selects none.
    const bool givenSession = (address.empty() || zv::path::equalNoCase(e.ClientAddress, address)) &&
                              (socket <= 0 || e.Socket == socket);
    if (matchMode == NOTIFY_ONE) matches = matches && givenSession;
    if (matchMode == NOTIFY_OTHERS) matches = matches && !givenSession;

    bool dead = false;
    if (matches) {
      const std::string lineFamily = ServiceFamily(e.Agent);
      // The computer was already compared for matches, so the family decides here: SMTP-IN and
      // SMTP-OU share the family SMTP and are local to each other.
      const bool local = (computer.empty() || zv::path::equalNoCase(e.Server, computer)) &&
                         zv::path::equalNoCase(lineFamily, family);
      if (!local) {
        for (const std::string& message : messages) {
          // Without a bound function the remote session is skipped, not dropped: its line stays in
          // the registry.
          if (!notifyRemote) break;
          const std::string request = "[ZV_NOTIFY]\t" + std::to_string(e.NotificationHandle) + "\t" +
                                      e.ServerInstance + "\t" + message;
          // The first failure gives the session up. Its remaining messages are not tried and its
          // line is removed.
          if (notifyRemote(e.Server.c_str(), lineFamily.c_str(), request.c_str()) != 0) {
            FrameworkDebugLog("Warning: NotifyRemote function failed. Unable to notify protocol server %s\n",
                              lineFamily.c_str());
            dead = true;
            break;
          }
        }
      } else if (localData && localLength > 0) {
        // The caller's own client is written to on the calling thread, with no wait for a
        // notification thread. Address, socket and agent must all fit.
        const bool own = session && e.Socket == socket && zv::path::equalNoCase(e.ClientAddress, address) &&
                         zv::path::equalNoCase(e.Agent, tag);
        if (own) {
          sendRaw(session->Owner, localData, localLength);
        } else {
          const int posted = PostToNotificationThread(e.NotificationHandle, localData, localLength);
          if (posted == 0 || posted == -1) dead = true;
        }
        LogClientNotification(e.ClientAddress.c_str(), e.Socket, localData);
      }
    }
    if (dead) {
      anyDead = true;
      FrameworkDebugLog("Warning: Removing orphaned connecton from activity connection file. Server=%s, Port= %ld\\n",
                        e.Server.c_str(), static_cast<long>(e.Socket));
      continue;
    }
    kept.push_back(std::move(line));
  }

  if (anyDead) {
    // With no line left, registry and rewrite are both deleted, and later calls return 2 until a
    // session registers again.
    if (!kept.empty()) {
      std::string joined;
      // Newlines go between lines only: A and B give "A\nB".
      for (size_t i = 0; i < kept.size(); ++i) joined += (i ? "\n" : "") + kept[i];
      if (zv::path::writeFileAtomic(rewrite, joined)) {
        // writeFileAtomic replaced the rewrite; moving it is the registry's replacement.
        ReplaceActivityFile(rewrite.c_str(), registry.c_str());
      }
    } else {
      ::unlink(registry.c_str());
      ::unlink(rewrite.c_str());
    }
  }
  // Released after the replacement, so that the next holder reads the new registry. A result of 2,
  // block already gone, is accepted.
  if (ReleaseAccessToFile(blockPath.c_str(), blockFd) == 0) ConsolePrint("Unable to remove blocking file");
  return 1;
}

// A null session passes; only a session given with an empty Postoffice is refused.
bool refusedWithoutPostoffice(const ActivitySession* session, int32_t socket) {
  if (!session || !text(session->Postoffice).empty()) return false;
  ConsolePrint("[%ld] NotifyClients was called with no AccountName specified\n", static_cast<long>(socket));
  return true;
}

}  // namespace

int NotifyClients(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                  const char* clientAddress, int32_t socket, const char* serviceTag, int matchMode,
                  const char* folderFilter, const char* serverInstance, const char* localData, int localLength,
                  const char* message, int messageLength) {
  if (refusedWithoutPostoffice(session, socket)) return 0;
  if (localLength == 0 && messageLength == 0) return 1;
  if (localData && localLength < 0) localLength = static_cast<int>(std::strlen(localData));
  if (message && messageLength < 0) messageLength = static_cast<int>(std::strlen(message)) + 1;
  std::vector<std::string> messages;
  // The whole text up to its NUL is sent, and messageLength only has to be above 0: "ab" with
  // length 1 still goes out as "ab". The text must therefore end in a NUL.
  if (message && messageLength > 0) messages.emplace_back(message, std::strlen(message));
  return notifyRegistered(session, mailboxFolder, computerName, clientAddress, socket, serviceTag, matchMode,
                          folderFilter, serverInstance, localData, localLength, messages);
}

int NotifyClientsOfEach(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                        const char* clientAddress, int32_t socket, const char* serviceTag, int matchMode,
                        const char* folderFilter, const char* serverInstance, const std::vector<std::string>& messages) {
  if (refusedWithoutPostoffice(session, socket)) return 0;
  if (messages.empty()) return 1;
  return notifyRegistered(session, mailboxFolder, computerName, clientAddress, socket, serviceTag, matchMode,
                          folderFilter, serverInstance, nullptr, 0, messages);
}

void ProcessServiceRequest(const char* request) {
  const std::string r = text(request);
  if (beginsWithNoCase(r.c_str(), kStatusPrefix)) {
    const std::string agent = tabField(r, 2);
    // The agent name selects the table: SMTP-OU contains "-OU" and gets the outbound one, SMTP-IN
    // the inbound one.
    ConnectionTable& table = StrStrNoCase(agent.c_str(), "-OU") ? OutboundConnectionTable() : InboundConnectionTable();
    ConnectionTable_Dump(&table, agent.c_str());
    return;
  }
  const size_t open = r.find("{!");
  if (open != std::string::npos) {
    const size_t close = r.find('}', open);
    if (close == std::string::npos) {
      ConsolePrint("Received crappy multi-part notificaton\n");
      return;
    }
    // The key includes its braces: a part that begins with "{!7}" is collected under "{!7}". Text
    // in front of the "{!" is dropped.
    const std::string key = r.substr(open, close - open + 1);
    std::string whole;
    {
      std::lock_guard<std::mutex> guard(g_multiPartLock);
      auto found = g_multiParts.find(key);
      if (found == g_multiParts.end()) {
        if (g_multiParts.size() >= kMultiPartKeys) return;
        found = g_multiParts.emplace(key, std::string()).first;
      }
      // Parts are joined in the order they arrive, so the sender must keep them in sequence.
      found->second += r.substr(close + 1);
      if (found->second.size() > kMultiPartLimit) {
        g_multiParts.erase(found);
        return;
      }
      // The blank line that ends a request is looked for in the joined text, so it is also found
      // when one part ends in "\r\n" and the next begins with "\r\n".
      if (found->second.find("\r\n\r\n") == std::string::npos) return;
      whole = std::move(found->second);
      g_multiParts.erase(found);
    }
    // Handled after g_multiPartLock is released, because the post waits for the session's hook and
    // would hold up the parts of other requests.
    handleSingleRequest(whole);
    return;
  }
  handleSingleRequest(r);
}

}  // namespace zv::runtime
