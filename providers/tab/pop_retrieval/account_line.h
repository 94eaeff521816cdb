// One line of POPRETREIVER.TAB: a POPRetrieverRecord as 13 TAB-separated
// columns,
//   Status LocalPostoffice LocalMailbox APOP Port MailServer UserName Password
//   DownloadNewOnly CheckEvery LastUsed LeaveOnServer DownloadedMessagesFile
// with the password in its scrambled form (common/scrambler.h); a password
// stored in clear by an older table still reads. Columns are read the way
// GetToken splits a line, so a column that a line lacks reads as empty.
#pragma once

#include <cstdint>
#include <string>

#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"

namespace zv::pctd {

inline constexpr int kAccountColumns = 13;
// What one table line may hold before its line end.
inline constexpr size_t kLongestAccountLine = 1022;

// The line for a record, its password scrambled with `seed`.
std::string AccountLine(const POPRetrieverRecord& record, int32_t seed);
// Fills every field from the line; the password comes back in clear.
void FillAccount(POPRetrieverRecord& record, const std::string& line);

std::string HistoryNameOf(const std::string& line);
// The line with its last column set to `name` (missing columns added empty).
std::string WithHistoryName(const std::string& line, const std::string& name);

// Add's duplicate test, Edit and Remove: Port, LocalPostoffice, MailServer
// and UserName, where an empty text or -1 in the query matches anything.
bool MatchesAccount(const POPRetrieverRecord& query, const std::string& line);
// FindNext: those and Status and LocalMailbox, with the same wildcards.
bool MatchesFind(const POPRetrieverRecord& query, const std::string& line);
// Get: LocalPostoffice, Port, MailServer and UserName all equal, no wildcard.
bool SameIdentity(const POPRetrieverRecord& query, const std::string& line);
// True when the line's Port, MailServer or UserName differ from the record's:
// the account now points at another remote mailbox.
bool OtherRemoteMailbox(const POPRetrieverRecord& record, const std::string& line);

// The line's LocalPostoffice and LocalMailbox.
std::string PostofficeOf(const std::string& line);
std::string MailboxOf(const std::string& line);

// True when every text of the record can be one column: no TAB, CR or LF.
bool HasColumnTexts(const POPRetrieverRecord& record);

}  // namespace zv::pctd
