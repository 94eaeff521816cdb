// What a session keeps of its selected folder between commands: the folder
// (its index read again only when its file changed) and, for FETCH, the
// structure of the message fetched last; see cmd_fetch.cpp.
#pragma once

#include <memory>
#include <string>

#include "store/api/mail_folder.h"

namespace zv::imap {

struct Session;
struct FetchSessionState;

// SELECT and EXAMINE hand over the folder they opened, so that the commands
// that follow start from it instead of reading its index again.
void KeepSelectedMailFolder(Session& session, std::unique_ptr<zv::store::MailFolder> folder);

// The session's selected folder, brought up to date as the options say
// (checkFlags false: only an index file that changed is read again); null
// when nothing is selected or its index cannot be read. It stays the
// session's: the commands borrow it for one command.
zv::store::MailFolder* SessionMailFolder(Session& session, bool checkFlags);
// The folder the session keeps, as it is (null when none).
zv::store::MailFolder* KeptMailFolder(Session& session);

// Frees what the session keeps; the connection thread calls it when the
// session's commands are over, SELECT before it opens another folder.
void ReleaseFetchState(Session& session);

}  // namespace zv::imap
