/*
 * Looks up each default record through provider libraries loaded at run time and adds it when the
 * look-up does not return 1. The three public functions share this pattern: resolve the get and
 * add exports, fill a zeroed record with the search values, then build a fresh record for the add.
 * A failure sets the error text and returns false without undoing earlier additions, so a repeated
 * run finds those and goes on from there. The functions share no state beyond the account passed
 * in, of which the address map step reads just the postoffice and mailbox names.
 */
#include "tools/setup/default_accounts.h"

#include <sys/random.h>

#include <cstring>

#include "platform/loader.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/pop_access/pop_access_records.h"

namespace zv::setup {
namespace {

template <size_t N>
void setText(char (&field)[N], const std::string& text) {
  // Clearing the whole array first guarantees a terminating zero, because the copy below writes at
  // most N - 1 characters. Longer text is cut without notice: an 8-byte field keeps 7 characters.
  std::memset(field, 0, N);
  std::strncpy(field, text.c_str(), N - 1);
}

// 16 characters from letters and digits, with at least one of each kind so
// that a password policy asking for mixed characters accepts it.
std::string randomPassword() {
  // The alphabets omit l, I, O, 0 and 1, which are easily confused when a password is read off a
  // screen.
  static const char kLower[] = "abcdefghijkmnopqrstuvwxyz";
  static const char kUpper[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  static const char kDigit[] = "23456789";
  static const char kAll[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  unsigned char bytes[16];
  // A failed or short read gives an empty string, which ensureDefaultAccount takes as an error.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
  std::string password;
  // sizeof counts the terminating zero, hence the - 1: 25 lower-case letters remain, so a byte of
  // 30 gives index 5, the letter f.
  password += kLower[bytes[0] % (sizeof kLower - 1)];
  password += kUpper[bytes[1] % (sizeof kUpper - 1)];
  password += kDigit[bytes[2] % (sizeof kDigit - 1)];
  for (size_t i = 3; i < sizeof bytes; ++i) password += kAll[bytes[i] % (sizeof kAll - 1)];
  return password;
}

// Owns one loaded library and unloads it on destruction. Pointers obtained from function() must
// not be called after that, and copying is disabled because two owners would unload the same
// handle.
class Library {
 public:
  Library(const char* name, const std::string& appDirectory) : handle_(loader::load(name, appDirectory)) {}
  ~Library() {
    if (handle_) loader::unload(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The cast is unchecked, so Fn must match the export's real signature. A library that did not
  // load yields nullptr, which lets callers test the function pointers alone.
  template <class Fn>
  Fn function(const char* exportName) const {
    return handle_ ? reinterpret_cast<Fn>(loader::symbol(handle_, exportName)) : nullptr;
  }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  loader::LibraryHandle handle_;
};

}  // namespace

bool ensureDefaultAccount(const std::string& appDirectory, DefaultAccount& account, std::string& error) {
  account.login = account.mailbox + "@" + account.postoffice;
  Library po("ZVAIPO.DLL", appDirectory);
  Library auth("ZVAIAU.DLL", appDirectory);
  if (!po || !auth) {
    error = "cannot load the postoffice and login providers from " + appDirectory;
    return false;
  }
  using PostofficeFn = int (*)(PostofficeRecord*);
  using MailboxFn = int (*)(MailboxRecord*);
  using LoginFn = int (*)(LoginRecord*);
  auto postofficeGet = po.function<PostofficeFn>("PostofficeGet");
  auto postofficeAdd = po.function<PostofficeFn>("PostofficeAdd");
  auto mailboxGet = po.function<MailboxFn>("MailboxGet");
  auto mailboxAdd = po.function<MailboxFn>("MailboxAdd");
  auto loginGet = auth.function<LoginFn>("LoginGet");
  auto loginAdd = auth.function<LoginFn>("LoginAdd");
  if (!postofficeGet || !postofficeAdd || !mailboxGet || !mailboxAdd || !loginGet || !loginAdd) {
    error = "the providers lack the postoffice, mailbox or login exports";
    return false;
  }

  PostofficeRecord office{};
  setText(office.Name, account.postoffice);
  if (postofficeGet(&office) != 1) {
    // Start again from zeroes so that nothing the look-up left in the record reaches the add.
    office = PostofficeRecord{};
    setText(office.Name, account.postoffice);
    setText(office.Account, account.postoffice);
    office.Status = 1;
    if (postofficeAdd(&office) != 1) {
      error = "cannot add the postoffice " + account.postoffice;
      return false;
    }
  }

  MailboxRecord mailbox{};
  setText(mailbox.Postoffice, account.postoffice);
  setText(mailbox.Mailbox, account.mailbox);
  mailbox.Size = -2;
  if (mailboxGet(&mailbox) != 1) {
    // The reset also drops the Size of -2 set for the look-up, so the names have to be filled in
    // again.
    mailbox = MailboxRecord{};
    setText(mailbox.Postoffice, account.postoffice);
    setText(mailbox.Mailbox, account.mailbox);
    mailbox.Status = 1;
    mailbox.SizeLimit = -1;
    if (mailboxAdd(&mailbox) != 1) {
      error = "cannot add the mailbox " + account.mailbox;
      return false;
    }
  }

  // A look-up by name (empty password) tells whether the login exists.
  LoginRecord login{};
  setText(login.UserName, account.login);
  login.Status = -1;
  // Returning here leaves password and createdLogin untouched, which is how the caller can tell
  // that no login was made.
  if (loginGet(&login) == 1) return true;

  account.password = randomPassword();
  if (account.password.empty()) {
    error = "no random source for the password";
    return false;
  }
  login = LoginRecord{};
  setText(login.UserName, account.login);
  setText(login.Password, account.password);
  setText(login.Account, account.postoffice);
  setText(login.Rights, "USER");
  setText(login.Description, "Created by zvsetup");
  login.Status = 1;
  if (loginAdd(&login) != 1) {
    error = "cannot add the login " + account.login;
    // The caller must not be handed a password for a login that does not exist.
    account.password.clear();
    return false;
  }
  account.createdLogin = true;
  return true;
}

bool ensureDefaultAddressMap(const std::string& appDirectory, const DefaultAccount& account, std::string& error) {
  Library maps("ZVAIAM.DLL", appDirectory);
  using MapFn = int (*)(AddressMapRecord*);
  auto mapGet = maps.function<MapFn>("AddressMapGet");
  auto mapAdd = maps.function<MapFn>("AddressMapAdd");
  if (!mapGet || !mapAdd) {
    error = "cannot load the address map provider from " + appDirectory;
    return false;
  }
  // With the default names the source is [SMTP:postmaster@Main] and the destination below is
  // [SF:Main/postmaster]; note the swapped order.
  const std::string source = "[SMTP:" + account.mailbox + "@" + account.postoffice + "]";
  AddressMapRecord map{};
  setText(map.SourceAddress, source);
  map.Status = -1;
  if (mapGet(&map) == 1) return true;
  map = AddressMapRecord{};
  setText(map.Account, account.postoffice);
  setText(map.SourceAddress, source);
  setText(map.DestinationAddress, "[SF:" + account.postoffice + "/" + account.mailbox + "]");
  map.Status = 1;
  if (mapAdd(&map) != 1) {
    error = "cannot add the address map of " + source;
    return false;
  }
  return true;
}

bool ensureLocalPopAccess(const std::string& appDirectory, std::string& error) {
  Library access("ZVAIPS.DLL", appDirectory);
  using AccessFn = int (*)(POPAccessRecord*);
  auto accessGet = access.function<AccessFn>("POPAccessGet");
  auto accessAdd = access.function<AccessFn>("POPAccessAdd");
  if (!accessGet || !accessAdd) {
    error = "cannot load the POP access provider from " + appDirectory;
    return false;
  }
  // The built-in default keeps every address out; a local client may connect.
  POPAccessRecord rule{};
  rule.Mode = 0;
  setText(rule.AddressMask, "127.*.*.*");
  rule.Status = -1;
  setText(rule.AccessRight, "CONNECT");
  if (accessGet(&rule) == 1) return true;
  // The look-up and the add must carry the same mode, mask and right, otherwise a later run would
  // not find this rule again.
  rule = POPAccessRecord{};
  rule.Mode = 0;
  setText(rule.AddressMask, "127.*.*.*");
  rule.Status = 1;
  setText(rule.AccessRight, "CONNECT");
  if (accessAdd(&rule) != 1) {
    error = "cannot add the POP access rule for local clients";
    return false;
  }
  return true;
}

}  // namespace zv::setup
