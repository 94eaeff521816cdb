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
#include "services/imap/message_sets.h"
#include "services/imap/session_context.h"
#include "store/message_element.h"
#include "store/store_index.h"
#include "store/store_records.h"
#include "store/file_replace.h"
#include "store/xml/xml_document.h"

namespace xml = zv::store::xml;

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

std::string StoredElementFlags(const void* element) {
  const auto* node = static_cast<const xml::XmlNode*>(element);
  std::string flags = zv::store::ChildText(node, "FLAGSTATUS");
  if (zv::store::ChildText(node, "READ") == "1" && !StrStrNoCase(flags.c_str(), "\\SEEN"))
    flags = flags.empty() ? "\\SEEN" : flags + " \\SEEN";
  return flags;
}

std::string ElementFlags(const void* element) { return ClientFlags(StoredElementFlags(element)); }

namespace {

SessionFolderView buildFolderView(STOREINDEXTYPE* index) {
  SessionFolderView view;
  if (!index || !index->SortedIndex || !index->FolderIndex) return view;
  const int count = index->SortedIndex->ElementCount();
  view.messages.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    xml::XmlNode* sorted = index->SortedIndex->ElementAt(i);
    ViewedMessage message;
    std::string_view text;
    if (xml::AttributeUtf8(sorted, "ID", text)) message.id = std::string(text);
    message.uid = SortedEntryUid(sorted);
    if (xml::XmlNode* element = SortedEntryElement(index, sorted, message.id)) message.flags = ElementFlags(element);
    view.messages.push_back(std::move(message));
  }
  return view;
}

// Shared views by index file: its path and stamp.
struct SharedViews {
  std::mutex lock;
  std::unordered_map<std::string, std::pair<zv::store::FileStamp, FolderViewPtr>> views;
};

SharedViews& sharedViews() {
  static SharedViews* shared = new SharedViews;  // used until the process ends
  return *shared;
}

}  // namespace

FolderViewPtr ReadFolderView(const STOREINDEXTYPE* constIndex) {
  auto* index = const_cast<STOREINDEXTYPE*>(constIndex);
  const xml::XmlDocument* document = index ? index->FolderIndex : nullptr;
  const zv::store::FileStamp* stamp = document ? document->OriginStamp() : nullptr;
  const std::string* path = document ? document->OriginPath() : nullptr;
  const bool shareable = stamp && path && document->MatchesItsFile();
  if (shareable) {
    SharedViews& shared = sharedViews();
    std::lock_guard<std::mutex> guard(shared.lock);
    auto found = shared.views.find(*path);
    if (found != shared.views.end() && found->second.first == *stamp) return found->second.second;
  }
  auto view = std::make_shared<const SessionFolderView>(buildFolderView(index));
  if (shareable) {
    SharedViews& shared = sharedViews();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.views.size() >= 256) shared.views.clear();
    shared.views[*path] = {*stamp, view};
  }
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

void LockedSessionView::setFlags(const std::unordered_map<std::string, std::string>& flagsById) {
  if (!state_ || !state_->valid || flagsById.empty()) return;
  // Views are shared: the changed one is a copy of the session's own.
  auto changed = std::make_shared<SessionFolderView>(*state_->view);
  changed->facts = std::make_shared<ViewIndexFacts>();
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
