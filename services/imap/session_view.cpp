// The session's view of its selected folder and the lines that bring the
// client up to date with the folder's index.
#include "services/imap/session_view.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/ascii.h"
#include "common/search.h"
#include "services/imap/session_context.h"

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
    if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out;
}

std::string MessageFlags(const zv::store::FolderMessage& message) { return ClientFlags(message.storedFlags()); }

namespace {

SessionFolderView buildFolderView(const zv::store::FolderSnapshot* snapshot) {
  SessionFolderView view;
  if (!snapshot) return view;
  view.messages.reserve(snapshot->count());
  for (const zv::store::FolderMessage& message : snapshot->messages())
    view.messages.push_back({message.id, message.uid, message.indexed ? MessageFlags(message) : std::string()});
  return view;
}

// The views of the snapshots the store keeps, shared by the folder's
// sessions and kept while their snapshot lives (a session that selects the
// folder again finds its view made).
struct SharedViews {
  std::mutex lock;
  std::unordered_map<const zv::store::FolderSnapshot*,
                     std::pair<std::weak_ptr<const zv::store::FolderSnapshot>, FolderViewPtr>>
      views;
};

SharedViews& sharedViews() {
  static SharedViews* shared = new SharedViews;  // used until the process ends
  return *shared;
}

}  // namespace

FolderViewPtr ReadFolderView(const zv::store::FolderSnapshotPtr& snapshot) {
  if (!snapshot) return std::make_shared<const SessionFolderView>();
  SharedViews& shared = sharedViews();
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    auto found = shared.views.find(snapshot.get());
    // The address may be a new snapshot's once the old one went.
    if (found != shared.views.end() && found->second.first.lock() == snapshot) return found->second.second;
  }
  FolderViewPtr view = std::make_shared<const SessionFolderView>(buildFolderView(snapshot.get()));
  std::lock_guard<std::mutex> guard(shared.lock);
  // Views of snapshots nobody holds any more go.
  if (shared.views.size() >= 64)
    std::erase_if(shared.views, [](const auto& entry) { return entry.second.first.expired(); });
  shared.views[snapshot.get()] = {snapshot, view};
  return view;
}

std::string ViewChanges(const SessionFolderView& known, const SessionFolderView& now, bool alwaysExists,
                        const std::string& afterExists) {
  std::unordered_map<std::string, size_t> position;
  position.reserve(now.messages.size());
  for (size_t i = 0; i < now.messages.size(); ++i) position.emplace(now.messages[i].id, i);
  std::string text;
  // Each EXPUNGE renumbers the messages after it, so the numbers are the
  // client's as each line arrives.
  size_t gone = 0;
  for (size_t i = 0; i < known.messages.size(); ++i) {
    if (position.count(known.messages[i].id)) continue;
    text += "* " + std::to_string(i + 1 - gone) + " EXPUNGE\r\n";
    ++gone;
  }
  if (alwaysExists || now.messages.size() != known.messages.size() - gone) {
    text += "* " + std::to_string(now.messages.size()) + " EXISTS\r\n";
    text += afterExists;
  }
  for (const ViewedMessage& before : known.messages) {
    auto found = position.find(before.id);
    if (found == position.end()) continue;
    const ViewedMessage& after = now.messages[found->second];
    if (after.flags == before.flags) continue;
    text += "* " + std::to_string(found->second + 1) + " FETCH (FLAGS (" + after.flags + ") UID " +
            std::to_string(after.uid) + ")\r\n";
  }
  return text;
}

struct SessionViewState {
  std::mutex lock;
  FolderViewPtr view = std::make_shared<const SessionFolderView>();
  bool valid = false;
  bool idling = false;
};

void CreateSessionView(SessionContext* session) {
  if (!session->View) session->View = new SessionViewState;
}

void DropSessionView(SessionContext* session) {
  delete session->View;
  session->View = nullptr;
}

bool SessionViewUids(SessionContext* session, std::vector<uint32_t>& uids) {
  uids.clear();
  LockedSessionView view(session);
  if (!view.valid()) return false;
  uids.reserve(session->View->view->messages.size());
  for (const ViewedMessage& message : session->View->view->messages) uids.push_back(message.uid);
  return true;
}

LockedSessionView::LockedSessionView(SessionContext* session) : state_(session->View) {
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
}

bool LockedSessionView::knows(const FolderViewPtr& view) const { return state_ && state_->valid && state_->view == view; }

void LockedSessionView::setFlags(const std::unordered_map<std::string, std::string>& flagsById) {
  if (!state_ || !state_->valid || flagsById.empty()) return;
  // Views are shared: the changed one is a copy of the session's own.
  auto changed = std::make_shared<SessionFolderView>(*state_->view);
  for (ViewedMessage& message : changed->messages) {
    auto found = flagsById.find(message.id);
    if (found != flagsById.end()) message.flags = found->second;
  }
  state_->view = std::move(changed);
}

std::string LockedSessionView::update(FolderViewPtr now, bool alwaysExists, const std::string& afterExists) {
  std::string text;
  if (state_ && state_->valid && state_->view == now)
    text = alwaysExists ? "* " + std::to_string(now->messages.size()) + " EXISTS\r\n" + afterExists : "";
  else if (state_ && state_->valid)
    text = ViewChanges(*state_->view, *now, alwaysExists, afterExists);
  else if (alwaysExists)
    text = "* " + std::to_string(now->messages.size()) + " EXISTS\r\n" + afterExists;
  reset(std::move(now));
  return text;
}
