// The header and footer a list puts around the text of its postings:
// annotation files <Configuration Directory>/POSTOFFICES/<postoffice>/
// Annotations/<name>.TXT (and .HTM for HTML parts), their tokens filled.
// Around the whole body of a single-part message; inside each text/plain
// and text/html part of a multipart one.
#pragma once

#include <string>

#include "providers/interfaces/lists/list_records.h"

namespace zv::lsc {

// 1 when an enabled header or footer names the member.
int ListNeedsPersonalisation(const ListRecord& list);

// The body (everything after the header's ending line) with the list's
// annotations; member "" leaves [ZV_MEMBER_EMAIL] as it is.
std::string AnnotateBody(const std::string& body, const ListRecord& list, const std::string& member,
                         const std::string& contentType, bool multipart, const std::string& boundary);

}  // namespace zv::lsc
