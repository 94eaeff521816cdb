// Resolving recipients.
#include "connectors/router/recipient_routes.h"

#include <set>

#include "common/ascii.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

// Address-map steps followed from one address before it counts as unroutable.
constexpr int kMaximumMapSteps = 8;

// Drops spaces and tabs only; a CR or LF at either end stays.
std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// Takes an unsigned char so that bytes from 0x80 up compare as large values and are refused along
// with DEL. As a signed char they would be negative.
bool plainCharacter(unsigned char c) {
  if (c <= ' ' || c >= 0x7f) return false;
  switch (c) {
    case '<': case '>': case '(': case ')': case '[': case ']': case ',': case ';': case ':': case '"': case '\\':
      return false;
    default:
      return true;
  }
}

std::string upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(zv::ascii::toUpper(c));
  return out;
}

}  // namespace

// "a@b; ;c@d" gives "a@b" and "c@d". The last entry sets end to the size and start one past it,
// which ends the loop; an empty value makes one pass and adds nothing.
std::vector<std::string> SplitRecipients(const std::string& recipients) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= recipients.size()) {
    size_t end = recipients.find(';', start);
    if (end == std::string::npos) end = recipients.size();
    std::string entry = trimmed(recipients.substr(start, end - start));
    if (!entry.empty()) entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

// "[SMTP:a@b]" has 10 characters, so 3 are taken from offset 6: "a@b". The shortest text to pass
// that test is "[SMTP:]", with 7, so the subtraction cannot wrap. Letter case is kept as written.
std::string PlainAddress(const std::string& entry) {
  std::string address = trimmed(entry);
  if (zv::ascii::startsWithNoCase(address, "[SMTP:") && !address.empty() && address.back() == ']')
    address = address.substr(6, address.size() - 7);
  else if (address.size() >= 2 && address.front() == '<' && address.back() == '>')
    address = address.substr(1, address.size() - 2);
  const size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string::npos)
    return {};
  if (address.front() == '-') return {};
  for (unsigned char c : address)
    if (!plainCharacter(c)) return {};
  return address;
}

// For "[SF:po/mbx]" the colon is at 3, the slash at 6 and the size 11, giving "SF", "po" and the 3
// characters from offset 7, "mbx". The outputs are filled before the names are checked, so they
// count only when the result is true.
bool ParseLocalAddress(const std::string& entry, std::string& connector, std::string& postoffice,
                       std::string& name) {
  if (entry.size() < 6 || entry.front() != '[' || entry.back() != ']') return false;
  const size_t colon = entry.find(':');
  const size_t slash = entry.find('/', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || slash == std::string::npos) return false;
  connector = entry.substr(1, colon - 1);
  postoffice = entry.substr(colon + 1, slash - colon - 1);
  name = entry.substr(slash + 1, entry.size() - slash - 2);
  if (!zv::path::equalNoCase(connector, "SF") && !zv::path::equalNoCase(connector, "LS")) return false;
  return zv::names::isValidComponent(postoffice) && zv::names::isValidComponent(name) &&
         name.find(']') == std::string::npos;
}

// Follows the map from address to address until a local address, an unmapped address or a dead
// end. lookupFailed is only ever set here, never cleared, so one flag can gather the failures of
// several calls.
Route ResolveRecipient(const std::string& entry, const AddressLookup& lookup, bool& lookupFailed) {
  Route route;
  route.entry = entry;
  std::string current = entry;
  std::set<std::string> seen;
  // Step 0 looks at the entry itself and the other eight at mapped destinations. A longer chain
  // falls out of the loop as Unroutable.
  for (int step = 0; step <= kMaximumMapSteps; ++step) {
    std::string connector, postoffice, name;
    if (ParseLocalAddress(current, connector, postoffice, name)) {
      route.kind = zv::path::equalNoCase(connector, "SF") ? RouteKind::Mailbox : RouteKind::List;
      // Rebuilt with the connector in capitals, so "[sf:po/mbx]" and "[SF:po/mbx]" give the same
      // target.
      route.target = "[" + upper(connector) + ":" + postoffice + "/" + name + "]";
      return route;
    }
    const std::string address = PlainAddress(current);
    // Compared in capitals, so a@x to b@x to A@X is seen as a circle and ends Unroutable.
    if (address.empty() || !seen.insert(upper(address)).second) return route;
    bool failed = false;
    const std::string destination = lookup ? lookup(address, failed) : std::string();
    // The kind is still Unroutable here, so a caller has to test lookupFailed before it trusts the
    // kind.
    if (failed) {
      lookupFailed = true;
      return route;
    }
    if (destination.empty()) {
      route.kind = RouteKind::Remote;
      // The last address reached, which differs from entry when the map forwarded it to another
      // Internet address.
      route.target = address;
      return route;
    }
    current = trimmed(destination);
  }
  return route;
}

}  // namespace zv::router
