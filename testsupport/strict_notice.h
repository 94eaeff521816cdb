// A notice read the way a strict receiver reads it (notice_check.py):
// Python's email parser under policy.strict on its From, To, Date and
// Message-ID, each address and the Message-ID with a domain.
#pragma once

#include <string>

namespace testsupport {

// "" when the message file passes, else each fault on a line of its own.
std::string StrictNoticeFaults(const std::string& messageFile);

}  // namespace testsupport
