// Where each recipient of an item goes. A connector address [SF:po/mbx] or
// [LS:po/list] names a local mailbox (or group) or list itself; an Internet
// address, [SMTP:a@b] or a@b alone, is looked up in the address map, whose
// destination is a local mailbox or list, or another Internet address to
// follow (at most a few steps, never in a circle); an address the map does
// not hold leaves the machine. Anything else cannot be routed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv::router {

enum class RouteKind { Mailbox, List, Remote, Unroutable };

struct Route {
  RouteKind kind = RouteKind::Unroutable;
  std::string entry;   // as the item holds it
  std::string target;  // [SF:po/mbx], [LS:po/list], or the plain Internet address
};

// The destination the address map holds for "[SMTP:<address>]"; "" when
// none. failed is set when the map could not be asked (the item waits).
using AddressLookup = std::function<std::string(const std::string& address, bool& failed)>;

// The entries of a Recipients value, blanks around each dropped, empty ones
// left out.
std::vector<std::string> SplitRecipients(const std::string& recipients);

// The plain Internet address of "[SMTP:a@b]", "<a@b>" or "a@b"; "" when the
// entry is no Internet address a transfer agent can take: one '@' between a
// local part and a domain, printable characters without blanks, brackets,
// quotes or separators, and never a leading '-' (it would read as an option).
std::string PlainAddress(const std::string& entry);

// The route of one entry; lookupFailed is set when the map could not be
// asked.
Route ResolveRecipient(const std::string& entry, const AddressLookup& lookup, bool& lookupFailed);

// "[SF:po/mbx]" or "[LS:po/list]" with both names single components; the
// connector ("SF" or "LS", as written) and the two names.
bool ParseLocalAddress(const std::string& entry, std::string& connector, std::string& postoffice,
                       std::string& name);

}  // namespace zv::router
