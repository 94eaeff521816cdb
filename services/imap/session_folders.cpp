// Folder names of a session mapped through the store.
#include "services/imap/session_folders.h"

#include "platform/paths.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

bool LocateSessionFolder(const SessionContext* session, std::string_view name, zv::store::FolderNameLocation& location) {
  return zv::store::LocateFolderName(IMAPOptions().MailRoot, session->Postoffice, session->Credentials.Mailbox, name,
                                     GetPublicFoldersEnabled() != 0, location);
}

std::string DisplayFolderName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (c == '\\') c = '/';
  const size_t end = shown.find('/');
  const std::string_view first = std::string_view(shown).substr(0, end);
  if (zv::path::equalNoCase(first, "INBOX")) shown.replace(0, first.size(), "INBOX");
  return shown;
}

std::string QuotedFolderName(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name)
    if (c == ' ' || c == '"' || c == '\\' || c == '(' || c == ')' || c == '{' || static_cast<unsigned char>(c) < 0x20)
      plain = false;
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}
