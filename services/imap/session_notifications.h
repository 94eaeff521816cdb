// The IMAP side of client notification: each session's notification thread
// writes to its client under the session's send lock, and turns the
// requests posted to it into untagged responses on the selected folder.
#pragma once

#include <string>
#include <vector>

namespace zv::imap {

struct Session;

// Installs the service's hooks once at start.
void InstallIMAPNotificationHooks();
// Starts and ends the session's notification thread (its handle goes into
// the activity registry).
void StartSessionNotifications(Session& session);
void EndSessionNotifications(Session& session);
// Sends text to the session's client at once, from any thread, under the
// session's send lock and past its reply buffer. Bytes sent or -1.
int SendPushedLines(Session& session, const std::string& text);
// Announces the removal of an item of the selected folder to the other
// sessions registered in the mailbox.
void NotifyMessageRemoved(Session& session, const char* itemFile);
// The same for every message one EXPUNGE removed, with one look at the
// folder and one walk of the mailbox's registry.
void NotifyMessagesRemoved(Session& session, const std::vector<std::string>& itemFiles);
// A folder made (ADD) or removed (DEL), for the other sessions of the
// mailbox folder (or public root) given.
void NotifyFolderChanged(Session& session, const std::string& mailboxFolder, const char* action,
                         const std::string& folderName);

}  // namespace zv::imap
