// Filters as the engine loads them. A filter set holds the filters of one
// scope: system filters (no postoffice, no mailbox), postoffice rules
// (postoffice only) or mailbox rules (both). The engine reads the filter
// provider's tab-delimited files itself, in this letter case:
//   <config>/FILTERS/FILTER.TAB, FILTERS/CRITERIA/<id>.TAB, .ZVS, FILTERS/ACTIONS/<id>.TAB
//   <config>/Postoffices/<po>/RULES/...
//   <config>/Postoffices/<po>/Mailboxes/<mb>/RULES/...
// Only system filters take their criteria from a script file. Names that
// become path components must pass the name check; a filter whose names do
// not is loaded without criteria, so it never matches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::filters {

constexpr int kCriterionCount = 23;
constexpr int kMaxFilters = 100;
constexpr int kValueResultsPerCriterion = 16;

// The keyword of each criterion id; the script token is "[ZV_" keyword "]".
extern const std::array<const char*, kCriterionCount> kCriterionKeywords;
// The id of a keyword (letter case ignored), -1 for none.
int CriterionIdOf(std::string_view keyword);

struct CriterionSlot {
  int32_t Status = 0;  // 1: the criterion takes part
  std::string Values;  // TAB-separated values
  int32_t Frequency = 0;
  int32_t ValueCount = 0;
};

struct FilterDefinition {
  std::string FilterEntryID;  // up to 63 characters
  std::string CriteriaID;     // up to 63; names the criteria, script and actions files
  std::string FilterName;     // up to 255
  std::array<CriterionSlot, kCriterionCount> Slots;
  int UsesScript = 0;
  std::string ScriptText;
};

struct FilterSet {
  std::string Postoffice;  // up to 127; empty for system filters
  std::string Mailbox;     // up to 127; empty unless mailbox rules
  std::vector<std::unique_ptr<FilterDefinition>> Filters;  // in the order of evaluation
  int FilterCount = 0;
  int UsesScript = 0;
};

struct CriterionResults {
  std::array<int32_t, kCriterionCount> MetCount{};
  std::array<std::string, kCriterionCount> Report;  // up to 1023 characters each
  std::array<std::array<std::string, kValueResultsPerCriterion>, kCriterionCount> ValueResults;
};

struct FilterRunResults {
  std::vector<std::unique_ptr<CriterionResults>> Results;
  int Count = 0;
};

enum class FilterFile { List, Criteria, Script, Actions };
// The path of one of a set's files ("" when the scope has no such file or a
// name is refused). criteriaId is ignored for the list.
std::string FilterFilePath(std::string_view configurationDirectory, const FilterSet& set, FilterFile file,
                           std::string_view criteriaId = {});

int ResetFilterSet(FilterSet& set);
// Loads the scope's filters (the set must be empty) and prints
// "Loaded %d Filters".
int LoadFilterSet(std::string_view configurationDirectory, FilterSet& set);
// Destroys the filters; FilterCount stays, as callers reset before loading again.
int ReleaseFilterSet(FilterSet& set);
int AllocateCriterionResults(const FilterSet& set, FilterRunResults& results);
int ReleaseCriterionResults(FilterRunResults& results);

// Sets up the slots of a script-driven filter from the tokens its script
// names: the j-th occurrence of a criterion's token gives its value j.
int ParseScriptCriteria(FilterDefinition& filter, std::string_view scriptText);

// The process-wide system filter set. Runs take the current set and keep it
// for their whole run; a reload builds a new set and swaps it in under a
// lock, so no run ever sees a half-loaded set.
using SharedFilterSet = std::shared_ptr<const FilterSet>;
SharedFilterSet CurrentSystemFilterSet();  // an empty set before the first load
void LoadSystemFilterSet(std::string_view configurationDirectory);
void ReleaseSystemFilterSet();
// The first step of a system run: when the DWORD `Reload` of
// SOFTWARE\Zelvane\Zelvane\Agents\MTA\Filters\MTAFILTER is 1, loads the set
// again and writes Reload back as 0. 1 when it reloaded.
int ReloadSystemFiltersIfRequested(std::string_view configurationDirectory);

// The TAB-separated columns of a table line; column n counts from 1 and is
// empty past the last one.
std::vector<std::string_view> columnsOf(std::string_view line);
std::string_view column(const std::vector<std::string_view>& columns, size_t number);

}  // namespace zv::filters
