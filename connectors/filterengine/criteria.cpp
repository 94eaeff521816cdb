/*
 * Tests one message against a set of filters and turns the hits into a verdict per filter. The
 * caller feeds pieces of the message to the test functions, which walk the filters through
 * forEachUsing and leave a hit count, a report fragment and a result per value in the filter's
 * CriterionResults. Afterwards DecidingCriterion compares the counts with the wanted frequencies,
 * or RunFilterScript writes the value results into the filter's script and runs it, so the tests
 * have to come first. Spam and virus outcomes are kept in the FilterRun, which therefore serves a
 * single message.
 */
#include "connectors/filterengine/criteria.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/ascii.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/mtafilter_counters.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/script/criteria_script.h"

namespace zv::filters {

// Comma and full stop are not in this set: the word "offer" is not matched in "offer, now",
// because the comma after it is no delimiter.
const std::string_view kGeneralDelimiters = " \r'\"\n";
// Angle brackets and the semicolon let an address match inside a bracketed or semicolon-separated
// list.
const std::string_view kAddressDelimiters = "' \r'\"\n<>;";
// The full stop lets a bare extension match: "exe" is found in "setup.exe" with the stop before it
// and the end of the text after it.
const std::string_view kAttachmentDelimiters = " \r'\"\n;.";
// A blank is no delimiter here, so a value that is followed by more words on the same line does
// not match.
const std::string_view kValueDelimiters = ":]\r\n";

namespace {

namespace counters = zv::settings::mtafilter_counters;

constexpr size_t kReportWidth = 1023;
constexpr size_t kAttachmentNameWidth = 1022;

// Only the value 1 asks for an exact comparison; any other setting ignores ASCII letter case.
bool sameChar(char a, char b, int caseSensitive) { return caseSensitive == 1 ? a == b : zv::ascii::equalNoCase(a, b); }

// Returns a position counted from the start of text, not from the given offset. An empty piece is
// found at the offset itself as long as that lies within the text.
size_t findText(std::string_view text, std::string_view piece, size_t from, int caseSensitive) {
  if (piece.empty()) return from <= text.size() ? from : std::string_view::npos;
  // Written as a sum because text.size() - piece.size() would wrap around when the piece is longer
  // than the text.
  for (size_t i = from; i + piece.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < piece.size() && sameChar(text[i + j], piece[j], caseSensitive)) ++j;
    if (j == piece.size()) return i;
  }
  return std::string_view::npos;
}

bool compareText(std::string_view text, size_t at, std::string_view piece, int caseSensitive) {
  // The position is tested first so that the subtraction cannot wrap. An empty piece passes at any
  // position up to the end, which is what lets a pattern begin with an asterisk.
  if (at > text.size() || text.size() - at < piece.size()) return false;
  for (size_t j = 0; j < piece.size(); ++j)
    if (!sameChar(text[at + j], piece[j], caseSensitive)) return false;
  return true;
}

bool isDelimiter(std::string_view delimiters, char c) { return delimiters.find(c) != std::string_view::npos; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string cut(std::string_view text, size_t width) { return std::string(text.substr(0, width)); }

// Gives one field more than there are separators, so an empty text yields one empty field and two
// separators in a row yield an empty field between them. The fields point into text, which has to
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Value k of a slot: the whole text for a single value, else its k-th field.
std::string valueOf(const CriterionSlot& slot, int k) {
  // With a ValueCount of 1 the tabs stay in, and the tests split the value again. For the words a
  // and b with a tab between, a count of 1 credits both to value 0, while a count of 2 makes them
  // values 0 and 1. A missing field comes back empty.
  if (slot.ValueCount == 1) return slot.Values;
  std::vector<std::string_view> fields = split(slot.Values, '\t');
  return k < static_cast<int>(fields.size()) ? std::string(fields[k]) : std::string();
}

// Returns the text between the first opening tag and the next closing tag. An absent, unclosed or
// empty element all give an empty string, so callers ask hasElement when the difference matters.
std::string elementText(std::string_view text, std::string_view name) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  start += open.size();
  size_t end = text.find(close, start);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(start, end - start));
}

bool hasElement(std::string_view text, std::string_view name) {
  return text.find("<" + std::string(name) + ">") != std::string_view::npos;
}

// 11 is the length of the marker; a shorter value just compares unequal.
bool isReference(std::string_view value) { return value.substr(0, 11) == "<REFERENCE>"; }

// The lines of a word file without their line breaks; false when it cannot be read.
bool wordFileLines(const std::string& path, std::vector<std::string>& lines) {
  std::string data;
  if (path.empty() || !zv::path::readFile(path, data)) return false;
  // A file that ends in a line break yields a last empty line. It does no harm to the word test,
  // since MatchWord never matches an empty pattern.
  for (std::string_view line : split(data, '\n')) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Copied into a string because the views point into data, which ends with this function.
    lines.emplace_back(line);
  }
  return true;
}

// A folder given in a reference, as a native path inside the configuration
// directory; "" when it leads anywhere else.
std::string folderInside(std::string_view configuration, std::string_view folder) {
  std::string native = zv::path::toNative(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // The comparison with the root further down is purely textual: /cfg/../other begins with /cfg/
  // and would pass it, so parent steps are refused beforehand.
  for (std::string_view part : split(native, '/'))
    if (part == "..") return {};
  std::string root = zv::path::toNative(configuration);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // A folder that does not start with a slash is taken relative to the configuration directory,
  // and an empty one means that directory itself.
  if (native.empty() || native[0] != '/') {
    if (!native.empty() && !zv::names::isValidRelativePath(native)) return {};
    return native.empty() ? root : zv::path::join(root, native);
  }
  // Spelled exactly as the configuration directory: on a file system that
  // tells letter case apart another spelling is another folder.
  if (native == root) return root;
  // The slash right after the root has to be there, otherwise /cfg2 would count as lying inside
  // /cfg. The size test comes first so that the index is valid.
  if (native.size() > root.size() && native[root.size()] == '/' && native.compare(0, root.size(), root) == 0)
    return native;
  return {};
}

// Overwrites the former fragment, so after several hits the last word is the one reported. The cut
// comes after the tags are joined: with a 6-character opening and a 7-character closing tag, a
// word of more than 1010 characters loses the end of its closing tag.
void report(CriterionResults& results, int id, std::string_view open, std::string_view word, std::string_view close) {
  results.Report[id] = cut(std::string(open) + std::string(word) + std::string(close), kReportWidth);
}

// Results beyond the fixed number of places are dropped, so callers may loop up to ValueCount
// without checking. RunFilterScript reads such values as empty.
void setValueResult(CriterionResults& results, int id, int k, std::string text) {
  if (k >= 0 && k < kValueResultsPerCriterion) results.ValueResults[id][k] = std::move(text);
}

// Calls fn(filter, results) for each filter whose slot for id is in use.
template <typename Fn>
void forEachUsing(FilterRun& run, int id, Fn fn) {
  // Filter i belongs to result i, so the loop stops at the smallest of the declared count and the
  // two list sizes. The id is used as an index unchecked and has to be below kCriterionCount.
  int count = std::min<int>(run.Set.FilterCount, static_cast<int>(run.Set.Filters.size()));
  count = std::min<int>(count, static_cast<int>(run.Results.Results.size()));
  for (int i = 0; i < count; ++i) {
    const FilterDefinition& filter = *run.Set.Filters[i];
    if (filter.Slots[id].Status != 1) continue;
    fn(filter, *run.Results.Results[i]);
  }
}

// The copy gives strtod the terminator that a view lacks. Reading stops at the first character
// that fits no number, so a tab-separated list gives its first value, and text without a number
// gives 0.
double decimalOf(std::string_view text) {
  std::string copy(text.substr(0, 64));
  return strtod(copy.c_str(), nullptr);
}

// Reading and writing back are two steps, so one lock shared by all counters keeps threads of this
// process from losing an increment. A counter not stored yet starts from 0.
void raiseCounter(const EngineHostSettings& host, const zv::settings::Setting& counter) {
  if (!host.UpdateStatistics) return;
  static std::mutex counterMutex;
  std::lock_guard<std::mutex> lock(counterMutex);
  zv::settings::writeNumber(counter, zv::settings::storedNumber(counter).value_or(0) + 1);
}

}  // namespace

std::string QueueItemPath(const FilterRun& run, const MessageContext& message, bool messageFile) {
  std::string queue = run.Set.Postoffice.empty() ? "Inbound" : "Outgoing";
  std::string_view connector = zv::queue::FieldText(message.ConnectorName);
  std::string_view item = zv::queue::FieldText(message.MessageID);
  // Both names become parts of a path, so a value that is not a single name is refused before
  // anything is joined.
  if (!zv::names::isValidComponent(connector) || !zv::names::isValidComponent(item)) return {};
  std::string folder = zv::path::join(zv::path::join(run.ConnectorRoot, connector), queue);
  if (messageFile) folder = zv::path::join(folder, "Messages");
  return zv::path::join(folder, item);
}

namespace {

// The word test shared by word and address criteria.
void testWords(FilterRun& run, int id, std::string_view text, std::string_view delimiters, bool address) {
  const int caseSensitive = GetCaseSensitivity();
  forEachUsing(run, id, [&](const FilterDefinition& filter, CriterionResults& results) {
    const CriterionSlot& slot = filter.Slots[id];
    for (int k = 0; k < slot.ValueCount; ++k) {
      std::string value = valueOf(slot, k);
      // Addresses are cut before the value is split, so in an overlong list the last recipient may
      // be a shortened one.
      if (address) value = cut(value, kReportWidth);
      // An empty value stands for the general word file, and a missing field from valueOf counts
      // as empty too. A reference without a FILE element is handled as an ordinary word list.
      bool fromFile = value.empty() || (isReference(value) && hasElement(value, "FILE"));
      if (fromFile) {
        std::vector<std::string> lines;
        // A file that cannot be read means no hit for this value; the remaining values are still
        // tested.
        if (!wordFileLines(WordFilePath(run, value), lines)) continue;
        for (const std::string& line : lines) {
          if (!MatchWord(text, line, delimiters, caseSensitive)) continue;
          // Every matching line counts, and counts add up over calls: three matching lines raise
          // MetCount by 3 and so satisfy a frequency of 3.
          ++results.MetCount[id];
          report(results, id, "<MF-W>", line, "</MF-W>");
          printf("Message General Criteria met against [%s] in specified word file.\n", line.c_str());
          setValueResult(results, id, k, "1");
        }
        continue;
      }
      std::vector<std::string_view> words = split(value, '\t');
      if (address) printf("Processing Recipient List of %d delimiters\r\n", static_cast<int>(words.size()));
      for (std::string_view word : words) {
        if (!MatchWord(text, word, delimiters, caseSensitive)) continue;
        ++results.MetCount[id];
        if (address) {
          report(results, id, "<MF-R>", word, "</MF-R>");
          printf("Message Body Criteria Met\n");
        } else {
          report(results, id, "<MF-W>", word, "</MF-W>");
          printf("Message General Criteria met against [%s] in specified word list.\n", std::string(word).c_str());
        }
        // Only hits are written. A value without one keeps what it had, and RunFilterScript turns
        // an empty result into 0.
        setValueResult(results, id, k, "1");
      }
    }
  });
}

// The value of a header parameter such as filename= (quoted: up to the
// closing quote, else up to the next blank), "" when absent.
std::string parameterValue(std::string_view line, std::string_view name, bool notAfterFile) {
  size_t from = 0;
  for (;;) {
    size_t at = findText(line, name, from, 0);
    if (at == std::string_view::npos) return {};
    // Moves on by one character so that a hit skipped below is not found again.
    from = at + 1;
    // The shorter name= also occurs inside filename=. In filename="a.txt"; name="b.txt" the hit at
    // 4 is preceded by "file" and skipped, and the one at 18 gives b.txt.
    if (notAfterFile && at >= 4 && compareText(line, at - 4, "file", 0)) continue;
    size_t start = at + name.size();
    std::string_view rest = line.substr(start);
    std::string value;
    if (!rest.empty() && rest[0] == '"') {
      size_t end = rest.find('"', 1);
      // The closing quote's position counts the opening quote as well, hence the 1 taken off: for
      // "a b" it is 4 and three characters are kept. Without a closing quote the rest of the line
      // is the value.
      value = std::string(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    } else {
      // A semicolon directly after an unquoted value stays in it. Matching a.txt; against txt
      // still works, because the semicolon is an attachment delimiter.
      size_t end = rest.find_first_of(" \t\r\n");
      value = std::string(rest.substr(0, end));
    }
    return cut(value, kAttachmentNameWidth);
  }
}

}  // namespace

// Without an asterisk the pattern has to stand between delimiters or text ends. With asterisks,
// the part before the first one has to open the text and the last part has to end at a delimiter
// or the text's end: "in*ce" matches "invoice 12" but not "my invoice". An empty pattern matches
// nothing.
int MatchWord(std::string_view text, std::string_view pattern, std::string_view delimiters, int caseSensitive) {
  constexpr size_t npos = std::string_view::npos;
  if (pattern.empty()) return 0;
  // Two asterisks in a row switch the wildcards off: the whole pattern, asterisks included, is
  // looked for literally, ignoring case and delimiters.
  if (pattern.find("**") != npos) return findText(text, pattern, 0, 0) != npos ? 1 : 0;
  if (pattern.find('*') == npos) {
    size_t at = findText(text, pattern, 0, caseSensitive);
    if (at == npos) return 0;
    size_t end = at + pattern.size();
    bool before = at == 0 || isDelimiter(delimiters, text[at - 1]);
    bool after = end == text.size() || isDelimiter(delimiters, text[end]);
    return before && after ? 1 : 0;
  }
  size_t t = 0;
  std::string_view p = pattern;
  for (;;) {
    if (t == npos) return 0;
    size_t star = p.find('*');
    // The first round compares the part before the first asterisk at position 0; later rounds
    // check the part that the previous round located.
    if (!compareText(text, t, p.substr(0, star), caseSensitive)) return 0;
    p = p.substr(star + 1);
    size_t further = p.find('*');
    if (further != npos) {
      // Middle parts are located without regard to case, and the comparison in the next round then
      // applies caseSensitive. With 1, "a*B*" locates the b of "axb" but fails there.
      t = findText(text, p.substr(0, further), t, 0);
    } else {
      // A closing asterisk accepts whatever follows, so "inv*" matches "invoice" and a single
      // asterisk matches even an empty text.
      if (p.empty()) return 1;
      t = findText(text, p, t, caseSensitive);
    }
    if (t == npos) {
      // p is not empty here: either another asterisk follows in it, or the empty rest has already
      // returned.
      if (isAsciiLetter(p[0])) {
        char other = (p[0] >= 'a' && p[0] <= 'z') ? static_cast<char>(p[0] - 'a' + 'A')
                                                  : static_cast<char>(p[0] - 'A' + 'a');
        t = text.find(other);
      }
    }
    if (further == npos) break;
  }
  // The position may come from the search for a single letter above, so the whole last part is
  // compared again.
  if (t == npos || !compareText(text, t, p, caseSensitive)) return 0;
  size_t end = t + p.size();
  return end == text.size() || isDelimiter(delimiters, text[end]) ? 1 : 0;
}

// The setting is fetched on the first call, and C++ lets just one thread initialise the static. A
// changed setting takes effect in the next process.
int GetCaseSensitivity() {
  static const int value = static_cast<int>(zv::settings::readNumber(zv::settings::mtafilter::CaseSensitivity));
  return value;
}

std::string WordFilePath(const FilterRun& run, std::string_view value) {
  const std::string& config = run.ConfigurationDirectory;
  if (config.empty()) return {};
  std::string path;
  // An empty value leads to the shared pattern file under FILTERS/PATTERNS, for system filters and
  // rules alike.
  if (value.empty()) {
    path = zv::path::join(zv::path::join(zv::path::join(config, "FILTERS"), "PATTERNS"), "MTAFILER-GENERAL.TXT");
    return zv::path::resolve(path);
  }
  if (!isReference(value) || !hasElement(value, "FILE")) return {};
  std::string name = elementText(value, "FILE");
  // An overlong name is refused rather than cut, since a cut name would mean another file.
  if (name.size() > 63 || !zv::names::isValidComponent(name)) return {};
  // A PATH element takes precedence over the default folders, which depend on the postoffice and
  // mailbox of the set.
  if (hasElement(value, "PATH")) {
    std::string folderText = elementText(value, "PATH");
    if (folderText.size() > 1023) return {};
    std::string folder = folderInside(config, folderText);
    if (folder.empty()) return {};
    path = zv::path::join(folder, name);
  } else if (run.Set.Postoffice.empty()) {
    path = zv::path::join(zv::path::join(zv::path::join(config, "FILTERS"), "PATTERNS"), name);
  } else {
    // Rules keep their files under Postoffices/name/RULES, or
    // Postoffices/name/Mailboxes/name/RULES for a mailbox. Both names are checked because they
    // become folders of the path.
    if (!zv::names::isValidComponent(run.Set.Postoffice)) return {};
    path = zv::path::join(zv::path::join(config, "Postoffices"), run.Set.Postoffice);
    if (!run.Set.Mailbox.empty()) {
      if (!zv::names::isValidComponent(run.Set.Mailbox)) return {};
      path = zv::path::join(zv::path::join(path, "Mailboxes"), run.Set.Mailbox);
    }
    path = zv::path::join(zv::path::join(path, "RULES"), name);
  }
  return zv::path::resolve(path);
}

// Returns 1 whether or not a word matched; the outcome is in run.Results. The other test functions
// do the same.
int TestWordCriterion(FilterRun& run, int id, std::string_view text, std::string_view delimiters) {
  testWords(run, id, text, delimiters, false);
  return 1;
}

// Differs from the word test in the report's tag and console text, and in cutting each value to
// 1023 characters.
int TestAddressCriterion(FilterRun& run, int id, std::string_view text, std::string_view delimiters) {
  testWords(run, id, text, delimiters, true);
  return 1;
}

// Takes the delimiters before the text, unlike the other word tests; both are string views, so the
// compiler does not notice a swap. Word files are not read here: an empty value never matches and
// a reference is compared as plain text.
int TestValueCriterion(FilterRun& run, int id, std::string_view delimiters, std::string_view text) {
  const int caseSensitive = GetCaseSensitivity();
  forEachUsing(run, id, [&](const FilterDefinition& filter, CriterionResults& results) {
    const CriterionSlot& slot = filter.Slots[id];
    for (int k = 0; k < slot.ValueCount; ++k) {
      std::string value = valueOf(slot, k);
      for (std::string_view word : split(value, '\t')) {
        if (!MatchWord(text, word, delimiters, caseSensitive)) continue;
        ++results.MetCount[id];
        report(results, id, "<MF-E>", word, "</MF-E>");
        setValueResult(results, id, k, "1");
      }
    }
  });
  return 1;
}

std::string AttachmentNameOf(std::string_view line) {
  std::string name = parameterValue(line, "filename=", false);
  // The name= parameter counts only when filename= is absent or empty.
  return name.empty() ? parameterValue(line, "name=", true) : name;
}

int TestAttachmentName(FilterRun& run, int id, std::string_view line, std::string_view delimiters) {
  const int caseSensitive = GetCaseSensitivity();
  std::string fileName = parameterValue(line, "filename=", false);
  std::string plainName = parameterValue(line, "name=", true);
  forEachUsing(run, id, [&](const FilterDefinition& filter, CriterionResults& results) {
    const CriterionSlot& slot = filter.Slots[id];
    for (int k = 0; k < slot.ValueCount; ++k) {
      std::string value = valueOf(slot, k);
      for (std::string_view word : split(value, '\t')) {
        bool hit = !fileName.empty() && MatchWord(fileName, word, delimiters, caseSensitive);
        // The second name is tried only if the first did not match, so a word counts once per line
        // even when both fit. For example "*.exe" matches setup.exe, as its last part ends with
        // the text.
        if (!hit && !plainName.empty()) hit = MatchWord(plainName, word, delimiters, caseSensitive);
        if (!hit) continue;
        ++results.MetCount[id];
        report(results, id, "<MF-A>", word, "</MF-A>");
        setValueResult(results, id, k, "1");
        printf("Attachment Criteria Met\n");
      }
    }
  });
  return 1;
}

int TestHasAttachment(FilterRun& run, int id, std::string_view line) {
  forEachUsing(run, id, [&](const FilterDefinition&, CriterionResults& results) {
    // Further lines are ignored after the first hit, so the count stays at 1 however many
    // attachments the message has.
    if (results.MetCount[id] != 0) return;
    // Searching for name= finds filename= as well.
    if (findText(line, "name=", 0, 0) != std::string_view::npos) {
      results.MetCount[id] = 1;
      results.Report[id] = "<MF-HA>1</MF-HA>";
      printf("Message Body Has Attachment Criteria Met\n");
    }
    // Written on every line up to the first hit, so a script gets 0 for a message without
    // attachments.
    for (int k = 0; k < kValueResultsPerCriterion; ++k) setValueResult(results, id, k, std::to_string(results.MetCount[id]));
  });
  return 1;
}

int TestMessageSize(FilterRun& run, int id, int64_t size) {
  printf("Message Size detected as %ld\r\n", static_cast<long>(size));
  forEachUsing(run, id, [&](const FilterDefinition& filter, CriterionResults& results) {
    const CriterionSlot& slot = filter.Slots[id];
    // The size has to exceed the limit, whose fraction is dropped: with 10.9 the limit is 10, so
    // 10 is no hit and 11 is one. With several values the first one decides here, because
    // decimalOf stops at the tab.
    if (size > static_cast<int64_t>(decimalOf(slot.Values))) {
      results.MetCount[id] = 1;
      results.Report[id] = cut("<SZ>" + std::to_string(size) + "</SZ><SZL>" + slot.Values + "</SZL>", kReportWidth);
    }
    for (int k = 0; k < slot.ValueCount; ++k) {
      std::string value = valueOf(slot, k);
      // A value that begins with a carriage return hands the script the size itself instead of 1
      // or 0, so that the script can do the comparing.
      if (!value.empty() && value[0] == '\r')
        setValueResult(results, id, k, std::to_string(size));
      else
        setValueResult(results, id, k, size > static_cast<int64_t>(decimalOf(value)) ? "1" : "0");
    }
  });
  return 1;
}

int TestSpamProbability(FilterRun& run, int id, const MessageContext& message) {
  // With scoring switched off the criterion records nothing at all, not even a report.
  if (run.Host.BayesianEnabled != 1) return 1;
  forEachUsing(run, id, [&](const FilterDefinition& filter, CriterionResults& results) {
    if (!run.SpamScored) {
      // Set before the call, so the scorer runs at most once for the message. If it fails or is
      // not bound, the probability stays 0 for all filters.
      run.SpamScored = true;
      run.SpamProbability = 0;
      if (run.Host.BayesianScorer) {
        std::string request = "<FILENAME>" + QueueItemPath(run, message, true) + "</FILENAME><CMDFILE>" +
                              QueueItemPath(run, message, false) + "</CMDFILE>";
        char result[1024] = {};
        // One byte less than the buffer is offered, which leaves room for the terminator set after
        // the call.
        int length = sizeof(result) - 1;
        if (run.Host.BayesianScorer(request.c_str(), static_cast<int>(request.size()), result, &length)) {
          result[sizeof(result) - 1] = '\0';
          run.SpamProbability = decimalOf(elementText(result, "SP"));
        }
      }
      raiseCounter(run.Host, counters::BayesianTotalScans);
    }
    const CriterionSlot& slot = filter.Slots[id];
    double threshold = decimalOf(slot.Values);
    // The slot's overall threshold and each exceeded value add to MetCount separately, so a
    // probability of 0.9 against the single value 0.5 gives 2.
    if (run.SpamProbability > threshold) {
      ++results.MetCount[id];
      raiseCounter(run.Host, counters::BayesianDetections);
    }
    for (int k = 0; k < slot.ValueCount; ++k) {
      double value = decimalOf(valueOf(slot, k));
      if (run.SpamProbability > value) {
        ++results.MetCount[id];
        char text[64];
        snprintf(text, sizeof text, "%f", run.SpamProbability);
        setValueResult(results, id, k, text);
        // The report names the last value exceeded, or the overall threshold when there was none.
        threshold = value;
      }
    }
    char fragment[160];
    snprintf(fragment, sizeof fragment, "<BFV>%f</BFV><BFT>%f</BFT>", run.SpamProbability, threshold);
    // Written without a hit too, so the score can be seen for a filter that did not match.
    results.Report[id] = fragment;
  });
  return 1;
}

int TestVirus(FilterRun& run, int id, const MessageContext& message) {
  if (run.Host.AntivirusEnabled != 1) return 1;
  forEachUsing(run, id, [&](const FilterDefinition&, CriterionResults& results) {
    if (!run.VirusScanned) {
      // As with the spam score, the first filter that needs the scan triggers it and the others
      // reuse the result. Without a provider the result stays 0.
      run.VirusScanned = true;
      if (run.Host.AntivirusProvider) {
        raiseCounter(run.Host, counters::AntivirusTotalScans);
        char text[1024] = {};
        std::string item(zv::queue::FieldText(message.MessageID));
        std::string connector(zv::queue::FieldText(message.ConnectorName));
        run.VirusResult = run.Host.AntivirusProvider("MTAFILTER", item.c_str(), connector.c_str(), text);
        // Makes sure the text ends inside the buffer, whatever the provider wrote into it.
        text[sizeof(text) - 1] = '\0';
        run.VirusText = text;
      }
    }
    if (run.VirusResult == 1) {
      raiseCounter(run.Host, counters::AntivirusDetected);
      ++results.MetCount[id];
      results.Report[id] = cut(run.VirusText, kReportWidth);
    }
    // The provider's code is passed on as it is. A code other than 0 or 1 reaches the script
    // although it counts as no hit.
    for (int k = 0; k < kValueResultsPerCriterion; ++k) setValueResult(results, id, k, std::to_string(run.VirusResult));
  });
  return 1;
}

int TestSenderAuthenticated(FilterRun& run, int id, int32_t status) {
  forEachUsing(run, id, [&](const FilterDefinition& filter, CriterionResults& results) {
    // An empty value reads as 0 and therefore matches status 0.
    if (status == static_cast<int32_t>(decimalOf(filter.Slots[id].Values))) {
      ++results.MetCount[id];
      results.Report[id] = "<MF-ES>1</MF-ES>";
    }
    // The script gets the status itself, not whether it matched.
    for (int k = 0; k < kValueResultsPerCriterion; ++k) setValueResult(results, id, k, std::to_string(status));
  });
  return 1;
}

int SetAllMessagesCriterion(FilterRun& run, int id, std::string_view element, std::string_view text) {
  return SetCriterionTagged(run, id, element, text);
}

// Tests nothing: the caller has already established the hit. Each call adds one to the count and
// replaces the report.
int SetCriterionTagged(FilterRun& run, int id, std::string_view tag, std::string_view value) {
  forEachUsing(run, id, [&](const FilterDefinition&, CriterionResults& results) {
    ++results.MetCount[id];
    results.Report[id] =
        cut("<" + std::string(tag) + ">" + std::string(value) + "</" + std::string(tag) + ">", kReportWidth);
    for (int k = 0; k < kValueResultsPerCriterion; ++k) setValueResult(results, id, k, "1");
  });
  return 1;
}

int DecidingCriterion(const FilterDefinition& filter, const CriterionResults& results) {
  // The loop does not stop at a match, so the highest id wins. One criterion that reaches its
  // frequency is enough, and a slot in use with frequency 0 matches without any hit.
  int deciding = -1;
  for (int id = 0; id < kCriterionCount; ++id)
    if (filter.Slots[id].Status == 1 && results.MetCount[id] >= filter.Slots[id].Frequency) deciding = id;
  return deciding;
}

void LogScriptMessage(const EngineHostSettings& host, std::string_view text) {
  // In mode 1 the text is dropped when no debug log is bound.
  if (host.ScriptMessageMode == 1) {
    if (host.DebugLog) host.DebugLog(text);
  } else if (host.ScriptMessageMode == 2) {
    // Written by length because a string view need not end in a terminator.
    fwrite(text.data(), 1, text.size(), stdout);
  }
}

// The script becomes the body of ZV_Execute and reports by setting FilterResult, which starts at
// 0; a script that leaves it alone does not match. ZVResultData is declared outside the function
// so that ZV_GetResultData can still read it afterwards.
std::string WrapFilterScript(std::string_view script) {
  std::string program =
      "Dim ZVResultData\r\n"
      "ZVResultData = \"SCRIPT\"\r\n"
      "Function ZV_GetResultData()\r\n"
      "ZV_GetResultData=ZVResultData\r\n"
      "End Function\r\n"
      "Function CriteriaMet(Value,Condition)\r\n"
      "\tCriteriaMet=(Value<>0)\r\n"
      "End Function\r\n"
      "Function ZV_Execute\r\n"
      "\tFilterResult=0\r\n";
  program += script;
  program += "\r\nZV_Execute = FilterResult\r\nEnd Function\r\n";
  return program;
}

int RunScriptFunction(const EngineHostSettings& host, std::string_view program, std::string_view function,
                      std::string& resultData, size_t resultSize,
                      const std::vector<std::pair<std::string, std::string>>& bindings) {
  // Logs the error and returns 0, so that failure paths can return its result directly.
  auto fail = [&](long code, std::string_view text) {
    char line[512];
    snprintf(line, sizeof line, "Zelvane Filter Script incurred an error: (%ld) %s\n", code,
             std::string(text.substr(0, 128)).c_str());
    LogScriptMessage(host, line);
    return 0;
  };
  std::vector<std::string> placeholders;
  // The compiler has to know the placeholder names in advance; their values are set only after
  // compiling and so are not parsed as program text.
  for (const auto& binding : bindings) placeholders.push_back(binding.first);
  std::vector<zv::script::ScriptError> errors;
  auto script = zv::script::Script::compile(program, errors, {}, placeholders);
  if (!script) {
    LogScriptMessage(host, "Syntax Error Occured in Filtering Script\n");
    return errors.empty() ? fail(0, "") : fail(errors[0].line, errors[0].message);
  }
  // A plain text search that ignores case, so the name passes wherever it stands in the program.
  if (findText(program, function, 0, 0) == std::string_view::npos) {
    LogScriptMessage(host, "Error executing script. Script does not define a function with the nominated name.\n");
    return 0;
  }
  for (const auto& binding : bindings) script->setPlaceholder(binding.first, binding.second);
  LogScriptMessage(host, "Script Follows:\n");
  LogScriptMessage(host, std::string(program) + "\n");
  zv::script::CallResult result = script->call(function);
  if (!result.ok) {
    LogScriptMessage(host, "Script failed. 'ZV_Execute()' function returned value = 0.\n");
    return fail(result.error.line, result.error.message);
  }
  LogScriptMessage(host, "Script executed successfully.\n");
  int32_t value = zv::script::resultCode(result.value);
  // Result data is fetched only for a nonzero value. Testing resultSize first keeps resultSize - 1
  // from wrapping.
  if (value != 0 && resultSize > 0 && findText(program, "ZV_GetResultData", 0, 1) != std::string_view::npos) {
    zv::script::CallResult data = script->call("ZV_GetResultData");
    // When this second call fails, resultData keeps the caller's content and the value is still
    // returned.
    if (data.ok) resultData = cut(data.value.toText(), resultSize - 1);
  }
  char line[96];
  snprintf(line, sizeof line, "Function Returned Value = %ld.\n", static_cast<long>(value));
  LogScriptMessage(host, line);
  return value;
}

int RunFilterScript(FilterRun& run, const MessageContext& message, int n, std::string& resultData) {
  // n counts from 1. A number outside the set gives 0, which the caller takes as no match.
  if (n < 1 || n > static_cast<int>(run.Set.Filters.size()) || n > static_cast<int>(run.Results.Results.size()))
    return 0;
  const FilterDefinition& filter = *run.Set.Filters[n - 1];
  const CriterionResults& results = *run.Results.Results[n - 1];
  // Works on a copy, as the tokens are replaced in place and the definition is shared.
  std::string text = filter.ScriptText;
  // Message values are bound as text values, so what a subject holds is
  // never read as script.
  std::vector<std::pair<std::string, std::string>> bindings;
  if (run.Host.ScriptTokenSubstitution) {
    bindings = {{"%IPADDRESS%", std::string(zv::queue::FieldText(message.ClientIP))},
                {"%POSTOFFICE%", std::string(zv::queue::FieldText(message.Account))},
                {"%SENDER%", std::string(zv::queue::FieldText(message.Sender))},
                {"%RECIPIENTS%", std::string(zv::queue::FieldText(message.Recipients))},
                {"%SUBJECT%", std::string(zv::queue::FieldText(message.Subject))}};
  }
  for (int id = 0; id < kCriterionCount; ++id) {
    std::string token = std::string("[ZV_") + kCriterionKeywords[id] + "]";
    // Each value replaces the first token still left, so the order of tokens follows the order of
    // values: results 1 and empty turn two tokens of the criterion into 1 and 0. Tokens beyond
    // ValueCount stay in the script.
    for (int j = 0; j < filter.Slots[id].ValueCount; ++j) {
      std::string v = j < kValueResultsPerCriterion ? results.ValueResults[id][j] : std::string();
      printf("Checking Filter[%ld]Criteria[%ld]::(%s)->%ld\n", static_cast<long>(n), static_cast<long>(id), v.c_str(),
             static_cast<long>(v.empty() ? 0 : static_cast<unsigned char>(v[0])));
      std::string replacement;
      if (!v.empty() && v != "0") {
        printf("Setting True value %s\n", v.c_str());
        // Value results are numbers the tests wrote; anything else counts as a hit.
        bool numeric = v.find_first_not_of("0123456789.-") == std::string::npos;
        replacement = numeric ? v : "1";
      } else {
        printf("Setting False\n");
        replacement = "0";
      }
      // Tokens are found in any letter case. A replaced token is gone from the text, which is what
      // moves the next search on to the following one.
      size_t at = findText(text, token, 0, 0);
      if (at != std::string::npos) text.replace(at, token.size(), replacement);
    }
  }
  // Wrapped only after the replacement, so tokens are looked for in the filter's own script and
  // not in the wrapper. At most 1023 characters of result data come back.
  return RunScriptFunction(run.Host, WrapFilterScript(text), "ZV_Execute", resultData, 1024, bindings);
}

}  // namespace zv::filters
