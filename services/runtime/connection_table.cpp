// The live connection tables and their dump.
#include "services/runtime/connection_table.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "common/clock.h"
#include "common/registry_access.h"
#include "common/settings/tables/root.h"
#include "platform/paths.h"

namespace zv::runtime {

namespace {

// Keeps the process's live connections in an inbound and an outbound table, keyed by socket, and
// writes a table on request as a TAB-separated text file in the activity log directory. Adding,
// removing and dumping return 0 unless the UpdateStatistics setting is 1, or when the table's lock
// is not free within 60 seconds. The tables hold the callers' pointers, so an entry must be
// removed before its memory is released.
constexpr auto kTableWait = std::chrono::milliseconds(60000);

bool statisticsOn() {
  return zv::settings::readNumber(zv::settings::root::UpdateStatistics) == 1;
}

const char* shown(const char* text) { return text ? text : ""; }

}  // namespace

ConnectionTable& InboundConnectionTable() {
  // Allocated and never deleted, so threads still running while the process ends can go on using
  // the table.
  static ConnectionTable* table = new ConnectionTable;
  return *table;
}

ConnectionTable& OutboundConnectionTable() {
  static ConnectionTable* table = new ConnectionTable;
  return *table;
}

bool IsValidAgentName(std::string_view agentName) {
  // The name becomes a file name in the dump, so letters, digits and "-" are all it may hold:
  // SMTP-IN passes, "A.B" and "..\X" do not.
  if (agentName.empty() || agentName.size() > 63) return false;
  for (char c : agentName) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

int ConnectionTable_Add(ConnectionTable* table, ConnectionEntry* entry) {
  if (!table || !entry || !statisticsOn()) return 0;
  std::unique_lock<std::timed_mutex> guard(table->Lock, kTableWait);
  if (!guard.owns_lock()) return 0;
  // A socket already in the table keeps its old entry, and the call returns 0.
  return table->Entries.emplace(entry->Socket, entry).second ? 1 : 0;
}

int ConnectionTable_Remove(ConnectionTable* table, int32_t socket) {
  if (!table || !statisticsOn()) return 0;
  std::unique_lock<std::timed_mutex> guard(table->Lock, kTableWait);
  if (!guard.owns_lock()) return 0;
  return table->Entries.erase(socket) ? 1 : 0;
}

int ConnectionTable_Dump(ConnectionTable* table, const char* agentName) {
  if (!table || !statisticsOn()) return 0;
  const std::string agent = agentName ? agentName : "";
  if (!IsValidAgentName(agent)) return 0;
  char folder[1024] = "";
  if (!GetActivityLogDirectory(folder) || !folder[0]) return 0;
  const std::string path = zv::path::resolve(zv::path::join(zv::path::toNative(folder), agent + ".TXT"));
  // The old dump goes before the lock is tried, so after a timeout there is no file rather than an
  // outdated one.
  zv::path::removeFile(path);
  const long now = static_cast<long>(GetUnixTime());

  std::unique_lock<std::timed_mutex> guard(table->Lock, kTableWait);
  if (!guard.owns_lock()) return 0;
  const bool outbound = zv::path::equalNoCase(agent, "SMTP-OU");
  const bool smtpInbound = zv::path::equalNoCase(agent, "SMTP-IN");
  std::string dump;
  if (outbound)
    dump = "Elapse\tSocket\tClientIP\tDomain\tSender\tCommand\tPostoffice\tUser\n";
  else if (smtpInbound)
    dump = "Elapse\tSocket\tClientIP\tRemote Domain\tSender\tCommand\tPostoffice\tUser\n";
  else
    dump = "Elapse\tSocket\tClientIP\tCommand\tPostoffice\tUser\n";
  for (const auto& [socket, e] : table->Entries) {
    char line[4096];
    // An entry started at 100 and dumped at 160 shows "60 secs".
    const long elapsed = now - static_cast<long>(e->EntryStartTime);
    if (outbound || smtpInbound)
      std::snprintf(line, sizeof line, "%ld secs\t%ld\t%s\t%s\t%s\t%s\t%s\t%s\n", elapsed, static_cast<long>(socket),
                    shown(e->EntryClientAddress), shown(outbound ? e->EntryDomain : e->EntryRemoteDomain),
                    shown(e->EntrySender), shown(e->EntryCommand), shown(e->EntryPostoffice), shown(e->EntryUser));
    else
      std::snprintf(line, sizeof line, "%ld secs\t%ld\t%s\t%s\t%s\t%s\n", elapsed, static_cast<long>(socket),
                    shown(e->EntryClientAddress), shown(e->EntryCommand), shown(e->EntryPostoffice),
                    shown(e->EntryUser));
    dump += line;
  }
  zv::path::writeFileAtomic(path, dump);
  return 1;
}

}  // namespace zv::runtime
