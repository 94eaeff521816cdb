// The transfer agent's lookup of local recipients and domains, asked while
// its client is still connected: Postfix's socketmap protocol on a loopback
// port (Recipient Lookup Port). Each request is a netstring "<map> <key>";
// the answer a netstring "OK <value>", "NOTFOUND ", "TEMP <reason>" or
// "PERM <reason>". Map "recipient": an Internet address the address map
// points at a mailbox, group or list of this machine (OK with the
// destination). Map "domain": a domain of the SMTP provider (OK with the
// domain). Every answer reads the stores as they are now; a store that
// cannot be read is TEMP (the transfer agent refuses for now).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::router {

// The answer to one request (a netstring's payload), as a payload.
std::string LookupAnswer(std::string_view request);

// The netstring of a payload.
std::string Netstring(std::string_view payload);
// Takes one netstring off the front of buffer: 1 with its payload, 0 when
// more bytes are needed, -1 when buffer does not start with one (or one
// longer than limit).
int TakeNetstring(std::string& buffer, std::string& payload, size_t limit);

// Listens on 127.0.0.1:port and answers every connection until the stop;
// false with why when the port cannot be bound.
bool StartRecipientLookup(uint16_t port, std::string& why);
// Ends the listener and its connections (waits for them).
void StopRecipientLookup();

}  // namespace zv::router
