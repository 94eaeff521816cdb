// The criterion tests, the word matching they share and the criteria
// script. Each test visits every filter of the run's set and works on those
// whose slot for its criterion is in use, counting hits, leaving a report
// fragment and a result per value for the criteria script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectors/filterengine/filter_definitions.h"
#include "connectors/queue/message_context.h"

namespace zv::filters {

// Characters that may stand before and after a matched word.
extern const std::string_view kGeneralDelimiters;
extern const std::string_view kAddressDelimiters;
extern const std::string_view kAttachmentDelimiters;
extern const std::string_view kValueDelimiters;

// What the host binds and switches on before it runs filters.
struct EngineHostSettings {
  // The Bayesian scorer: request, its length, result buffer, in/out length; nonzero on success.
  std::function<int(const char*, int, char*, int*)> BayesianScorer;
  int BayesianEnabled = 0;
  // The antivirus provider: caller, item, connector, 1024-character result; 1 for a virus.
  std::function<int(const char*, const char*, const char*, char*)> AntivirusProvider;
  int AntivirusEnabled = 0;
  int ScriptTokenSubstitution = 0;
  int ScriptMessageMode = 0;  // 1 debug log, 2 console, else nowhere
  int UpdateStatistics = 0;
  std::function<void(std::string_view)> DebugLog;
  std::string LocalDomainName;
  std::string MailRootDirectory;
  // The postoffice connector's folder change mark (postoffice, mailbox, folder, "ADD", item).
  std::function<void(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view)>
      MarkFolderDirty;
  int ProgramTimeoutMs = 600000;  // programs of actions are ended after this
  // The URI blacklist step of the transfer agent's plug-in, run on every body
  // line while `Perform SBLRBL` is on: (message, line, the message's lookup
  // count, list name out); 1 when a link of the line leads to a listed host.
  std::function<int(const MessageContext&, std::string_view, int&, std::string&)> BodyLineLinkCheck;
};

// One run over one message: the set, its results and where files are.
struct FilterRun {
  FilterRun(const FilterSet& set, FilterRunResults& results, const EngineHostSettings& host,
            std::string configurationDirectory, std::string connectorRoot, const MessageContext* message = nullptr)
      : Set(set), Results(results), Host(host), ConfigurationDirectory(std::move(configurationDirectory)),
        ConnectorRoot(std::move(connectorRoot)), Message(message) {}
  const FilterSet& Set;
  FilterRunResults& Results;
  const EngineHostSettings& Host;
  std::string ConfigurationDirectory;
  std::string ConnectorRoot;
  const MessageContext* Message = nullptr;
  std::string BadMailDirectory;
  std::string QuarantineDirectory;
  bool SpamScored = false;
  double SpamProbability = 0;
  bool VirusScanned = false;
  int VirusResult = 0;
  std::string VirusText;
};

// 1 when pattern matches in text (see the matching rules in criteria.cpp).
int MatchWord(std::string_view text, std::string_view pattern, std::string_view delimiters, int caseSensitive);
// `Case Sensitivity` of the filter settings, read once per process.
int GetCaseSensitivity();

// The word source file of a reference or empty value, "" when none may be
// read: a file named by a reference must lie inside the configuration
// directory.
std::string WordFilePath(const FilterRun& run, std::string_view value);

int TestWordCriterion(FilterRun& run, int id, std::string_view text, std::string_view delimiters);
int TestAddressCriterion(FilterRun& run, int id, std::string_view text, std::string_view delimiters);
int TestValueCriterion(FilterRun& run, int id, std::string_view delimiters, std::string_view text);
int TestAttachmentName(FilterRun& run, int id, std::string_view line, std::string_view delimiters);
int TestHasAttachment(FilterRun& run, int id, std::string_view line);
int TestMessageSize(FilterRun& run, int id, int64_t size);
int TestSpamProbability(FilterRun& run, int id, const MessageContext& message);
int TestVirus(FilterRun& run, int id, const MessageContext& message);
int TestSenderAuthenticated(FilterRun& run, int id, int32_t status);
int SetAllMessagesCriterion(FilterRun& run, int id, std::string_view element, std::string_view text);
// Every filter using the criterion counts it met, with "<tag>value</tag>" as
// its data (at most 1024 characters) and "1" in its script slots.
int SetCriterionTagged(FilterRun& run, int id, std::string_view tag, std::string_view value);

// <root>/<connector>/<Inbound|Outgoing>[/Messages]/<item> of the message: the
// inbound queue for system filters, the outgoing one for rules; "" when the
// connector or item is no single name.
std::string QueueItemPath(const FilterRun& run, const MessageContext& message, bool messageFile);

// The attachment name of a part header line ("" when none).
std::string AttachmentNameOf(std::string_view line);

// Standard filters: the deciding criterion id (the last slot in use that
// reached its frequency), -1 when the filter did not match.
int DecidingCriterion(const FilterDefinition& filter, const CriterionResults& results);

// Wraps filter n's script with its criteria outcomes and runs it; the
// script's value (the filter matches only on exactly 1). resultData gets
// the script's result data.
int RunFilterScript(FilterRun& run, const MessageContext& message, int n, std::string& resultData);
// The wrapper program around a script body.
std::string WrapFilterScript(std::string_view script);
// Runs a function of a program; its 16-bit value, 0 on any failure. Each
// placeholder of bindings (name, value) is a string value in the script.
int RunScriptFunction(const EngineHostSettings& host, std::string_view program, std::string_view function,
                      std::string& resultData, size_t resultSize,
                      const std::vector<std::pair<std::string, std::string>>& bindings = {});
void LogScriptMessage(const EngineHostSettings& host, std::string_view text);

}  // namespace zv::filters
