// The test routines that fill the report's sections (each writes rows into
// the report; those marked "own table" open and close their table).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/eventlog.h"
#include "tools/diag/diag_report.h"
#include "tools/diag/diag_run.h"

struct SMTPDomainRecord;

namespace zv::diag {

// The SMTP connector's debug and activity logs: their locks are made at
// the start of the run; lines go where the connector's modes say.
void openSmtpLogs(const RunContext& run);
void writeDebugLog(const std::string& text);
void closeSmtpLogs();

// The fronts and the DNS library, bound once per run.
void loadProviderSet(const RunContext& run);
void unloadProviderSet();
bool smtpProviderLoaded();
// 1 found, 0 none, -1 when the export is missing.
int smtpDomainFind(SMTPDomainRecord& record, bool first);
int resolveMailExchangers(const std::string& domain, std::string& hosts);
int checkDnsRecord(const std::string& name, std::string& answer, const char* className, const char* typeName);

// Configuration and data.
std::string operatingSystemName();
bool applicationDirectoryOnPath(const std::string& applicationDirectory);
// Registered with the service manager under that name.
bool serviceInstalled(const char* name);
// The SMTP connector's service, which this suite does not have: the SMTP
// and DNS sections check what nothing here reads unless one is installed.
inline constexpr const char* kSmtpConnectorService = "ZVSMTPCS";
int clusterMode(const RunContext& run);
int testResidentAntivirus(const RunContext& run);
void testServerEnvironment(RunContext& run, Report& r);
void writeDataStoreRows(RunContext& run, Report& r);
// The read/write/delete test's step lines into the open cell; 1 when all passed.
int testODBCStore(Report& r, const std::string& provider, uint32_t poolingMode, const std::string& connectionString);
int countAddressMaps(const RunContext& run);
int checkSystemAddressMap(const RunContext& run);

// 1 when an entry of the target's list names the account, 0 when none does
// (or no such account or key), -1 when the descriptor cannot be read.
int accountHasAccess(const std::string& account, const std::string& target);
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
// This machine's IPv4 addresses (ZELVANE_INTERFACE_ADDRESSES pins them).
bool localAddresses(std::vector<std::string>& out);
// The greeting at address:port (one second to answer); the first address
// that connects goes into localSmtpAddress when that is empty.
int probeSmtpBanner(const std::string& address, int port, std::string& greeting, std::string& localSmtpAddress);
// How long hosted domains are looked up before the rest are skipped.
std::chrono::steady_clock::duration& hostedDomainTimeLimitSetting();
std::chrono::steady_clock::duration hostedDomainTimeLimit();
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
// The web server's answers, from its configuration store.
int iisMajorVersion();
// 6 worker process isolation, 5 IIS 5 isolation, 0 no answer.
int iisIsolationMode();
int isAccountInGroup(const std::string& account, const std::string& group);
bool isApplicationRootPath(const std::string& path, const std::string& application);
// Findings into the open cell; 1 when there were none. processorPath is the
// first .aspx processor met in the run, which later sites are held to.
int testISAPIFilters(Report& r);
int testWebSites(Report& r, const std::string& application, std::string& processorPath);
int testVirtualDirectory(Report& r, const std::string& path, const std::string& description,
                         std::string& processorPath);
// The ASP rows of the web service extension list.
void reportWebServiceExtensions(Report& r);
void writeWebApplicationRows(RunContext& run, Report& r);
void reportMTAFilters(Report& r);                                  // own table
void writeAuthenticationTests(RunContext& run, Report& r);         // own heading and table
void writePostofficeStatusTests(RunContext& run, Report& r);       // own heading and table

}  // namespace zv::diag
