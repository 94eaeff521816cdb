// EXPUNGE and CLOSE: remove the selected folder's \Deleted messages, their
// files and their index elements. The index is changed under the folder's
// lock and replaced whole; a file that cannot be deleted keeps its element.
// A folder opened by EXAMINE is never changed.
#include <errno.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/buffers.h"
#include "common/search.h"
#include "platform/paths.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_logs.h"
#include "services/imap/response_io.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_notifications.h"
#include "services/imap/session_view.h"
#include "store/flag_files.h"
#include "store/index_document.h"
#include "store/index_lock.h"
#include "store/store_index.h"
#include "store/xml/xml_document.h"

namespace {

namespace xml = zv::store::xml;

constexpr int kExpungeLimit = 20000;

bool plainFileName(const std::string& id) {
  return !id.empty() && id[0] != '.' && id[0] != '_' && id.find('/') == std::string::npos && id.find('\\') == std::string::npos;
}

// 1 deleted (or already gone), 0 kept.
int deleteMessageFile(const std::string& directory, const std::string& id, bool console) {
  if (!plainFileName(id)) return 0;
  const std::string path = zv::path::resolve(zv::path::join(directory, id));
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return 1;
  if (console)
    std::printf("Error (%ld): Unable to delete message %s.\n", static_cast<long>(errno), id.c_str());
  else
    WriteDebugLog("IMAPMsgEXPUNGE::Warning::Unable to Delete File\n");
  return 0;
}

struct ExpungeResult {
  bool opened = false;
  std::vector<int> numbers;  // the EXPUNGE numbers, in order
  int remaining = 0;
  bool viewed = false;  // view holds the folder as it is now
  FolderViewPtr view;
};

ExpungeResult expungeFolder(SessionContext* session, bool console) {
  ExpungeResult result;
  OpenedFolder folder;
  if (OpenSessionFolder(session, session->SelectedFolder, false, folder) != FolderOpenResult::Opened) return result;
  if (!zv::path::exists(zv::path::join(folder.directory, zv::store::kIndexFileName))) {
    // Nothing was ever indexed here, so nothing is marked.
    result.opened = true;
    result.view = ReadFolderView(folder.index.get());
    result.viewed = true;
    return result;
  }
  const std::string lockPath = zv::path::join(folder.directory, zv::store::kIndexLockFileName);
  zv::store::IndexLockHandle lock;
  const bool locked = zv::store::AcquireIndexLock(lockPath, 1, &lock) == 1;
  if (!locked || !ReloadFolder(folder)) {
    if (locked) zv::store::ReleaseIndexLock(lockPath, 1, &lock);
    return result;
  }
  result.opened = true;
  STOREINDEXTYPE* index = folder.index.get();
  std::unordered_map<std::string, xml::XmlNode*> byId;
  for (xml::XmlNode* item = xml::FirstChildNode(index->FolderIndex->DocumentElement()); item;
       item = xml::NextSiblingNode(item)) {
    std::string_view id;
    if (xml::AttributeUtf8(item, "ID", id)) byId.emplace(std::string(id), item);
  }
  std::vector<std::pair<int, std::string>> marked;  // position in the sorted view, item file
  const int count = index->SortedIndex ? index->SortedIndex->ElementCount() : 0;
  for (int i = 0; i < count && static_cast<int>(marked.size()) < kExpungeLimit; ++i) {
    std::string_view id;
    if (!xml::AttributeUtf8(index->SortedIndex->ElementAt(i), "ID", id)) continue;
    const auto found = byId.find(std::string(id));
    if (found == byId.end()) continue;
    const std::string flags = xml::NodeText(xml::FirstChildElement(found->second, "FLAGSTATUS"));
    if (StrStrNoCase(flags.c_str(), "\\DELETED")) marked.emplace_back(i + 1, std::string(id));
  }
  int removed = 0;
  for (const auto& [position, id] : marked) {
    SafeStrCopy(session->CurrentMessageFile, id.c_str(), sizeof session->CurrentMessageFile);
    if (!deleteMessageFile(folder.directory, id, console)) continue;
    if (!zv::store::StoreIndex_RemoveItem(index, id.c_str())) continue;
    NotifyMessageRemoved(session, id.c_str());
    result.numbers.push_back(position - removed);
    ++removed;
  }
  if (removed) {
    zv::store::StoreIndex_Save(index);
    index->Dirty = 0;
    zv::store::WriteFolderStatusFile(folder.directory, index->FolderIndex);
    zv::path::writeFileAtomic(zv::path::join(folder.directory, zv::store::kNotifyFlagFileName),
                              zv::store::kFlagFileText);
  }
  result.view = ReadFolderView(index);
  result.viewed = true;
  zv::store::ReleaseIndexLock(lockPath, 1, &lock);
  zv::store::ComputeFolderStatus(index->FolderIndex, &folder.status);
  result.remaining = folder.status.Messages;
  session->FolderIndex.Count = result.remaining;
  return result;
}

}  // namespace

int IMAPMsgEXPUNGE(SessionContext* session) {
  if (RefuseWithoutSelectedFolder(session, true)) return 1;
  // Held until the lines are out, so that no push crosses them.
  LockedSessionView view(session);
  ExpungeResult result = expungeFolder(session, false);
  if (!result.opened) {
    SendTaggedReply(session, "%s BAD %s Unable to open folder index.\r\n", session->Tag, session->CommandName);
    return 1;
  }
  std::string text;
  if (result.viewed && view.valid()) {
    // The client learns of what others changed too, numbered as it counts.
    text = view.update(std::move(result.view), true);
  } else {
    for (int number : result.numbers) text += "* " + std::to_string(number) + " " + session->CommandName + "\r\n";
    text += "* " + std::to_string(result.remaining) + " EXISTS\r\n";
  }
  SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
  SendTaggedReply(session, "%s OK %s completed\r\n", session->Tag, session->CommandName);
  return 1;
}

int CloseCommand(SessionContext* session) {
  if (session->AuthState == AUTH_STATE_AUTHENTICATED && session->SelectedFolder[0] && !session->SelectedReadOnly)
    expungeFolder(session, true);
  UnregisterSelectedFolder(session);
  // The folder is left: the commands that follow need a new SELECT.
  session->SelectedFolder[0] = '\0';
  session->SelectedReadOnly = 0;
  session->FolderIndex = SessionFolderIndex{};
  LockedSessionView(session).clear();
  SendTaggedReply(session, "%s OK %s completed\r\n", session->Tag, session->CommandName);
  return 1;
}
