// The live connection table: each connected socket of a service mapped to a
// ConnectionEntry whose text fields point into the session record, so the
// table always shows the session's current values. It is kept only while
// "Update Statistics" (root key) is 1, and a status request writes it to
// "<Activity Log Directory>\<agent name>.TXT".
//
// A process has an inbound and an outbound table; every operation holds the
// table's own mutex (waited for at most 60000 ms).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

namespace zv::runtime {

struct ConnectionEntry {
  int32_t Socket = -1;
  const char* EntryClientAddress = nullptr;
  const char* EntryCommand = nullptr;
  const char* EntryPostoffice = nullptr;
  const char* EntryUser = nullptr;
  const char* EntrySender = nullptr;        // SMTP only
  const char* EntryDomain = nullptr;        // SMTP only
  const char* EntryRemoteDomain = nullptr;  // SMTP only
  int32_t Reserved = 0;
  int32_t EntryStartTime = 0;
};

struct ConnectionTable {
  std::timed_mutex Lock;
  std::map<int32_t, ConnectionEntry*> Entries;  // the entries belong to their sessions
};

ConnectionTable& InboundConnectionTable();
ConnectionTable& OutboundConnectionTable();

// 1 added, 0 not (statistics off, mutex not had, socket already there).
int ConnectionTable_Add(ConnectionTable* table, ConnectionEntry* entry);
// 1 removed, 0 not.
int ConnectionTable_Remove(ConnectionTable* table, int32_t socket);
// 1 written (or the file could not be opened), 0 not (statistics off, bad
// agent name, mutex not had).
int ConnectionTable_Dump(ConnectionTable* table, const char* agentName);

// An agent name becomes a file name: letters, digits and "-" only, 1 to 63
// characters.
bool IsValidAgentName(std::string_view agentName);

}  // namespace zv::runtime
