// What matched filters do: the system actions on the queued item of the
// transfer agent (delete, copies, subject and header changes, notices,
// forwarded copies, programs, recipients), the mailbox rule dispositions,
// and the "Executed" line of every filter that acted.
//
// New queue items (notices, forwarded copies) are written with the full
// inbound command-file writer; programs get mail data as whole arguments
// and are started without a shell; folder names pass the name check.
#pragma once

#include <string>
#include <string_view>

#include "connectors/filterengine/criteria.h"

namespace zv::filters {

// Connector root, configuration, bad mail and quarantine directories from
// the registry; a missing value empties its setting.
int ReadDirectorySettings(FilterRun& run);

// Walks the filters after a scan; the run result (2: a mailbox rule disposed
// of the message, 1: something matched, 0: nothing). out gets the last
// "Executed" line.
int ExecuteFilterActions(FilterRun& run, MessageContext& message, std::string& out);
// A mailbox rule disposition (DELETE, JUNK, QUARANTINE, COPY, MOVE); 1.
int ApplyMessageAction(FilterRun& run, MessageContext& message, std::string_view keyword, std::string_view parameter,
                       std::string& taken, int& runResult);

int DeleteQueuedMessage(const FilterRun& run, const MessageContext& message);
int CopyToDirectory(const FilterRun& run, const MessageContext& message, std::string_view directory);
int AddSubjectPrefix(const FilterRun& run, const MessageContext& message, std::string_view prefix);
// Sets a header line of the queued message: replaces the first line of that
// name, else adds it at the end of the header. first: the line goes before
// every other one and no other line of that name stays (a trace field a
// delivery adds, such as Return-Path).
int SetQueuedMessageHeader(const FilterRun& run, const MessageContext& message, std::string_view name,
                           std::string_view value, bool inbound, bool first = false);
enum class NoticeKind { Sender, Address, Recipients };
// parameter: the template name, or for an address notice the reference.
int SendNotice(FilterRun& run, const MessageContext& message, NoticeKind kind, std::string_view parameter,
               std::string_view detail, std::string_view filterName, std::string_view description);
int ForwardMessage(FilterRun& run, const MessageContext& message, std::string_view address);
// Starts application with the arguments split at blanks (double quotes
// group), each with [ID], [CONNECTOR] and [TIME] replaced; waits for it up
// to the host's time-out, then ends it. 1 when it was started.
int RunEventCommand(const FilterRun& run, const MessageContext& message, std::string_view application,
                    std::string_view arguments);
// Header and footer annotations of the list connector's outgoing copy of
// the item: mode 1 a footer, 2 both, from <config>/POSTOFFICES/System/
// Annotations/<criteriaId>.TXT. 1 when annotated or nothing was to be done.
int AppendAnnotations(const FilterRun& run, const MessageContext& message, int mode, std::string_view criteriaId);
int CopyToMailboxFolder(const FilterRun& run, const MessageContext& message, std::string_view folder);

}  // namespace zv::filters
