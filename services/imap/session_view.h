// What the client of a session knows of its selected folder: the messages
// in sequence order with their UIDs and flags, as last reported. Every
// command that reports a folder's state brings the client up to date from
// this view (EXPUNGE for messages gone, EXISTS for new ones, FETCH for
// changed flags), so sequence numbers only move with the lines that explain
// them and a message whose file is gone is never left in the view.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/mail_folder.h"

struct SessionContext;

struct ViewedMessage {
  std::string id;  // the item file
  uint32_t uid = 0;
  std::string flags;  // as FETCH FLAGS shows them
};

struct SessionFolderView {
  std::vector<ViewedMessage> messages;
};

// Flag words for a client: the system flags in the case IMAP writes them
// (some clients know them only so), every other word as stored.
std::string ClientFlags(const std::string& flags);
// The flags of a message as FETCH FLAGS shows them (with \SEEN for a
// message read by other means).
std::string MessageFlags(const zv::store::FolderMessage& message);

using FolderViewPtr = std::shared_ptr<const SessionFolderView>;

// The view of a folder snapshot (its UID order), never null. Views of one
// snapshot are shared, so sessions of one folder build it once.
FolderViewPtr ReadFolderView(const zv::store::FolderSnapshotPtr& snapshot);

// The untagged lines that take a client from known to now, in this order:
// EXPUNGE for each message gone (numbered as the client counts when the
// line arrives), EXISTS (followed by afterExists) when the count is not
// what the client has after them, or always with alwaysExists, and FETCH
// (FLAGS ... UID ...) for each message still there whose flags changed.
// Empty when nothing changed.
std::string ViewChanges(const SessionFolderView& known, const SessionFolderView& now, bool alwaysExists,
                        const std::string& afterExists = "");

// The session's view and its lock. The view is made with the session and
// dropped at its end; every command that reads or changes it, and the
// notification thread, hold the lock from reading the folder to sending
// what changed, so two updates never cross.
struct SessionViewState;

void CreateSessionView(SessionContext* session);
void DropSessionView(SessionContext* session);

// The UIDs of the view in sequence order; false without a view.
bool SessionViewUids(SessionContext* session, std::vector<uint32_t>& uids);

class LockedSessionView {
 public:
  explicit LockedSessionView(SessionContext* session);
  ~LockedSessionView();
  LockedSessionView(const LockedSessionView&) = delete;
  LockedSessionView& operator=(const LockedSessionView&) = delete;

  // A folder is in the view (SELECT made it, CLOSE took it away).
  bool valid() const;
  // The session waits in IDLE: pushed lines are welcome.
  bool idling() const;
  void setIdling(bool idling);
  void reset(FolderViewPtr view);
  void clear();
  // The client was told these flags (by item file) itself (STORE).
  void setFlags(const std::unordered_map<std::string, std::string>& flagsById);
  // The client knows the folder exactly as this view shows it.
  bool knows(const FolderViewPtr& view) const;
  // The lines from the view to now (ViewChanges), and now becomes the view.
  // Without a view: the EXISTS line (and afterExists) when alwaysExists.
  std::string update(FolderViewPtr now, bool alwaysExists, const std::string& afterExists = "");

 private:
  SessionViewState* state_;
};

// The idle folder check: new mail and changes of the selected folder picked
// up into its index, the lines that bring the view up to date sent at once
// (nothing when nothing changed) and returned.
std::string RefreshIdleView(SessionContext* session, LockedSessionView& view);
