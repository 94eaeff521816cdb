// What a session keeps for FETCH between commands; see cmd_fetch.cpp.
#pragma once

struct SessionContext;
struct FetchSessionState;

// Frees the session's FETCH state; the connection thread calls it when the
// session's commands are over.
void ReleaseFetchState(SessionContext* session);
