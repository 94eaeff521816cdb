/*
 * Exposes the shared mail sender to scripts as an automation object. One member table maps script
 * names to fields of the sender's properties, to three texts of the object itself, and to methods
 * that forward to the sender. On SendMessage the sender is given a callback that applies the
 * attachment policy, combining the paths of the message with the postoffice and mailbox of the
 * object. Errors leave as AutomationError, whether the policy raises them or they are converted
 * from the sender's MailError.
 */
#include "automation/webmail/mail_message.h"

#include <vector>

#include "automation/webmail/attachment_policy.h"
#include "common/mail_message.h"
#include "common/mail_text_routines.h"

namespace zv::webmail {
namespace {

using automation::AutomationError;
using automation::AutomationObject;
using automation::MemberTable;
using automation::Variant;
using mail::MessageProperties;
using Type = Variant::Type;

// Holds the sender and, beside it, the texts that the sender's properties have no field for. The
// members are public because the lambdas of the table reach them through self.
class MailMessage : public AutomationObject {
 public:
  explicit MailMessage(const MemberTable& table) : AutomationObject(kProgId, table) {}
  mail::Message message{mail::webPageProfile()};
  // Fill the attachment folder's placeholders; the password is only kept.
  std::string postoffice, mailbox, mailboxPassword;
};

// The cast is unchecked. It holds because the table is passed only to MailMessage objects; giving
// it to another class would break this.
MailMessage& self(AutomationObject& o) { return static_cast<MailMessage&>(o); }

// Takes an offset such as 2005 and adds kErrorBase; the errors converted in raising already carry
// their full number.
[[noreturn]] void fail(int32_t offset, const char* source, const std::string& description) {
  throw AutomationError(mail::kErrorBase + offset, source, description);
}

// The policy of Components\ZVMail, before anything is read or sent.
void checkAttachmentPolicy(const MailMessage& o, const mail::Message& m) {
  std::vector<std::string> paths;
  for (const mail::ListedAttachment& a : m.attachments()) paths.push_back(a.path);
  // The single attachment is set as a property and is not part of attachments(), so it has to be
  // added for the same checks.
  if (!m.p.attachmentFileName.empty()) paths.push_back(m.p.attachmentFileName);
  if (paths.empty()) return;
  // Looks at the text as the script gave it, before links are resolved, so "/x/sub/../a.txt" is
  // refused here even if it would end up inside the folder. With the setting off, only the
  // resolved path counts.
  if (preventParentPaths())
    for (const std::string& path : paths)
      if (path.find("..") != std::string::npos) fail(2005, "SendMessage", "Cannot use parent paths for attachments");
  if (!pathsPermitted(attachmentFolder(o.postoffice, o.mailbox), paths))
    fail(2005, "SendMessage", "Attachment not in permitted path");
  if (!attachmentsAllowed()) fail(2004, "SendMessage", "Attachment specified but attachments have been blocked");
}

// A MailError raised by the shared sender reaches the script as it is.
template <typename Body>
auto raising(Body body) {
  try {
    // Returning the call's own result also works for a body that returns nothing, as with
    // addHeader and addAttachment.
    return body();
  } catch (const mail::MailError& e) {
    throw AutomationError(e.number, e.source, e.description);
  }
}

int32_t sendMessage(MailMessage& o) {
  // The callback throws AutomationError, which is already what the script gets. The local
  // references are captured for the duration of this call only.
  return raising([&] { return o.message.sendMessage([&](const mail::Message& m) { checkAttachmentPolicy(o, m); }).result; });
}

// Binds a script property straight to one field of the sender's properties, so a value set by the
// script is what the next send uses. The pointer to member is captured by value, because the
// lambdas outlive this call.
template <typename Field>
void textProperty(MemberTable& t, const char* name, Field field) {
  t.property(
      name, Type::String, [field](AutomationObject& o) { return Variant::text(self(o).message.p.*field); },
      [field](AutomationObject& o, const Variant& v) { self(o).message.p.*field = v.rawText(); });
}

// The same binding for texts kept in MailMessage itself. The sender's properties do not include
// them, which is why setDefault leaves them alone.
void ownTextProperty(MemberTable& t, const char* name, std::string MailMessage::*field) {
  t.property(
      name, Type::String, [field](AutomationObject& o) { return Variant::text(self(o).*field); },
      [field](AutomationObject& o, const Variant& v) { self(o).*field = v.rawText(); });
}

const MemberTable& messageMembers() {
  // Built on the first call and then shared by all message objects. It holds no values of an
  // object: the lambdas get the object as an argument.
  static const MemberTable table = [] {
    MemberTable t;
    textProperty(t, "MailToDisplayName", &MessageProperties::mailToDisplayName);
    textProperty(t, "MailTo", &MessageProperties::mailTo);
    textProperty(t, "MailCCDisplayName", &MessageProperties::mailCCDisplayName);
    textProperty(t, "MailCC", &MessageProperties::mailCC);
    textProperty(t, "MailBCC", &MessageProperties::mailBCC);
    textProperty(t, "MailFromDisplayName", &MessageProperties::mailFromDisplayName);
    textProperty(t, "MailFrom", &MessageProperties::mailFrom);
    textProperty(t, "Subject", &MessageProperties::subject);
    textProperty(t, "MessageBody", &MessageProperties::messageBody);
    textProperty(t, "MessageBodyPlain", &MessageProperties::messageBodyPlain);
    textProperty(t, "ErrorString", &MessageProperties::errorString);
    textProperty(t, "ContentType", &MessageProperties::contentType);
    textProperty(t, "AttachmentFileName", &MessageProperties::attachmentFileName);
    textProperty(t, "Attachmentname", &MessageProperties::attachmentName);
    textProperty(t, "Server", &MessageProperties::server);
    // Captures the table by reference, which is fine because the helper is used only while the
    // table is being built; the inner lambdas, which stay in the table, copy the field pointer.
    auto longProperty = [&t](const char* name, int32_t MessageProperties::*field) {
      t.property(
          name, Type::Long, [field](AutomationObject& o) { return Variant::longValue(self(o).message.p.*field); },
          [field](AutomationObject& o, const Variant& v) { self(o).message.p.*field = v.rawNumber(); });
    };
    auto boolProperty = [&t](const char* name, bool MessageProperties::*field) {
      t.property(
          name, Type::Boolean, [field](AutomationObject& o) { return Variant::boolean(self(o).message.p.*field); },
          [field](AutomationObject& o, const Variant& v) { self(o).message.p.*field = v.rawBool(); });
    };
    longProperty("ServerPort", &MessageProperties::serverPort);
    boolProperty("NoEventLog", &MessageProperties::noEventLog);
    longProperty("AuthenticationMode", &MessageProperties::authenticationMode);
    textProperty(t, "UserName", &MessageProperties::userName);
    textProperty(t, "Password", &MessageProperties::password);
    boolProperty("MIMEEncode", &MessageProperties::mimeEncode);
    boolProperty("HTML", &MessageProperties::html);
    textProperty(t, "LocalDomainName", &MessageProperties::localDomainName);
    ownTextProperty(t, "Postoffice", &MailMessage::postoffice);
    ownTextProperty(t, "Mailbox", &MailMessage::mailbox);
    ownTextProperty(t, "MailboxPassword", &MailMessage::mailboxPassword);

    t.method("SendMessage", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(sendMessage(self(o)));
    });
    // Goes through raising so that a MailError for a bad header reaches the script as an
    // automation error.
    t.method("AddHeader", {{"sHeader", Type::String, false, false, {}}}, [](AutomationObject& o, std::vector<Variant>& args) {
      raising([&] { self(o).message.addHeader(args[0].rawText()); });
      return Variant();
    });
    t.method("ClearHeaders", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).message.clearHeaders();
      return Variant();
    });
    // The second argument is optional with an empty text as its default, and the body reads
    // args[1] without testing whether the script gave it.
    t.method("AddAttachment", {{"Filename", Type::String, false, false, {}}, {"Attachmentname", Type::String, false, true, Variant::text("")}},
             [](AutomationObject& o, std::vector<Variant>& args) {
               raising([&] { self(o).message.addAttachment(args[0].rawText(), args[1].rawText()); });
               return Variant();
             });
    t.method("ClearAttachments", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).message.clearAttachments();
      return Variant();
    });
    // Postoffice, Mailbox and MailboxPassword keep their values.
    t.method("SetDefault", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).message.setDefault();
      return Variant();
    });
    // The script's byte array arrives as a text of those bytes.
    t.method("EncodeByteArr", {{"bytInput", Type::String, false, false, {}}}, [](AutomationObject&, std::vector<Variant>& args) {
      // The length comes from size(), so zero bytes within the data are encoded too. Neither the
      // object nor its message is touched.
      const std::string& bytes = args[0].rawText();
      return Variant::text(mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    });
    return t;
  }();
  return table;
}

}  // namespace

// The new object is handed over as a bare pointer, and nothing here keeps or releases it.
automation::Dispatch* newMessage() { return new MailMessage(messageMembers()); }

}  // namespace zv::webmail
