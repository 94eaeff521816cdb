// Opening a session's folder for the folder commands.
#include "services/imap/selected_folder.h"

#include <cstring>

#include "platform/paths.h"
#include "services/framework/activity_registry.h"
#include "services/framework/server_instance.h"
#include "services/imap/command_arguments.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "store/delivered_counters.h"
#include "store/flag_files.h"
#include "store/folder_scan.h"
#include "store/index_files.h"
#include "store/index_record.h"
#include "store/store_index.h"

OpenedFolder::~OpenedFolder() {
  if (index) zv::store::StoreIndexInit(index.get());
}

bool IsInboxName(std::string_view name) { return zv::path::equalNoCase(name, "INBOX"); }

namespace {

bool openIndex(OpenedFolder& folder) {
  if (!folder.index) {
    folder.index = std::make_unique<STOREINDEXTYPE>();
    std::memset(folder.index.get(), 0, sizeof(STOREINDEXTYPE));
  }
  STOREINDEXTYPE* index = folder.index.get();
  if (folder.directory.size() >= sizeof index->FolderDirectory) return false;
  if (!index->FolderDirectory[0])
    std::memcpy(index->FolderDirectory, folder.directory.c_str(), folder.directory.size() + 1);
  if (!zv::store::StoreIndex_Open(index, zv::store::ZV_STOREINDEX_CACHED) || !index->FolderIndex) return false;
  zv::store::ComputeFolderStatus(index->FolderIndex, &folder.status);
  zv::store::WriteFolderStatusFile(folder.directory, folder.status);
  return true;
}

}  // namespace

FolderOpenResult OpenSessionFolder(SessionContext* session, std::string_view name, bool takeMarkers,
                                   OpenedFolder& folder) {
  zv::store::FolderNameLocation location;
  if (name.empty() || !LocateSessionFolder(session, name, location)) return FolderOpenResult::Refused;
  zv::path::DirEntry entry;
  if (!zv::path::stat(location.directory, entry) || !entry.isDirectory) return FolderOpenResult::Missing;
  folder.directory = location.directory;
  folder.isPublic = location.isPublic;
  folder.root = location.root;
  int delivered = 0;
  if (takeMarkers && !location.isPublic) delivered = zv::store::TakeDeliveredCount(location.root, static_cast<std::string*>(nullptr));
  const int changed = zv::store::ClearDirtyFlags(folder.directory, 0);
  if (delivered > 0 || changed) zv::store::ScanFolderWithClient(folder.directory.c_str(), 0, 0, session->Socket);
  return openIndex(folder) ? FolderOpenResult::Opened : FolderOpenResult::IndexFailed;
}

bool ReloadFolder(OpenedFolder& folder) { return openIndex(folder); }

uint32_t GetFolderUIDValidity(const std::string& directory) {
  const uint32_t key = zv::store::FolderCreationKey(directory);
  return key ? key : 1;
}

bool ReadFolderArgument(SessionContext* session, std::string& name, std::string& rest) {
  name.clear();
  rest.clear();
  const char* space = std::strchr(session->CommandArguments, ' ');
  if (!space) return true;
  char argument[kArgumentSize + 1] = "";
  const char* after = ReadArgument(session, space + 1, argument, kArgumentSize, 1);
  if (session->ArgumentRefused) return false;
  name = argument;
  if (session->LastArgumentKind == ARGUMENT_KIND_LITERAL) {
    // The rest of the command line still follows the literal.
    if (after) rest = after;
    if (session->LiteralReceived && rest.find('\n') == std::string::npos) {
      char line[kArgumentSize + 1] = "";
      if (ReceiveLine(session, line, sizeof line) > 0) rest += line;
    }
  } else if (after) {
    rest = after;
  }
  if (name.size() > sizeof session->SelectedFolder - 1) name.resize(sizeof session->SelectedFolder - 1);
  return true;
}

bool HasParentStep(std::string_view name) {
  return name.find("../") != std::string_view::npos || name.find("..\\") != std::string_view::npos ||
         name == ".." || (name.size() >= 3 && (name.ends_with("/..") || name.ends_with("\\..")));
}

void FillActivitySession(const SessionContext* session, ActivitySession& out) {
  out.Postoffice = session->Postoffice;
  out.Socket = session->Socket;
  out.SelectedFolder = session->SelectedFolder;
  out.NotificationThread = session->NotificationHandle;
  out.Owner = const_cast<SessionContext*>(session);
}

int RegisterSelectedFolder(SessionContext* session, const std::string& mailboxFolder, const std::string& name) {
  ActivitySession record;
  FillActivitySession(session, record);
  return SetClientState(&record, mailboxFolder.c_str(), session->ComputerName, session->ClientAddress,
                        session->Socket, session->ServiceTag, "CONNECTED", name.c_str(), ServerInstance);
}

std::string SelectedMailboxFolder(const SessionContext* session) {
  if (!session->SelectedFolder[0]) return {};
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, session->SelectedFolder, location)) return {};
  return location.root;
}

int UnregisterSelectedFolder(SessionContext* session) { return UnregisterFolderRoot(session, SelectedMailboxFolder(session)); }

int UnregisterFolderRoot(SessionContext* session, const std::string& mailboxFolder) {
  if (mailboxFolder.empty()) return 0;
  ActivitySession record;
  FillActivitySession(session, record);
  return CloseClientState(&record, mailboxFolder.c_str(), session->ComputerName, session->ClientAddress,
                          session->Socket, session->ServiceTag, ServerInstance);
}
