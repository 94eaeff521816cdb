// The text of one web-page mail message: the shared composer
// (common/mime_composer.h) under the web-page object's rules.
#pragma once

#include <string>

#include "common/mail_message.h"
#include "common/mime_composer.h"

namespace zv::webmail {

using mail::addressList;
using mail::FileEncoder;
using mail::hasAttachment;
using mail::ListedAttachment;
using mail::MessageContent;

// Supplies the web-page composer rules, so callers in this namespace cannot mix them with those of
// another profile.
inline bool isHtml(const MessageContent& m) { return mail::isHtml(mail::webPageProfile().composer, m); }

// The boundary is passed on by reference, so a value set by the composer comes back to the caller
// for use in buildBody.
inline std::string buildHeader(const MessageContent& m, std::string& boundary, const std::string& date,
                               const std::string& messageIdName) {
  return mail::buildHeader(mail::webPageProfile().composer, m, boundary, date, messageIdName);
}

// Needs the boundary that went through buildHeader, with the same message content.
inline std::string buildBody(const MessageContent& m, const std::string& boundary, const std::string& innerBoundary,
                             const FileEncoder& encode) {
  return mail::buildBody(mail::webPageProfile().composer, m, boundary, innerBoundary, encode);
}

}  // namespace zv::webmail
