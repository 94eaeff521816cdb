// The session's view of its selected folder and the lines that bring the
// client up to date with the folder's index.
#include "services/imap/session_view.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/search.h"
#include "services/imap/session_context.h"

namespace zv::imap {

// The flag words for a client: the system flags in the case IMAP writes
// them (some clients know them only so), every other word as stored.
std::string ClientFlags(const std::string& flags) {
  static const char* kSystemFlags[] = {"\\Seen", "\\Answered", "\\Flagged", "\\Deleted", "\\Draft", "\\Recent"};
  std::string out;
  size_t at = 0;
  while (at < flags.size()) {
    const size_t end = std::min(flags.find(' ', at), flags.size());
    std::string word = flags.substr(at, end - at);
    for (const char* system : kSystemFlags)
      if (word.size() == std::strlen(system) && zv::ascii::startsWithNoCase(word, system)) word = system;
    if (!word.empty() && word != "\\Recent") out += (out.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out;
}

std::string WithRecent(const std::string& clientFlags, bool recent) {
  if (!recent) return clientFlags;
  return clientFlags.empty() ? "\\Recent" : clientFlags + " \\Recent";
}

std::string MessageFlags(const zv::store::FolderMessage& message) { return ClientFlags(message.storedFlags()); }

namespace {

// Most messages share a few flag texts: each is made into the client's
// once.
class ClientFlagTexts {
 public:
  const std::string& of(const zv::store::FolderMessage& message) {
    static const std::string none;
    if (!message.indexed) return none;
    for (const Made& known : made_)
      if (known.read == message.read && known.stored == message.flags) return known.flags;
    if (made_.size() >= 16) made_.erase(made_.begin());
    made_.push_back({message.flags, message.read, MessageFlags(message)});
    return made_.back().flags;
  }

 private:
  struct Made {
    std::string stored;
    bool read = false;
    std::string flags;
  };
  std::vector<Made> made_;
};

// The keywords of a view's flags, each once.
class KeywordList {
 public:
  explicit KeywordList(SessionFolderView& view) : view_(view) {
    for (const std::string& keyword : view.keywords) keys_.insert(upper(keyword));
  }
  void add(const std::string& flags) {
    for (size_t at = 0; at < flags.size();) {
      const size_t end = std::min(flags.find(' ', at), flags.size());
      if (end > at && flags[at] != '\\') {
        const std::string word = flags.substr(at, end - at);
        if (keys_.insert(upper(word)).second) view_.keywords.push_back(word);
      }
      at = end + 1;
    }
  }

 private:
  static std::string upper(std::string word) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
  }
  SessionFolderView& view_;
  std::unordered_set<std::string> keys_;
};

// The view of a snapshot, or of one made from its parent from the parent's
// view (its messages are those of the view's source): in the snapshot's
// kept prefix the runs of messages the two share are the view's too, the
// others are read again from the snapshot (their IDs are its own), and the
// messages after the prefix (new ones, or those removals moved up) come
// after them.
SessionFolderView folderViewOf(const zv::store::FolderSnapshotPtr& snapshot,
                               const SessionFolderView* parentView = nullptr) {
  SessionFolderView view;
  if (!snapshot) return view;
  const zv::store::FolderMessages& now = snapshot->messages();
  view.sources.push_back(now);
  size_t kept = 0;
  if (parentView) {
    kept = std::min(snapshot->keptPrefix(), parentView->sources.front().size());
    view.messages.assignPrefix(parentView->messages, kept);
    view.keywords = parentView->keywords;
  } else {
    view.messages.reserve(now.size());
  }
  view.keywordsKnown = true;
  ClientFlagTexts texts;
  KeywordList keywords(view);
  if (parentView) {
    const zv::store::FolderMessages& was = parentView->sources.front();
    for (size_t at = 0; at < kept; at += ViewedMessages::kRun) {
      if (now.sharesRun(was, at >> ViewedMessages::kRunShift)) continue;
      for (size_t i = at; i < std::min(at + ViewedMessages::kRun, kept); ++i) {
        ViewedMessage& entry = view.messages.change(i);
        entry = {now[i].id, now[i].uid, texts.of(now[i])};
        keywords.add(entry.flags);
      }
    }
  }
  bool ascending = !parentView || parentView->uidsAscend == 1;
  uint32_t last = kept ? view.messages[kept - 1].uid : 0;
  for (size_t i = kept; i < now.size(); ++i) {
    view.messages.push_back({now[i].id, now[i].uid, texts.of(now[i])});
    keywords.add(view.messages.back().flags);
    ascending = ascending && (i == 0 || now[i].uid > last);
    last = now[i].uid;
  }
  view.uidsAscend = ascending;
  return view;
}

// The views of the snapshots the store keeps, by the snapshot's serial,
// shared by the folder's sessions and kept while their snapshot lives (a
// session that selects the folder again finds its view made) or a session
// holds them (the view of a snapshot made from that one is made from it).
struct SharedViews {
  std::mutex lock;
  std::unordered_map<uint64_t, std::pair<std::weak_ptr<const zv::store::FolderSnapshot>, FolderViewPtr>> views;
};

SharedViews& sharedViews() {
  static SharedViews* shared = new SharedViews;  // used until the process ends
  return *shared;
}

// The shared view of the snapshot of a serial, or null.
FolderViewPtr sharedViewOf(uint64_t serial) {
  SharedViews& shared = sharedViews();
  std::lock_guard<std::mutex> guard(shared.lock);
  auto found = shared.views.find(serial);
  return found != shared.views.end() ? found->second.second : nullptr;
}

}  // namespace

FolderViewPtr ReadFolderView(const zv::store::FolderSnapshotPtr& snapshot) {
  if (!snapshot) return std::make_shared<const SessionFolderView>();
  if (FolderViewPtr kept = sharedViewOf(snapshot->serial())) return kept;
  SharedViews& shared = sharedViews();
  FolderViewPtr view;
  const FolderViewPtr parentView = snapshot->parentSerial() ? sharedViewOf(snapshot->parentSerial()) : nullptr;
  if (parentView && parentView->keywordsKnown && parentView->sources.size() == 1 && !parentView->ownIds &&
      parentView->sources.front().size() == parentView->messages.size())
    view = std::make_shared<const SessionFolderView>(folderViewOf(snapshot, parentView.get()));
  else
    view = std::make_shared<const SessionFolderView>(folderViewOf(snapshot));
  std::lock_guard<std::mutex> guard(shared.lock);
  // Views of snapshots that went and that no session holds any more go.
  if (shared.views.size() >= 64)
    std::erase_if(shared.views, [](const auto& entry) {
      return entry.second.first.expired() && entry.second.second.use_count() == 1;
    });
  shared.views[snapshot->serial()] = {snapshot, view};
  return view;
}

void ForgetUnheldFolderViews() {
  SharedViews& shared = sharedViews();
  std::vector<FolderViewPtr> dropped;  // freed after the lock is let go
  std::lock_guard<std::mutex> guard(shared.lock);
  std::erase_if(shared.views, [&dropped](auto& entry) {
    if (entry.second.second.use_count() != 1) return false;
    dropped.push_back(std::move(entry.second.second));
    return true;
  });
}

namespace {

constexpr size_t kGone = SIZE_MAX;

bool uidsAscend(const SessionFolderView& view) {
  if (view.uidsAscend >= 0) return view.uidsAscend == 1;
  for (size_t i = 1; i < view.messages.size(); ++i)
    if (view.messages[i].uid <= view.messages[i - 1].uid) return false;
  return true;
}

// Whether the messages from i on for a run are the very ones of the other
// view, in the same places.
bool sameRun(const SessionFolderView& a, const SessionFolderView& b, size_t i) {
  return (i & (ViewedMessages::kRun - 1)) == 0 && a.messages.sharesRun(b.messages, i >> ViewedMessages::kRunShift);
}

// The UIDs of known that now has not, both in ascending UID order: one
// walk, past the runs the two share at the same places.
std::vector<uint32_t> uidsGone(const SessionFolderView& known, const SessionFolderView& now) {
  std::vector<uint32_t> gone;
  size_t at = 0;
  for (size_t i = 0; i < known.messages.size(); ++i) {
    if (at == i && sameRun(known, now, i)) {
      at = std::min(i + ViewedMessages::kRun, known.messages.size());
      i = at - 1;
      continue;
    }
    const uint32_t uid = known.messages[i].uid;
    while (at < now.messages.size() && now.messages[at].uid < uid) ++at;
    if (at >= now.messages.size() || now.messages[at].uid != uid) gone.push_back(uid);
  }
  return gone;
}

// The place in now of each known message, by its item file and UID (kGone
// when it is not there). Both views in UID order: one walk pairs them;
// UIDs out of order: the files are looked up.
std::vector<size_t> placesInNow(const SessionFolderView& known, const SessionFolderView& now) {
  std::vector<size_t> places(known.messages.size(), kGone);
  if (uidsAscend(known) && uidsAscend(now)) {
    size_t at = 0;
    for (size_t i = 0; i < known.messages.size(); ++i) {
      if (at == i && sameRun(known, now, i)) {
        const size_t end = std::min(i + ViewedMessages::kRun, known.messages.size());
        for (; at < end; ++at) places[at] = at;
        i = end - 1;
        continue;
      }
      const ViewedMessage& message = known.messages[i];
      while (at < now.messages.size() && now.messages[at].uid < message.uid) ++at;
      if (at < now.messages.size() && now.messages[at].uid == message.uid && now.messages[at].id == message.id)
        places[i] = at;
    }
    return places;
  }
  // A file under another UID than the client knows holds a new message
  // (a name taken again after an expunge): the one known is gone.
  std::unordered_map<std::string_view, size_t> position;
  position.reserve(now.messages.size());
  for (size_t i = 0; i < now.messages.size(); ++i) position.emplace(now.messages[i].id, i);
  for (size_t i = 0; i < known.messages.size(); ++i) {
    auto found = position.find(known.messages[i].id);
    places[i] = found == position.end() || now.messages[found->second].uid != known.messages[i].uid ? kGone
                                                                                                     : found->second;
  }
  return places;
}

}  // namespace

std::string ViewChanges(const SessionFolderView& known, const SessionFolderView& now, bool alwaysExists,
                        const std::string& afterExists, const std::unordered_set<uint32_t>* recent) {
  const std::vector<size_t> places = placesInNow(known, now);
  std::string text;
  // Each EXPUNGE renumbers the messages after it, so the numbers are the
  // client's as each line arrives.
  size_t gone = 0;
  for (size_t i = 0; i < known.messages.size(); ++i) {
    if (places[i] != kGone) continue;
    text += "* " + std::to_string(i + 1 - gone) + " EXPUNGE\r\n";
    ++gone;
  }
  if (alwaysExists || now.messages.size() != known.messages.size() - gone) {
    text += "* " + std::to_string(now.messages.size()) + " EXISTS\r\n";
    text += afterExists;
  }
  for (size_t i = 0; i < known.messages.size(); ++i) {
    // Shared messages have the same flags.
    if (places[i] == i && sameRun(known, now, i)) {
      i = std::min(i + ViewedMessages::kRun, known.messages.size()) - 1;
      continue;
    }
    if (places[i] == kGone) continue;
    const ViewedMessage& before = known.messages[i];
    const ViewedMessage& after = now.messages[places[i]];
    if (after.flags == before.flags || after.gone) continue;
    text += "* " + std::to_string(places[i] + 1) + " FETCH (FLAGS (" +
            WithRecent(after.flags, recent && recent->count(after.uid)) + ") UID " + std::to_string(after.uid) +
            ")\r\n";
  }
  return text;
}

struct SessionViewState {
  std::mutex lock;
  FolderViewPtr view = std::make_shared<const SessionFolderView>();
  bool valid = false;
  bool idling = false;
  // The UIDs recent in this session (of the selected folder).
  std::unordered_set<uint32_t> recent;
  // The keywords the client was told of, as first seen, and upper-cased.
  std::vector<std::string> keywords;
  std::unordered_set<std::string> keywordKeys;
};

void SessionViewRelease::operator()(SessionViewState* view) const { delete view; }

void CreateSessionView(Session& session) {
  if (!session.selection.View) session.selection.View.reset(new SessionViewState);
}

void DropSessionView(Session& session) { session.selection.View.reset(); }

bool SessionViewUids(Session& session, std::vector<uint32_t>& uids, std::vector<uint32_t>* recent) {
  uids.clear();
  if (recent) recent->clear();
  LockedSessionView view(session);
  if (!view.valid()) return false;
  uids.reserve(session.selection.View->view->messages.size());
  for (const ViewedMessage& message : session.selection.View->view->messages) uids.push_back(message.uid);
  if (recent) {
    recent->assign(session.selection.View->recent.begin(), session.selection.View->recent.end());
    std::sort(recent->begin(), recent->end());
  }
  return true;
}

LockedSessionView::LockedSessionView(Session& session) : state_(session.selection.View.get()) {
  if (state_) state_->lock.lock();
}

LockedSessionView::~LockedSessionView() {
  if (state_) state_->lock.unlock();
}

bool LockedSessionView::valid() const { return state_ && state_->valid; }

bool LockedSessionView::idling() const { return state_ && state_->idling; }

void LockedSessionView::setIdling(bool idling) {
  if (state_) state_->idling = idling;
}

void LockedSessionView::reset(FolderViewPtr view) {
  if (!state_) return;
  state_->view = std::move(view);
  state_->valid = true;
}

void LockedSessionView::clear() {
  if (!state_) return;
  state_->view = std::make_shared<const SessionFolderView>();
  state_->valid = false;
  state_->recent.clear();
  state_->keywords.clear();
  state_->keywordKeys.clear();
}

std::string LockedSessionView::flagsLine() const {
  std::string line = "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft";
  if (state_)
    for (const std::string& keyword : state_->keywords) line += " " + keyword;
  return line + ")\r\n";
}

std::string LockedSessionView::learnKeywords(const std::string& flags) {
  if (!state_) return {};
  bool learnt = false;
  size_t at = 0;
  while (at < flags.size()) {
    const size_t end = std::min(flags.find(' ', at), flags.size());
    if (end > at && flags[at] != '\\') {
      const std::string word = flags.substr(at, end - at);
      std::string key = word;
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (state_->keywordKeys.insert(key).second) {
        state_->keywords.push_back(word);
        learnt = true;
      }
    }
    at = end + 1;
  }
  return learnt ? flagsLine() : std::string();
}

std::string LockedSessionView::learnKeywords(const SessionFolderView& view) {
  std::string line;
  if (view.keywordsKnown) {
    for (const std::string& keyword : view.keywords)
      if (std::string learnt = learnKeywords(keyword); !learnt.empty()) line = std::move(learnt);
    return line;
  }
  for (const ViewedMessage& message : view.messages)
    if (!message.flags.empty())
      if (std::string learnt = learnKeywords(message.flags); !learnt.empty()) line = std::move(learnt);
  return line;
}

const SessionFolderView& LockedSessionView::messages() const {
  static const SessionFolderView empty;
  return state_ && state_->view ? *state_->view : empty;
}

uint32_t LockedSessionView::numberOf(uint32_t uid) const {
  const ViewedMessages& list = messages().messages;
  const auto at = std::lower_bound(list.begin(), list.end(), uid,
                                   [](const ViewedMessage& m, uint32_t u) { return m.uid < u; });
  return at != list.end() && at->uid == uid ? static_cast<uint32_t>(at - list.begin()) + 1 : 0;
}

bool LockedSessionView::recent(uint32_t uid) const { return state_ && state_->recent.count(uid); }

const std::unordered_set<uint32_t>& LockedSessionView::recentUids() const {
  static const std::unordered_set<uint32_t> none;
  return state_ ? state_->recent : none;
}

size_t LockedSessionView::recentCount() const { return state_ ? state_->recent.size() : 0; }

zv::store::FolderSnapshotPtr LockedSessionView::takeRecent(zv::store::MailFolder& folder,
                                                           zv::store::FolderSnapshotPtr snapshot, bool readOnly,
                                                           const std::vector<uint32_t>& taken) {
  if (!state_ || !snapshot) return snapshot;
  state_->recent.insert(taken.begin(), taken.end());
  const ViewedMessages& known = messages().messages;
  const uint32_t lastKnown = known.empty() ? 0 : known.back().uid;
  auto isNew = [&](const zv::store::FolderMessage& message) {
    return message.uid > lastKnown || numberOf(message.uid) == 0;
  };
  // Only the messages the snapshot holds recent are looked at.
  auto newRecent = [&](const zv::store::FolderSnapshot& from) {
    std::vector<const zv::store::FolderMessage*> found;
    for (size_t position : from.recentPositions())
      if (isNew(from.messages()[position])) found.push_back(&from.messages()[position]);
    return found;
  };
  const std::vector<const zv::store::FolderMessage*> fresh = newRecent(*snapshot);
  if (fresh.empty()) return snapshot;
  if (readOnly) {
    for (const zv::store::FolderMessage* message : fresh) state_->recent.insert(message->uid);
    return snapshot;
  }
  // Under the index lock, on the index as it is now: of two sessions that
  // learn of a message at once, one takes it.
  std::vector<uint32_t> takenNow;
  {
    zv::store::MailFolder::Change change(folder);
    const zv::store::FolderSnapshotPtr locked = change.snapshot();
    if (!locked) return snapshot;
    for (const zv::store::FolderMessage* recentMessage : newRecent(*locked)) {
      const zv::store::FolderMessage& message = *recentMessage;
      zv::store::FlagSet flags = zv::store::FlagSet::parse(message.flags);
      flags.remove("\\RECENT");
      if (change.setFlags(message.id, flags)) takenNow.push_back(message.uid);
    }
    if (takenNow.empty() || !change.commit()) return locked;
  }
  state_->recent.insert(takenNow.begin(), takenNow.end());
  const zv::store::FolderSnapshotPtr now = folder.snapshot();
  return now ? now : snapshot;
}

bool LockedSessionView::knows(const FolderViewPtr& view) const { return state_ && state_->valid && state_->view == view; }

void LockedSessionView::setFlags(const FlagsById& flagsById) {
  if (!state_ || !state_->valid || flagsById.empty()) return;
  // Views are shared: the changed one is a copy of the session's own.
  auto changed = std::make_shared<SessionFolderView>(*state_->view);
  changed->keywords.clear();
  changed->keywordsKnown = false;
  for (size_t i = 0; i < changed->messages.size(); ++i) {
    auto found = flagsById.find(changed->messages[i].id);
    if (found != flagsById.end()) changed->messages.change(i).flags = found->second;
  }
  state_->view = std::move(changed);
}

namespace {

// now as a client sees it that may not learn of expunges yet: the known
// messages in their places (those gone marked so), the new ones after them.
FolderViewPtr withoutExpunges(const SessionFolderView& known, const FolderViewPtr& now) {
  // The view the client has already: nothing to look up.
  if (&known == now.get()) return now;
  std::unordered_map<std::string_view, size_t> position;
  position.reserve(now->messages.size());
  for (size_t i = 0; i < now->messages.size(); ++i) position.emplace(now->messages[i].id, i);
  // A file under another UID holds another message (placesInNow).
  auto placeOf = [&](const ViewedMessage& message) {
    auto found = position.find(message.id);
    return found == position.end() || now->messages[found->second].uid != message.uid ? position.end() : found;
  };
  bool missing = false;
  for (const ViewedMessage& message : known.messages)
    if (placeOf(message) == position.end()) {
      missing = true;
      break;
    }
  if (!missing) return now;
  auto merged = std::make_shared<SessionFolderView>();
  merged->sources = now->sources;
  merged->messages.reserve(std::max(known.messages.size(), now->messages.size()));
  uint32_t last = 0;
  // The IDs of the messages gone are kept with the view (the snapshots
  // they came from may go).
  auto own = std::make_shared<std::vector<std::string>>();
  for (const ViewedMessage& message : known.messages)
    if (placeOf(message) == position.end()) own->emplace_back(message.id);
  size_t nextOwn = 0;
  for (const ViewedMessage& message : known.messages) {
    auto found = placeOf(message);
    if (found == position.end()) {
      ViewedMessage gone = message;
      gone.id = (*own)[nextOwn++];
      gone.gone = true;
      merged->messages.push_back(std::move(gone));
    } else {
      merged->messages.push_back(now->messages[found->second]);
    }
    last = std::max(last, message.uid);
  }
  for (const ViewedMessage& message : now->messages)
    if (message.uid > last) merged->messages.push_back(message);
  merged->ownIds = std::move(own);
  return merged;
}

}  // namespace

std::string LockedSessionView::update(FolderViewPtr now, const Update& how) {
  std::string text;
  if (state_ && state_->valid && !how.expunges) now = withoutExpunges(*state_->view, now);
  if (state_ && !state_->recent.empty() && how.expunges && state_->valid && uidsAscend(*state_->view) &&
      uidsAscend(*now)) {
    // Messages gone are recent no more: those of the view that now has not.
    for (uint32_t uid : uidsGone(*state_->view, *now)) state_->recent.erase(uid);
  } else if (state_ && !state_->recent.empty() && how.expunges) {
    // Looked up by UID when the UIDs ascend: the view may be much larger
    // than the recent ones.
    std::unordered_set<uint32_t> kept;
    if (uidsAscend(*now)) {
      const ViewedMessages& list = now->messages;
      for (uint32_t uid : state_->recent) {
        const auto at = std::lower_bound(list.begin(), list.end(), uid,
                                         [](const ViewedMessage& m, uint32_t u) { return m.uid < u; });
        if (at != list.end() && at->uid == uid) kept.insert(uid);
      }
    } else {
      for (const ViewedMessage& message : now->messages)
        if (state_->recent.count(message.uid)) kept.insert(message.uid);
    }
    state_->recent.swap(kept);
  }
  const std::string afterExists =
      how.recentLine ? "* " + std::to_string(recentCount()) + " RECENT\r\n" : std::string();
  const std::string exists = "* " + std::to_string(now->messages.size()) + " EXISTS\r\n" + afterExists;
  std::string flags;
  if (state_ && (!state_->valid || state_->view != now)) flags = learnKeywords(*now);
  if (state_ && state_->valid && state_->view == now)
    text = how.alwaysExists ? exists : "";
  else if (state_ && state_->valid)
    text = ViewChanges(*state_->view, *now, how.alwaysExists, afterExists, &state_->recent);
  else if (how.alwaysExists)
    text = exists;
  text = flags + text;
  reset(std::move(now));
  return text;
}

}  // namespace zv::imap
