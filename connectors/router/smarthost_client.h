// A small SMTP sender for the smart host: one connection per message, EHLO
// (HELO when refused), MAIL, one RCPT per recipient, DATA with the message's
// line ends made CR LF and dot-stuffed, QUIT. It is kept apart from the rest
// of the router so that a shared client of the suite can take its place.
// No authentication and no TLS: a relay that needs either is reached through
// the machine's transfer agent instead (the sendmail road).
#pragma once

#include <string>
#include <vector>

#include "connectors/router/remote_handoff.h"

namespace zv::router {

struct SmartHostTarget {
  std::string host;
  int port = 25;
  std::string heloName;
  unsigned timeoutSeconds = 60;  // for the connection and each reply
};

// `Forward All Outbound Host`: "host" or "host:port"; false when empty or
// the port is no number from 1 to 65535.
bool ParseSmartHost(const std::string& setting, std::string& host, int& port);

// A recipient refused with 5xx failed, with 4xx (or any trouble with the
// connection) is deferred; the recipients accepted are sent once the
// message is, failed when it is refused with 5xx, else deferred.
std::vector<RecipientOutcome> SendThroughSmartHost(const SmartHostTarget& target, const std::string& sender,
                                                   const std::vector<std::string>& recipients,
                                                   const std::string& messageFile);

// CR LF line ends (lone CR or LF become CR LF), a '.' doubled at the start
// of a line, and the closing ".\r\n".
std::string DataText(const std::string& message);

}  // namespace zv::router
