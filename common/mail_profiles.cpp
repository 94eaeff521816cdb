// The three users of Message side by side: every way in which they differ
// is a field here.
#include "common/mail_message.h"

namespace zv::mail {

const Profile& masterProfile() {
  static const Profile profile = [] {
    Profile p;
    p.className = "Message";
    p.eventSource = "ZVLangTranslator";
    return p;
  }();
  return profile;
}

const Profile& sendToolProfile() {
  static const Profile profile = [] {
    Profile p;
    p.className = "Message";
    p.eventSource = "ZVSend";
    // Its own X-Mailer and Message-ID always, no plain alternative, the
    // content type as given, and "FileName=".
    p.composer.addedHeadersReplaceOwn = false;
    p.composer.htmlAlternatives = false;
    p.composer.contentTypeSemicolon = false;
    p.composer.fileNameParameter = "FileName";
    p.heloNames = HeloNames::SmtpSettingOnly;
    p.authWithoutCredentials = true;
    p.dataWithoutRecipients = true;
    p.outcomeInErrorString = false;
    p.zeroWithoutFinalReply = false;
    p.attachmentErrorInErrorString = false;
    p.resetKeepsLocalDomainName = true;
    return p;
  }();
  return profile;
}

const Profile& webPageProfile() {
  static const Profile profile = [] {
    Profile p;
    p.className = "ZVMail.Message";
    p.eventSource = "ZVMail";
    p.heloNames = HeloNames::SmtpSetting;
    p.trimRecipients = true;
    p.connectErrorInDescription = false;
    p.textWithoutDataReply = false;
    p.unreadableAttachmentRaises = true;
    p.bareFileNameNamesItself = true;
    p.noRecipientsText = "Could not sent to any valid recipients";
    return p;
  }();
  return profile;
}

}  // namespace zv::mail
