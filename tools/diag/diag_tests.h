// The test routines that fill the report's sections (each writes rows into
// the report; those marked "own table" open and close their table).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/eventlog.h"
#include "tools/diag/diag_report.h"
#include "tools/diag/diag_run.h"

namespace zv::diag {

// Configuration and data.
std::string operatingSystemName();
bool applicationDirectoryOnPath(const std::string& applicationDirectory);
int clusterMode(const RunContext& run);
int testResidentAntivirus(const RunContext& run);
void testServerEnvironment(RunContext& run, Report& r);
void writeDataStoreRows(RunContext& run, Report& r);
// The read/write/delete test's step lines into the open cell; 1 when all passed.
int testODBCStore(Report& r, const std::string& provider, uint32_t poolingMode, const std::string& connectionString);
int countAddressMaps(const RunContext& run);
int checkSystemAddressMap(const RunContext& run);

void writeApplicationEnvironmentRows(RunContext& run, Report& r);
void testServices(Report& r);
bool isProductEventSource(std::string_view source);
bool isSignificantEvent(std::string_view source, std::string_view text);
std::string joinedEventText(const std::vector<std::string>& strings);
// The rows of the events after the 7-day cut-off; the number of Fail rows.
int scanEventLog(Report& r, const std::vector<zv::eventlog::Event>& events, time_t now);
int countQueuedItems(const std::string& folder);
void reportEventLogs(RunContext& run, Report& r);         // own table
void writeQueueStatusGraph(RunContext& run, Report& r);   // own table
void reportTCPIPSettings(RunContext& run, Report& r);
void testNetworkInterfaceCount(RunContext& run, Report& r);
void reportNetworkCards(RunContext& run, Report& r);      // own table
void reportMTASettings(Report& r);
void writeSmtpConfigurationRows(RunContext& run, Report& r);
// Entries of the SMTP access list (one filter: Mode -1, Status -1).
long countSmtpAccessEntries(const RunContext& run);
std::string queueStatusText(const Report& r, int32_t code);
void writeSmtpAccessListRow(RunContext& run, Report& r);
void writeSmtpRelayRows(RunContext& run, Report& r);
void testSMTPBindings(RunContext& run, Report& r);
void writeSmtpOutboundRows(RunContext& run, Report& r);
void writeOutboundQueueStatus(RunContext& run, Report& r);  // own table
// Sections 15 to 17 into the open DNS table (the DNS rule).
void writeDnsSections(RunContext& run, Report& r);
void writeReverseDnsBlacklistStatus(RunContext& run, Report& r);  // own table
void writeWebApplicationRows(RunContext& run, Report& r);
void reportMTAFilters(Report& r);                                  // own table
void writeAuthenticationTests(RunContext& run, Report& r);         // own heading and table
void writePostofficeStatusTests(RunContext& run, Report& r);       // own heading and table

}  // namespace zv::diag
