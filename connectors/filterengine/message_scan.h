// The one pass over a queued message that feeds every criterion test, and
// the action detail text whose elements fill "[ZV_...]" fields of action
// texts and notice templates.
#pragma once

#include <string>
#include <string_view>

#include "connectors/filterengine/criteria.h"

namespace zv::filters {

// Reads the message once and runs the size, Bayesian, virus, header, part
// header, attachment and body tests. 1 when the scan reached the end; 0
// when the file cannot be opened or, for system filters, the header holds
// X-ZVFilter (the suite's own notices and copies).
int ScanMessage(FilterRun& run, const MessageContext& message);

// The position just after the first colon, npos when none.
size_t SkipPastColon(std::string_view line);
// `Perform SBLRBL` of the filter settings, read once per process.
int GetPerformSBLRBL();

// "<MSG>..</MSG><CON>..</CON><ACCOUNT>..</ACCOUNT><SENDER>..</SENDER><IP>..</IP><CRITERIA>..</CRITERIA>",
// the sender without its connector brackets, at most 1023 characters.
std::string BuildActionDetail(std::string_view item, std::string_view connector, std::string_view account,
                              std::string_view sender, std::string_view clientIp, std::string_view criteria);
// "[SMTP:a@b]" gives "a@b"; other texts stay as they are.
std::string StripConnectorAddress(std::string_view address);
// Appends the filter's report fragments in id order while the whole stays below size.
void AppendCriterionReports(std::string& detail, const CriterionResults& results, size_t size);

int CountReportElements(std::string_view detail);
std::string GetReportElementName(std::string_view detail, int n);
// The text of the first <name>..</name>; false when there is none.
bool GetReportElement(std::string_view detail, std::string_view name, std::string& text);
// Bytes below 0x20, 0x7F, "=", "?" and "_" as "=XX", at most maxCharacters.
std::string EncodeQuotedPrintable(std::string_view text, size_t maxCharacters = 2047);

// Replaces "[ZV_<element>]" by each element of the detail (encoded when
// encode is set) and "[ZV_WORDLIST]" by the matched words, while the text
// stays within size.
std::string ExpandTemplateFields(std::string_view detail, std::string text, size_t size, bool encode = true);

}  // namespace zv::filters
