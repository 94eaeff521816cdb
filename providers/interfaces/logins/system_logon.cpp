// PAM conversations for logons and password changes.
#include "providers/interfaces/logins/system_logon.h"

#include <security/pam_appl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "common/settings/tables/authentication.h"
namespace zv::logins {

namespace {

// What the conversation answers. Prompts that do not echo get a password:
// while changing, the current one where the prompt asks for it ("Current
// password:", "Old password:"), else the new one; prompts that echo get the
// user name.
struct Answers {
  std::string user;
  std::string current;
  std::string next;
  bool changing = false;

  ~Answers() {
    explicit_bzero(current.data(), current.size());
    explicit_bzero(next.data(), next.size());
  }

  const std::string& passwordFor(const char* prompt) const {
    if (!changing) return current;
    if (prompt != nullptr && (strcasestr(prompt, "current") != nullptr || strcasestr(prompt, "old") != nullptr))
      return current;
    return next;
  }
};

void freeResponses(pam_response* responses, int count) {
  for (int i = 0; i < count; ++i) {
    if (responses[i].resp == nullptr) continue;
    explicit_bzero(responses[i].resp, std::strlen(responses[i].resp));
    std::free(responses[i].resp);
  }
  std::free(responses);
}

int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0 || messages == nullptr || responses == nullptr || data == nullptr) return PAM_CONV_ERR;
  const auto& answers = *static_cast<const Answers*>(data);
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const std::string* answer = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        answer = &answers.passwordFor(messages[i]->msg);
        break;
      case PAM_PROMPT_ECHO_ON:
        answer = &answers.user;
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO:
        break;
      default:
        freeResponses(replies, count);
        return PAM_CONV_ERR;
    }
    if (answer == nullptr) continue;
    replies[i].resp = strdup(answer->c_str());
    if (replies[i].resp == nullptr) {
      freeResponses(replies, count);
      return PAM_BUF_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

// A name PAM may be asked about: not empty, no control characters.
bool isAccountName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

uint32_t logonCode(int pamResult) {
  switch (pamResult) {
    case PAM_SUCCESS:
      return kLogonAccepted;
    case PAM_PERM_DENIED:
    case PAM_CRED_INSUFFICIENT:
      return kPrivilegeNotHeld;
    default:
      return kLogonFailure;
  }
}

class PamSession {
 public:
  explicit PamSession(Answers& answers) {
    conversation_.conv = converse;
    conversation_.appdata_ptr = &answers;
    std::string service = PamServiceName();
    status_ = pam_start(service.c_str(), answers.user.c_str(), &conversation_, &handle_);
    if (status_ != PAM_SUCCESS) handle_ = nullptr;
  }
  ~PamSession() {
    if (handle_ != nullptr) pam_end(handle_, status_);
  }
  PamSession(const PamSession&) = delete;
  PamSession& operator=(const PamSession&) = delete;

  int status() const { return status_; }
  // Authentication, then the account check.
  int logOn() {
    if (handle_ == nullptr) return status_;
    status_ = pam_authenticate(handle_, PAM_DISALLOW_NULL_AUTHTOK);
    if (status_ == PAM_SUCCESS) status_ = pam_acct_mgmt(handle_, PAM_DISALLOW_NULL_AUTHTOK);
    return status_;
  }
  int changePassword() {
    if (handle_ == nullptr) return status_;
    status_ = pam_chauthtok(handle_, 0);
    return status_;
  }

 private:
  pam_conv conversation_{};
  pam_handle_t* handle_ = nullptr;
  int status_ = PAM_SYSTEM_ERR;
};

}  // namespace

std::string PamServiceName() {
  return zv::settings::readText(zv::settings::authentication::PAMService);
}

uint32_t SystemLogon(std::string_view name, std::string_view password) {
  if (!isAccountName(name) || password.empty() || hasNul(password)) return kLogonFailure;
  Answers answers;
  answers.user = name;
  answers.current = password;
  PamSession session(answers);
  return logonCode(session.logOn());
}

bool ChangeSystemPassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword) {
  if (!isAccountName(name) || newPassword.empty() || hasNul(oldPassword) || hasNul(newPassword)) return false;
  Answers answers;
  answers.user = name;
  answers.current = oldPassword;
  answers.next = newPassword;
  PamSession session(answers);
  if (!oldPassword.empty()) {
    // An expired password may still be changed.
    int logon = session.logOn();
    if (logon != PAM_SUCCESS && logon != PAM_NEW_AUTHTOK_REQD) return false;
  }
  answers.changing = true;
  return session.changePassword() == PAM_SUCCESS;
}

}  // namespace zv::logins
