// A session's folder names on disk: every folder command takes its names
// through here, so each name passes the store's one check and resolves only
// below the session's mailbox directory or the postoffice's public root.
#pragma once

#include <string>
#include <string_view>

#include "store/api/mail_layout.h"

namespace zv::imap {

struct Session;

// False for a refused name (the command then touches nothing).
bool LocateSessionFolder(const Session& session, std::string_view name, zv::store::FolderNameLocation& location);
// The same with the public folders setting as the caller read it (one
// command reads it once).
bool LocateSessionFolder(const Session& session, std::string_view name, bool publicEnabled,
                         zv::store::FolderNameLocation& location);
// The same through a layout the caller made (one for several names).
bool LocateSessionFolder(const Session& session, const zv::store::MailLayout& layout, std::string_view name,
                         bool publicEnabled, zv::store::FolderNameLocation& location);
// The layout LocateSessionFolder uses.
zv::store::MailLayout SessionMailLayout();
// The name as clients see it: "/" between components, a top-level inbox as
// INBOX.
std::string DisplayFolderName(std::string_view name);
// The name as an IMAP string: as it is when it is a plain atom, else
// between double quotes with '"' and '\' escaped.
std::string QuotedFolderName(std::string_view name);

// The two arguments of LIST and LSUB read the plain way (a reference word
// or quoted text, then a quoted pattern or the whole rest of the text);
// false for a missing closing quote, a missing pattern or a part too long.
bool ReadPlainListArguments(const char* text, std::string& reference, std::string& pattern);
// A SUBSCRIBE or UNSUBSCRIBE name read the plain way: the whole text
// without its double quotes; false when it is too long.
bool ReadPlainFolderName(const char* text, std::string& name);

}  // namespace zv::imap
