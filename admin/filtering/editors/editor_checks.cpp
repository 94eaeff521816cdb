// The editors' checks and text helpers.
#include "admin/filtering/editors/editor_checks.h"

#include <cctype>
#include <cmath>

#include "admin/common/list_compare.h"
#include "admin/console/validation.h"
#include "admin/filtering/filter_routines.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::filtering::editors {

// Checks what a user typed into an editor, splits and joins stored texts, and finds the folders
// and names of filter files. The functions keep no state between calls. A folder that can't be
// determined comes back as an empty text, which FilterFileNames answers with an empty list.
bool IsValidEmailAddress(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  // No dot is required, so "a@b" passes, while "@b" has already failed on the position of its "@".
  return text.find_first_not_of(zv::console::kEmailAddressCharacters) == std::string_view::npos;
}

bool IsNumber(const std::string& text, double& value) { return zv::console::ext::IsNumericText(text, value); }

bool IsValidIPAddressMask(const std::string& text) {
  const std::vector<std::string> parts = SplitText(text, '.');
  // Empty pieces count, so "1.2.3.4." splits into five and fails here.
  if (parts.size() != 4) return false;
  for (const std::string& part : parts) {
    if (part == "*") continue;
    double value = 0;
    if (!IsNumber(part, value)) return false;
    // A part can't contain a ".", so a fraction can only come from an exponent: "2555e-1" is
    // 255.5, rounds to 256 and is refused.
    const double rounded = std::nearbyint(value);
    if (rounded < 0 || rounded > 255) return false;
  }
  return true;
}

// Only the space character counts; a tab makes the text not blank.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // For "  ab " first is 2 and the last nonblank is at 3, so the length is 3 - 2 + 1 = 2.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::vector<std::string> SplitText(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(delimiter, start);
    // The rest after the last delimiter is added too: "a,,b" gives "a", "" and "b", and an empty
    // text gives one empty piece, so the result has at least one element.
    pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

// Reverses SplitText for the same delimiter, provided no piece contains it.
std::string JoinTexts(const std::vector<std::string>& pieces, char delimiter) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += delimiter;
    joined += pieces[i];
  }
  return joined;
}

std::vector<std::string> FilterFileNames(const std::string& folder) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  const std::string prefix = kFilterFilePrefix;
  for (const zv::path::DirEntry& entry : zv::path::list(zv::path::resolve(folder))) {
    if (entry.isDirectory || entry.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = entry.name.substr(prefix.size());
    // Too short for an extension; without this test the subtraction below would wrap around.
    if (rest.size() < 4) continue;
    std::string extension = rest.substr(rest.size() - 4);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "ZVFILTER-Sales.TXT" is listed as "Sales", with the case of the name kept.
    if (extension == ".txt") names.push_back(rest.substr(0, rest.size() - 4));
  }
  return names;
}

std::string PatternFolder(const std::string& host, const std::string& postoffice, const std::string& mailbox) {
  const std::string configuration = GetConfigurationDirectory(host);
  if (configuration.empty()) return {};
  // Without a mailbox the shared patterns folder is used and postoffice is ignored.
  if (mailbox.empty()) return zv::path::join(configuration, "filters/patterns");
  // Both names become parts of the path, so they are checked before joining.
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return {};
  return zv::path::join(configuration, "postoffices/" + postoffice + "/mailboxes/" + mailbox + "/rules");
}

std::string TemplateFolder(const std::string& host) {
  const std::string configuration = GetConfigurationDirectory(host);
  return configuration.empty() ? std::string() : zv::path::join(configuration, "filters/templates");
}

}  // namespace zv::filtering::editors
