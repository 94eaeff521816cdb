// What a session keeps for FETCH between commands; see cmd_fetch.cpp.
#pragma once

#include <memory>
#include <string>

struct SessionContext;
struct FetchSessionState;
struct STOREINDEXTYPE;

// SELECT and EXAMINE hand over the index they opened, so that the FETCH
// commands that follow start from it instead of reading it again.
void KeepFolderIndexForFetch(SessionContext* session, const std::string& directory,
                             std::unique_ptr<STOREINDEXTYPE> index);

// The session's kept index of the selected folder, opened (read again
// only when its file changed since); null when it cannot be read. It stays
// the session's: STORE, SEARCH and COPY borrow it for one command.
STOREINDEXTYPE* OpenSessionFolderIndex(SessionContext* session);
// Drops what the kept index holds, so that the next open reads the file
// (after a change to it that could not be saved).
void DiscardSessionFolderIndex(SessionContext* session);

// Frees the session's FETCH state; the connection thread calls it when the
// session's commands are over.
void ReleaseFetchState(SessionContext* session);
