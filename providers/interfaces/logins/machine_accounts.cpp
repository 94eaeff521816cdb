// The login, mailbox and address maps of a machine account.
#include "providers/interfaces/logins/machine_accounts.h"

#include <sys/random.h>

#include <string>

#include "common/option_provider.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "providers/interfaces/logins/login_front.h"
#include "providers/interfaces/logins/neighbours.h"
#include "providers/interfaces/logins/password_policy.h"
#include "providers/interfaces/logins/record_fields.h"
#include "providers/interfaces/po_records.h"

namespace zv::loginfront {

namespace {

constexpr size_t kRandomPasswordLength = 24;
constexpr int kPasswordTries = 100;
// More domains than this are taken for a find that does not end.
constexpr int kDomainLimit = 10000;

// A random password that the policy accepts (it must not contain the
// postoffice's name). Empty when the system has no randomness to give.
std::string randomPassword(const LoginRecord& record) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_.!";
  constexpr size_t kAlphabetSize = sizeof kAlphabet - 1;
  LoginRecord candidate = record;
  for (int attempt = 0; attempt < kPasswordTries; ++attempt) {
    unsigned char bytes[kRandomPasswordLength];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    std::string password;
    // 256 is not a multiple of the alphabet's size: bytes from the uneven
    // top are dropped, so every character is equally likely.
    for (unsigned char byte : bytes)
      if (byte < 256 - 256 % kAlphabetSize) password += kAlphabet[byte % kAlphabetSize];
    if (password.size() < 16) continue;
    SetField(candidate.Password, password);
    if (PasswordAllowed(candidate)) return password;
  }
  return {};
}

int addMailbox(std::string_view postoffice, std::string_view user, bool& frontThere) {
  frontThere = false;
  void* front = LoadFromApplicationDirectory("ZVAIPO.DLL");
  if (front == nullptr) return 0;
  auto mailboxAdd = reinterpret_cast<int (*)(MailboxRecord*)>(zv::loader::symbol(front, "MailboxAdd"));
  int result = 0;
  if (mailboxAdd != nullptr) {
    frontThere = true;
    MailboxRecord mailbox{};
    SetField(mailbox.Postoffice, postoffice);
    SetField(mailbox.Mailbox, user);
    mailbox.RedirectStatus = 0;
    mailbox.Status = 1;
    mailbox.SizeLimit = -1;
    result = mailboxAdd(&mailbox);
  }
  zv::loader::unload(front);
  return result;
}

void addAddressMaps(std::string_view postoffice, std::string_view user) {
  SMTPDomainRecord query{};
  SetField(query.Account, postoffice);
  query.Status = -1;
  query.RedirectionStatus = -1;
  // Each call gets the query afresh: a find fills the record it is given.
  SMTPDomainRecord domain = query;
  int found = SMTPDomainFindFirst(domain);
  for (int count = 0; found == 1 && count < kDomainLimit; ++count) {
    std::string_view name = FieldText(domain.DomainName);
    if (!name.empty()) {
      AddressMapRecord map{};
      SetField(map.Account, postoffice);
      SetField(map.SourceAddress, "[SMTP:" + std::string(user) + "@" + std::string(name) + "]");
      SetField(map.DestinationAddress, "[SF:" + std::string(postoffice) + "/" + std::string(user) + "]");
      map.Status = 1;
      AddressMapAdd(map);
    }
    domain = query;
    found = SMTPDomainFindNext(domain);
  }
}

}  // namespace

int CreateMachineAccount(LoginRecord& record) {
  std::string userName(FieldText(record.UserName));
  if (userName.find('@') == std::string::npos) return 0;
  std::string user(UserPart(userName)), postoffice(DomainPart(userName));
  // Both become folder names of the mailbox.
  if (!zv::names::isValidComponent(user) || !zv::names::isValidComponent(postoffice)) return 0;
  if (zv::options::GetOption(zv::options::Scope::Postoffice, postoffice, "WindowsAccountAutoCreation") != "1") return 0;

  record.Status = 1;
  SetField(record.Rights, "USER");
  LoginRecord login = record;
  std::string password = randomPassword(login);
  // Without a random password no login is stored; the mailbox still is.
  if (!password.empty()) {
    SetField(login.Password, password);
    LocalLoginAdd(login);
  }

  bool frontThere = false;
  int added = addMailbox(postoffice, user, frontThere);
  if (!frontThere) return 1;
  if (added != 1) return 0;
  addAddressMaps(postoffice, user);
  return 1;
}

}  // namespace zv::loginfront
