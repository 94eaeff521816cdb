// The submission window frmSend: mails a language's base map and
// translation, or every token map of an application base, to the address
// that collects translations, through the suite's Message sender (the
// language tool's profile). The settings are under Tools\Language of the
// root key:
//   Submission Recipient  the address the To field starts with
//   Submission Server     the SMTP server every submission goes to
//   Submission Port       its port (DWORD)
// The window tells the real outcome: the success box only when the server
// took the message; otherwise why not, and the window stays open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/mail_message.h"
#include "common/settings/tables/language_tool.h"
#include "platform/console/controls.h"

namespace zv::console {
class Ui;
}

namespace zv::language {

// The declared defaults.
inline constexpr std::string_view kDefaultSubmissionRecipient = zv::settings::language_tool::SubmissionRecipient.text;
inline constexpr std::string_view kDefaultSubmissionServer = zv::settings::language_tool::SubmissionServer.text;
inline constexpr uint32_t kDefaultSubmissionPort = zv::settings::language_tool::SubmissionPort.number;

struct SubmissionSettings {
  std::string recipient;
  std::string server;
  uint32_t port = kDefaultSubmissionPort;
};
std::string submissionKey();
SubmissionSettings submissionSettings();

class frmSend : public zv::console::Form {
 public:
  frmSend();
  void SubmitFile(zv::console::Ui& ui, const std::string& mapFilePath, const std::string& langFilePath,
                  const std::string& application, const std::string& language, const std::string& base);
  // False (after a box) when the base map's folder cannot be read.
  bool SubmitAllFiles(zv::console::Ui& ui, const std::string& mapFilePath, const std::string& application,
                      const std::string& base);

 private:
  void PrepareMessage(const std::string& application, const std::string& base, const std::string& language);
  bool ValidateAddresses();
  void send();

  std::unique_ptr<zv::mail::Message> message_;
};

}  // namespace zv::language
