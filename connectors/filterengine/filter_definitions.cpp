/*
 * Turns a scope's tab-delimited tables, and for system filters their scripts, into a FilterSet.
 * FilterFilePath derives the paths from the set's Postoffice and Mailbox, so LoadFilterSet needs
 * those names in place before it walks the filter list and fills each filter's slots from a script
 * or a criteria table. A slot's index is its criterion id throughout. The system set is a shared
 * pointer to a const set behind one mutex: a load builds a new set and replaces the pointer, while
 * holders of the old one keep it alive.
 */
#include "connectors/filterengine/filter_definitions.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/settings/tables/mtafilter.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::filters {
namespace {

constexpr size_t kIdWidth = 63;
constexpr size_t kNameWidth = 255;
constexpr size_t kScopeNameWidth = 127;
// Table lines are read up to this many characters; the rest of a longer line
// is passed over rather than taken as lines of its own.
constexpr size_t kTableLineLimit = 2047;

std::string cut(std::string_view text, size_t width) { return std::string(text.substr(0, width)); }

// The lines of a table without their line ends, each cut to the line limit.
std::vector<std::string> tableLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string data;
  if (path.empty() || !zv::path::readFile(path, data)) return lines;
  size_t start = 0;
  // Blank lines are kept, because the criteria table identifies a criterion by its line position.
  // A final line end adds no extra line: "a\n\nb\n" gives "a", "" and "b".
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t stop = end == std::string::npos ? data.size() : end;
    std::string_view line(data.data() + start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kTableLineLimit));
    start = end == std::string::npos ? data.size() : end + 1;
  }
  return lines;
}

// A decimal number as the tables hold it; ok is false when there are no digits.
int32_t numberOf(std::string_view text, bool* ok = nullptr) {
  // strtol needs a terminated string, which a view into a line does not promise, hence the copy.
  // Text without digits gives 0, the same as "0", so a caller that must tell them apart passes ok.
  std::string copy(text.substr(0, 32));
  char* end = nullptr;
  long value = strtol(copy.c_str(), &end, 10);
  if (ok) *ok = end != copy.c_str();
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Line i of the table belongs to criterion id i: the first line fills the SUBJECT slot, and lines
// past the 23rd are ignored. A criterion without a line keeps its default slot with Status 0, and
// a table that cannot be read leaves the whole filter that way.
void readCriteriaTable(const std::string& path, FilterDefinition& filter) {
  std::vector<std::string> lines = tableLines(path);
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(kCriterionCount); ++i) {
    std::vector<std::string_view> columns = columnsOf(lines[i]);
    CriterionSlot& slot = filter.Slots[i];
    ++slot.ValueCount;
    slot.Status = numberOf(column(columns, 1));
    std::string values(column(columns, 3));
    if (values.size() >= 2048) values.clear();
    // Commas become the TAB separator while ValueCount stays 1 on a fresh slot: "a,b" is stored as
    // one value of two TAB-separated words. In a script, by contrast, each token raises the count.
    for (char& c : values)
      if (c == ',') c = '\t';
    slot.Values = std::move(values);
    slot.Frequency = numberOf(column(columns, 6));
    // A row too short to hold a frequency gets 1, and so does an active criterion with 0 or a
    // negative number. An inactive one keeps what the table says, so Status 0 with Frequency 0
    // stays 0.
    if (columns.size() < 6 || (slot.Status == 1 && slot.Frequency <= 0)) slot.Frequency = 1;
  }
}

std::mutex systemSetMutex;
// Made on first use and never destroyed: a library that loads the set while
// it is itself being loaded, or releases it while the process exits, must
// not meet it before its initialiser or after its destructor.
SharedFilterSet& systemSetSlot() {
  static SharedFilterSet* slot = new SharedFilterSet();
  return *slot;
}

}  // namespace

// Gives at least one column, even for an empty line, and keeps empty ones: "a\t\tb" has three. The
// views point into the caller's text, which must outlive them.
std::vector<std::string_view> columnsOf(std::string_view line) {
  std::vector<std::string_view> columns;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    columns.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return columns;
    start = tab + 1;
  }
}

std::string_view column(const std::vector<std::string_view>& columns, size_t number) {
  return number >= 1 && number <= columns.size() ? columns[number - 1] : std::string_view();
}

// The position of a keyword is its criterion id, which also fixes the line order of the criteria
// tables and the id constants in filter_runs.cpp. Inserting or moving an entry shifts all of
// these.
const std::array<const char*, kCriterionCount> kCriterionKeywords = {
    "SUBJECT",    "BODY",      "TO",       "CC",       "TOorCC",
    "PRIORITY",   "FROM",      "SIZE",     "HASATTACHMENTSMATCHING",
    "HASANATTACHMENT",         "SECURE",   "HEADERS_CONTAIN",
    "SPAM_PROBABILITY",        "SPF",      "HASVIRUS", "ALLMESSAGES",
    "SENDERAUTH", "IPADDRESS", "ACCOUNT",  "CONNECTOR", "URLBL",
    "BOUNDARYHEADERS_CONTAIN", "IPADDRESS_WHITELISTED"};

int CriterionIdOf(std::string_view keyword) {
  for (int id = 0; id < kCriterionCount; ++id)
    if (zv::path::equalNoCase(keyword, kCriterionKeywords[id])) return id;
  return -1;
}

// The scope picks the folder and the file kind the rest. A refusal is the empty string, which
// tableLines reads as a table without lines, so callers need no separate error path.
std::string FilterFilePath(std::string_view configurationDirectory, const FilterSet& set, FilterFile file,
                           std::string_view criteriaId) {
  if (configurationDirectory.empty()) return {};
  std::string folder;
  if (set.Postoffice.empty()) {
    // A mailbox without a postoffice is no scope. Refusing it keeps such a set from falling
    // through to the system filters' folder.
    if (!set.Mailbox.empty()) return {};
    folder = zv::path::join(configurationDirectory, "FILTERS");
  } else {
    if (!zv::names::isValidComponent(set.Postoffice)) return {};
    folder = zv::path::join(zv::path::join(configurationDirectory, "Postoffices"), set.Postoffice);
    if (!set.Mailbox.empty()) {
      if (!zv::names::isValidComponent(set.Mailbox)) return {};
      folder = zv::path::join(zv::path::join(folder, "Mailboxes"), set.Mailbox);
    }
    folder = zv::path::join(folder, "RULES");
  }
  std::string path;
  if (file == FilterFile::List) {
    path = zv::path::join(folder, "FILTER.TAB");
  } else {
    // The id is checked whole rather than shortened, since a shortened id could name another
    // filter's file. Scripts exist for the system scope alone, and actions files for the system
    // and mailbox scopes but not for postoffice rules.
    if (criteriaId.size() > kIdWidth || !zv::names::isValidComponent(criteriaId)) return {};
    if (file == FilterFile::Script && !set.Postoffice.empty()) return {};
    if (file == FilterFile::Actions && !set.Postoffice.empty() && set.Mailbox.empty()) return {};
    const char* subfolder = file == FilterFile::Actions ? "ACTIONS" : "CRITERIA";
    const char* extension = file == FilterFile::Script ? ".ZVS" : ".TAB";
    path = zv::path::join(zv::path::join(folder, subfolder), std::string(criteriaId) + extension);
  }
  return zv::path::resolve(path);
}

// Leaves the filters themselves in place. LoadFilterSet clears those and the count but not
// UsesScript, so a set that is loaded again keeps its old flag unless it is reset first.
int ResetFilterSet(FilterSet& set) {
  set.FilterCount = 0;
  set.UsesScript = 0;
  return 1;
}

int LoadFilterSet(std::string_view configurationDirectory, FilterSet& set) {
  set.Postoffice = cut(set.Postoffice, kScopeNameWidth);
  set.Mailbox = cut(set.Mailbox, kScopeNameWidth);
  set.Filters.clear();
  set.FilterCount = 0;
  const bool system = set.Postoffice.empty();
  for (const std::string& line : tableLines(FilterFilePath(configurationDirectory, set, FilterFile::List))) {
    std::vector<std::string_view> columns = columnsOf(line);
    bool numeric = false;
    // Column 2 decides whether a row is loaded: "0", an empty column and plain text all skip it,
    // while any other number loads it. Skipped rows do not count towards the limit below.
    if (numberOf(column(columns, 2), &numeric) == 0 || !numeric) continue;
    // Tested when a further usable row turns up, so exactly 100 filters load without the message
    // and the 101st prints it and ends the load.
    if (set.FilterCount == kMaxFilters) {
      printf("Too Many Filters Defined\r\n");
      break;
    }
    auto filter = std::make_unique<FilterDefinition>();
    filter->FilterEntryID = cut(column(columns, 1), kIdWidth);
    filter->CriteriaID = cut(column(columns, 3), kIdWidth);
    filter->FilterName = cut(column(columns, 5), kNameWidth);
    // An id too long for its field names no files: the filter has no criteria.
    std::string_view criteriaId = column(columns, 3);
    std::string scriptPath = system ? FilterFilePath(configurationDirectory, set, FilterFile::Script, criteriaId) : "";
    std::string script;
    // A readable script replaces the criteria table entirely. If it is absent or cannot be read,
    // the filter falls back to the table.
    if (!scriptPath.empty() && zv::path::exists(scriptPath) && zv::path::readFile(scriptPath, script)) {
      filter->UsesScript = 1;
      set.UsesScript = 1;
      filter->ScriptText = std::move(script);
      ParseScriptCriteria(*filter, filter->ScriptText);
    } else {
      readCriteriaTable(FilterFilePath(configurationDirectory, set, FilterFile::Criteria, criteriaId), *filter);
    }
    set.Filters.push_back(std::move(filter));
    ++set.FilterCount;
  }
  printf("Loaded %d Filters\n", set.FilterCount);
  return 1;
}

int ReleaseFilterSet(FilterSet& set) {
  printf("Releasing %d Filters\n", set.FilterCount);
  for (size_t i = 0; i < set.Filters.size(); ++i) printf("Releasing Filter %ld\n", static_cast<long>(i + 1));
  set.Filters.clear();
  return 1;
}

int AllocateCriterionResults(const FilterSet& set, FilterRunResults& results) {
  printf("Allocating %d Results\n", set.FilterCount);
  results.Results.clear();
  // Results[i] belongs to Filters[i], so this has to run after the set is loaded and before any
  // criterion is tested.
  for (int i = 0; i < set.FilterCount; ++i) results.Results.push_back(std::make_unique<CriterionResults>());
  results.Count = set.FilterCount;
  return 1;
}

int ReleaseCriterionResults(FilterRunResults& results) {
  printf("Releasing %d Results\n", results.Count);
  results.Results.clear();
  results.Count = 0;
  return 1;
}

// Scans for "[ZV_" keyword "]" and takes what follows a comma as the value: [ZV_SUBJECT],"abc"
// sets slot 0 to Status 1 with the value abc, and a second SUBJECT token with "def" makes it abc
// TAB def with ValueCount 2. Slots are added to, not cleared, so the filter should come in fresh.
// Frequency is left alone.
int ParseScriptCriteria(FilterDefinition& filter, std::string_view text) {
  size_t position = 0;
  for (;;) {
    size_t open = text.find("[ZV_", position);
    if (open == std::string_view::npos) break;
    size_t close = text.find(']', open + 4);
    if (close == std::string_view::npos) break;
    std::string_view name = text.substr(open + 4, close - open - 4);
    position = close + 1;
    size_t next = position;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\r' || text[next] == '\n' || text[next] == '\t'))
      ++next;
    std::string argument;
    if (next >= text.size() || text[next] != ',') {
      // A token without an argument still gets a value, a lone carriage return, so its occurrence
      // does not leave the slot's text empty.
      argument = "\r";
    } else if (next + 1 < text.size() && text[next + 1] == '"') {
      size_t quote = text.find('"', close + 1);
      size_t endQuote = text.find('"', quote + 1);
      // An argument that never closes ends the parse, but the slots set by earlier tokens stay.
      if (endQuote == std::string_view::npos) break;
      argument = std::string(text.substr(quote + 1, endQuote - quote - 1));
      // Continuing behind the argument keeps a token quoted inside it from being taken as a
      // criterion of its own.
      position = endQuote + 1;
    } else {
      size_t start = close + 2;
      if (start >= text.size()) break;
      size_t paren = text.find(')', start + 1);
      if (paren == std::string_view::npos) break;
      argument = std::string(text.substr(start, paren - start));
      position = paren + 1;
    }
    int id = CriterionIdOf(name);
    // An unknown keyword is passed over together with its argument, because position has already
    // moved past both.
    if (id < 0) continue;
    CriterionSlot& slot = filter.Slots[id];
    ++slot.ValueCount;
    slot.Status = 1;
    printf("Setting Critieria:%ld:%s\n", static_cast<long>(id), argument.c_str());
    if (!slot.Values.empty()) slot.Values += '\t';
    slot.Values += argument;
  }
  return 1;
}

SharedFilterSet CurrentSystemFilterSet() {
  std::lock_guard<std::mutex> lock(systemSetMutex);
  SharedFilterSet& systemSet = systemSetSlot();
  // The slot holds a null pointer until the first load or call. Filling it here means callers
  // always get a set they can dereference.
  if (!systemSet) systemSet = std::make_shared<const FilterSet>();
  return systemSet;
}

void LoadSystemFilterSet(std::string_view configurationDirectory) {
  auto fresh = std::make_shared<FilterSet>();
  // The files are read before the lock is taken, so runs asking for the current set wait for the
  // pointer swap and not for the disk.
  LoadFilterSet(configurationDirectory, *fresh);
  std::lock_guard<std::mutex> lock(systemSetMutex);
  systemSetSlot() = std::move(fresh);
}

void ReleaseSystemFilterSet() {
  // Declared outside the locked block so that, if this was the last reference, the filters are
  // destroyed after the mutex is released. It is null when no set was ever made.
  SharedFilterSet old;
  {
    std::lock_guard<std::mutex> lock(systemSetMutex);
    old = std::move(systemSetSlot());
    systemSetSlot() = std::make_shared<const FilterSet>();
  }
  printf("Releasing %d Filters\n", old ? old->FilterCount : 0);
  // Runs still holding the old set keep it until they end.
}

int ReloadSystemFiltersIfRequested(std::string_view configurationDirectory) {
  // One reload at a time; runs go on with the old set until the new one is
  // swapped in whole.
  static std::mutex reloadMutex;
  // A second thread waits here and then reads the flag again. Once the first has written 0, it
  // returns without loading the same files twice.
  std::lock_guard<std::mutex> reloading(reloadMutex);
  if (zv::settings::storedNumber(zv::settings::mtafilter::Reload) != 1u) return 0;
  printf("Releasing %d Filters\n", CurrentSystemFilterSet()->FilterCount);
  LoadSystemFilterSet(configurationDirectory);
  zv::settings::writeNumber(zv::settings::mtafilter::Reload, 0);
  return 1;
}

}  // namespace zv::filters
