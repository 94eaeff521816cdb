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
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/shared_runs.h"
#include "store/api/mail_folder.h"

namespace zv::imap {

struct Session;

struct ViewedMessage {
  // The item file, kept by the snapshot or text the view holds (sources).
  std::string_view id;
  uint32_t uid = 0;
  std::string flags;  // as FETCH FLAGS shows them, without \Recent
  // Expunged since the client was told of it, during a command that may
  // not announce that (FETCH, STORE, SEARCH): it keeps its number until the
  // next command that may.
  bool gone = false;
};

// A view's messages: a view made from another one (the folder's snapshot
// made from the one before it) shares the runs of messages they have alike.
using ViewedMessages = zv::SharedRuns<ViewedMessage>;

struct SessionFolderView {
  ViewedMessages messages;
  // What the messages' IDs are kept in: the messages of the snapshots they
  // were read from (their runs, not the snapshots, which the views of the
  // snapshots that the store shares must not keep), and copies of IDs that
  // none of those holds.
  std::vector<zv::store::FolderMessages> sources;
  std::shared_ptr<const std::vector<std::string>> ownIds;
  // The keywords of the messages' flags, each once (letters compared
  // without case) in the order they first come; kept only when
  // keywordsKnown, else read from the messages. A view made from the one
  // before keeps its keywords, so it may name a few of messages gone.
  std::vector<std::string> keywords;
  bool keywordsKnown = false;
  // Whether the UIDs ascend: -1 not known yet.
  int uidsAscend = -1;
};

// Flag words for a client: the system flags in the case IMAP writes them
// (some clients know them only so), every other word as stored. \Recent
// belongs to one session and is never taken from the stored words.
std::string ClientFlags(const std::string& flags);
// The client's flags with \Recent added for a message recent in its session.
std::string WithRecent(const std::string& clientFlags, bool recent);
// The flags of a message as FETCH FLAGS shows them (with \SEEN for a
// message read by other means), without \Recent.
std::string MessageFlags(const zv::store::FolderMessage& message);

using FolderViewPtr = std::shared_ptr<const SessionFolderView>;

// Flag texts by item file, looked up by a view's IDs as they are.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using FlagsById = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// The view of a folder snapshot (its UID order), never null. Views of one
// snapshot are shared, so sessions of one folder build it once.
FolderViewPtr ReadFolderView(const zv::store::FolderSnapshotPtr& snapshot);
// Drops the shared views that no session holds.
void ForgetUnheldFolderViews();

// The untagged lines that take a client from known to now, in this order:
// EXPUNGE for each message gone (numbered as the client counts when the
// line arrives), EXISTS (followed by afterExists) when the count is not
// what the client has after them, or always with alwaysExists, and FETCH
// (FLAGS ... UID ...) for each message still there whose flags changed.
// Empty when nothing changed. recent: the UIDs recent in the session (their
// FETCH lines carry \Recent).
std::string ViewChanges(const SessionFolderView& known, const SessionFolderView& now, bool alwaysExists,
                        const std::string& afterExists = "", const std::unordered_set<uint32_t>* recent = nullptr);

// The session's view and its lock. The view is made with the session and
// dropped at its end; every command that reads or changes it, and the
// notification thread, hold the lock from reading the folder to sending
// what changed, so two updates never cross.
struct SessionViewState;

void CreateSessionView(Session& session);
void DropSessionView(Session& session);

// The UIDs of the view in sequence order, and those recent in the session;
// false without a view.
bool SessionViewUids(Session& session, std::vector<uint32_t>& uids, std::vector<uint32_t>* recent = nullptr);

class LockedSessionView {
 public:
  explicit LockedSessionView(Session& session);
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
  void setFlags(const FlagsById& flagsById);
  // The client knows the folder exactly as this view shows it.
  bool knows(const FolderViewPtr& view) const;
  // The lines from the view to now (ViewChanges), and now becomes the view.
  // Without a view: the EXISTS line (and afterExists) when alwaysExists.
  // A "* n RECENT" line with the session's count follows EXISTS when
  // recentLine. Without expunges (during FETCH, STORE and SEARCH) messages
  // gone stay in the view, numbered as before, and new ones come after.
  struct Update {
    bool alwaysExists = false;
    bool recentLine = false;
    bool expunges = true;
  };
  std::string update(FolderViewPtr now, const Update& how);
  std::string update(FolderViewPtr now, bool alwaysExists) {
    Update how;
    how.alwaysExists = alwaysExists;
    return update(std::move(now), how);
  }
  // The view's messages (the client's numbering).
  const SessionFolderView& messages() const;
  // The client's number of a UID; 0 when the view does not hold it.
  uint32_t numberOf(uint32_t uid) const;
  bool recent(uint32_t uid) const;
  // The UIDs recent in the session.
  const std::unordered_set<uint32_t>& recentUids() const;
  size_t recentCount() const;
  // "* FLAGS (...)": the system flags and the keywords the client was told
  // of. A keyword reaches a client only after a FLAGS line that names it.
  std::string flagsLine() const;
  // The FLAGS line when these flag words hold keywords the client was not
  // told of yet (they count as told then); "" otherwise.
  std::string learnKeywords(const std::string& flags);
  // learnKeywords for the flags of every message of a view.
  std::string learnKeywords(const SessionFolderView& view);
  // The messages of the snapshot the session is the first to learn of
  // (those not in its view yet): a read-write session takes their \RECENT
  // off the index (each message is recent in one session only) and holds
  // them recent; a read-only one holds them recent and leaves the index.
  // The snapshot to show the client next (the folder's own after a change).
  // taken: UIDs whose \RECENT the session's rescan took off already.
  zv::store::FolderSnapshotPtr takeRecent(zv::store::MailFolder& folder, zv::store::FolderSnapshotPtr snapshot,
                                          bool readOnly, const std::vector<uint32_t>& taken = {});

 private:
  SessionViewState* state_;
};

// The idle folder check: new mail and changes of the selected folder picked
// up into its index, the lines that bring the view up to date sent at once
// (nothing when nothing changed) and returned.
std::string RefreshIdleView(Session& session, LockedSessionView& view);

}  // namespace zv::imap
