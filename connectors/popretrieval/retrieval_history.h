// The download history of an account that leaves its messages on the
// server and fetches new ones only: <mailbox folder>/<history>.TAB, one line
// per fetched message ("<seconds since 1970>\t<unique id>", CR LF between
// lines, none after the last), with .TMP (the new contents), .BAK (the
// table before the last rewrite) and .BLK (present while the table is
// replaced). Lines older than `Days to keep email history` are dropped at
// the next look-up; a look-up that drops nothing leaves the file alone.
// A conversation keeps the table it read in memory while the file is
// unchanged; the ids a conversation fetched are recorded in one rewrite of
// the table, as is dropping lines (.TMP written whole, then .TAB copied to
// .BAK and .TMP renamed over it).
#pragma once

#include <string>
#include <vector>

namespace zv::popc {

struct RetrievalContext;

// The table as a conversation last read or wrote it.
struct HistoryCache;

// <Mail Root>/<postoffice>/mailroot/<mailbox>/<history>, without ending;
// "" when a name is refused or the path would leave the mail root.
std::string HistoryBasePath(const RetrievalContext& context);

// 1 the message may be fetched; 0 its unique id is in the history.
int IsNewMessage(RetrievalContext& context);
// Adds the context's unique id with the current time; 0 when no table
// could be written.
int RecordRetrievedMessage(RetrievalContext& context);
// The same for several ids at once, in one write.
int RecordRetrievedMessages(RetrievalContext& context, const std::vector<std::string>& ids);

// The lock and replace steps.
void WaitForHistoryLock(const std::string& base);
void CreateHistoryLock(const std::string& base);
void RemoveHistoryLock(const std::string& base);
// .TAB copied to .BAK, then .TMP renamed over .TAB (tried 10 times, a second
// apart; the old table stays when it never works). True when replaced.
bool ApplyHistoryTable(const std::string& base);

// How long the lock and rename waits take (1000 ms and 61 lock waits unless
// a test shortens them).
void SetHistoryWaits(int stepMs, int lockSteps);

}  // namespace zv::popc
