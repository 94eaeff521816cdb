// Submitting token files by mail.
#include "tools/language/submission_window.h"

#include <sys/stat.h>

#include "common/settings/tables/language_tool.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/language/token_files.h"

namespace zv::language {

namespace {

using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// Places in pixels (the window's twips / 15).
const std::vector<ControlSpec> kControls = {
    {.name = "txtTo", .kind = ControlKind::Text, .label = "To:", .frame = {88, 25, 362, 21}},
    {.name = "txtFrom", .kind = ControlKind::Text, .label = "From:", .frame = {87, 51, 362, 21}},
    {.name = "txtSubject", .kind = ControlKind::Text, .label = "Subject:", .frame = {88, 74, 362, 21}},
    {.name = "txtAttachments", .kind = ControlKind::Text, .label = "Attachments:", .frame = {88, 101, 362, 21},
     .locked = true},
    {.name = "txtBody", .kind = ControlKind::Text, .frame = {88, 128, 362, 121}, .multiLine = true},
    {.name = "cmdSend", .kind = ControlKind::Button, .label = "Send", .frame = {303, 255, 69, 23}, .isDefault = true},
    {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {381, 255, 69, 23},
     .isCancel = true},
};

// Only the first at sign counts, and it needs one character after it.
bool hasDomainPart(const std::string& address) {
  size_t at = address.find('@');
  return at != std::string::npos && at + 1 < address.size();
}

// Whole-name match of "<prefix>*<suffix>", with case.
bool matchesStar(const std::string& name, const std::string& prefix, const std::string& suffix) {
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string submissionKey() { return std::string(zv::settings::language_tool::kKey); }

SubmissionSettings submissionSettings() {
  SubmissionSettings settings;
  namespace language = zv::settings::language_tool;
  settings.recipient = zv::tools::readLocalString(language::SubmissionRecipient);
  if (settings.recipient.empty()) settings.recipient = kDefaultSubmissionRecipient;
  settings.server = zv::tools::readLocalString(language::SubmissionServer);
  if (settings.server.empty()) settings.server = kDefaultSubmissionServer;
  settings.port = zv::settings::readNumber(language::SubmissionPort);
  return settings;
}

frmSend::frmSend() : Form("frmSend", "Submit Language Files", kControls) {
  onClick("cmdSend", [this] { send(); });
  onClick("cmdCancel", [this] { Unload(); });
}

void frmSend::PrepareMessage(const std::string& application, const std::string& base, const std::string& language) {
  control("txtTo").setText(submissionSettings().recipient);
  control("txtSubject").setText("[Language Token File Submission]: " + application + " - " + base + " (" + language +
                                ")");
  control("txtBody").setText(
      "Dear Support Team,\r\n\r\nI have attached the language token files for the following: \r\n\r\n"
      "Application: \t" + application + "\r\nBase: \t\t" + base + "\r\nLanguage: \t\t" + language +
      "\r\n\r\nRegards,\r\n");
}

void frmSend::SubmitFile(zv::console::Ui& ui, const std::string& mapFilePath, const std::string& langFilePath,
                         const std::string& application, const std::string& language, const std::string& base) {
  message_ = std::make_unique<zv::mail::Message>(zv::mail::masterProfile());
  const std::string mapName = zv::path::fileName(mapFilePath), langName = zv::path::fileName(langFilePath);
  PrepareMessage(application, base, language);
  message_->addAttachment(mapFilePath, mapName);
  control("txtAttachments").setText(mapName);
  message_->addAttachment(langFilePath, langName);
  control("txtAttachments").setText(control("txtAttachments").text() + ", " + langName);
  ui.ShowModal(*this);
}

bool frmSend::SubmitAllFiles(zv::console::Ui& ui, const std::string& mapFilePath, const std::string& application,
                             const std::string& base) {
  const std::string folder = zv::path::parent(mapFilePath);
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ui.MsgBox("The folder of the token files (" + folder + ") cannot be read; nothing can be submitted.",
              MsgButtons::Ok, MsgIcon::Error, kProgramTitle);
    return false;
  }
  message_ = std::make_unique<zv::mail::Message>(zv::mail::masterProfile());
  PrepareMessage(application, base, "All Languages");
  const std::string prefix = application + "-" + base + "-tokens";
  std::string attachments;
  for (const auto& entry : zv::path::list(folder)) {
    if (entry.isDirectory || !matchesStar(entry.name, prefix, ".map")) continue;
    message_->addAttachment(zv::path::join(folder, entry.name), entry.name);
    attachments += entry.name + ", ";
  }
  if (!attachments.empty()) attachments.resize(attachments.size() - 2);
  control("txtAttachments").setText(attachments);
  ui.ShowModal(*this);
  return true;
}

bool frmSend::ValidateAddresses() {
  auto refuse = [this](const char* text, const char* field) {
    ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Invalid Address");
    control(field).setFocus();
    return false;
  };
  const std::string& to = control("txtTo").text();
  const std::string& from = control("txtFrom").text();
  if (to.empty()) return refuse("Please specify a valid email address for the 'To' field.", "txtTo");
  if (!hasDomainPart(to))
    return refuse("Invalid recipient address. Please specify a valid email address for the 'To' field.", "txtTo");
  if (from.empty()) return refuse("Please specify a valid email address for the 'From' field.", "txtFrom");
  if (!hasDomainPart(from))
    return refuse("Invalid sender address. Please specify a valid email address for the 'From' field.", "txtFrom");
  return true;
}

void frmSend::send() {
  if (!ValidateAddresses()) return;
  if (ui().MsgBox("Send the translated token file(s) to Zelvane?", MsgButtons::YesNo, MsgIcon::None,
                  "Submit Language File") != MsgAnswer::Yes)
    return;
  const SubmissionSettings settings = submissionSettings();
  zv::mail::Message& message = *message_;
  message.p.mailTo = control("txtTo").text();
  message.p.mailFrom = control("txtFrom").text();
  message.p.subject = control("txtSubject").text();
  message.p.messageBody = control("txtBody").text();
  message.p.server = settings.server;
  message.p.serverPort = static_cast<int32_t>(settings.port);
  std::string failure;
  try {
    zv::mail::SendOutcome outcome = message.sendMessage();
    if (outcome.delivered) {
      ui().MsgBox("Language token file(s) submitted successfully to Zelvane", MsgButtons::Ok, MsgIcon::None,
                  "Language Token File(s) Sent");
      Unload();
      return;
    }
    failure = message.p.errorString.empty() ? outcome.text : message.p.errorString;
  } catch (const zv::mail::MailError& e) {
    failure = e.description.empty() ? message.p.errorString : e.description;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) failure = "The server did not take the message.";
  ui().MsgBox(failure, MsgButtons::Ok, MsgIcon::Error, "Language Token File(s) Not Sent");
}

}  // namespace zv::language
