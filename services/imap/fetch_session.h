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

// Frees the session's FETCH state; the connection thread calls it when the
// session's commands are over.
void ReleaseFetchState(SessionContext* session);
