// Helpers of the login front tests. Each case runs in a forked child with an
// installation of its own, because the front reads its settings once, when
// it is loaded. The installation's application folder holds links to the
// built fronts and backends: ZVAIAU over ZVAIAUTD (or the fake login backend
// with its machine account), and ZVAIPO, ZVAISO, ZVAISM and ZVAIAM over
// their tab-delimited backends.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/interfaces/po_records.h"
#include "testsupport/processes.h"

namespace loginfronttest {

// exitCode is 0 when every expectation inside the child held; output is
// what the child printed.
using testsupport::ChildOutcome;
// Runs body in a child process with a fresh installation.
ChildOutcome RunInChild(const std::function<void()>& body);
// Runs body in a child and expects it to pass, showing what it printed.
#define LOGIN_FRONT_CHILD(...)                                    \
  do {                                                            \
    auto outcome = ::loginfronttest::RunInChild(__VA_ARGS__);     \
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;             \
  } while (0)

enum class Backend { Table, MachineAccountFake };

// Inside a child, before the front is loaded: the registry's folders and
// provider areas, an `Encryption Key`, the application folder, and the
// folders of the postoffices named (configuration and mail).
void LayOutInstallation(Backend backend, std::initializer_list<const char*> postoffices = {"Main"});
// DWORD and string values under Providers\Authentication.
void SetAuthenticationValue(const char* name, uint32_t value);
void SetAuthenticationText(const char* name, const char* text);
std::string ConfigFile(std::string_view relative);

struct LoginFront {
  int (*LoginAdd)(LoginRecord*);
  int (*LoginEdit)(LoginRecord*, LoginRecord*);
  int (*LoginRemove)(LoginRecord*);
  int (*LoginGet)(LoginRecord*);
  int (*LoginFindFirst)(LoginRecord*);
  int (*LoginFindNext)(LoginRecord*);
  int (*SetCurrentHost)(const char*);
  int (*LoginFailed)(LoginRecord*);
};
// The neighbours as the test reaches them: the very libraries the front loaded.
struct Neighbours {
  int (*GetOption)(int, char*, char*, char*);
  int (*SetOption)(int, char*, char*, char*);
  int (*SMTPDomainAdd)(SMTPDomainRecord*);
  int (*AddressMapFindFirst)(AddressMapRecord*);
  int (*AddressMapFindNext)(AddressMapRecord*);
  int (*MailboxGet)(MailboxRecord*);
};
LoginFront LoadLoginFront();
Neighbours LoadNeighbours();

LoginRecord Login(const char* userName, const char* password = "", const char* account = "", int32_t status = -1,
                  const char* rights = "");
std::string Text(const char* field);

// An option through ZVAISO: "" when missing.
std::string Option(const Neighbours& neighbours, int scope, const char* query, const char* name);
void PutOption(const Neighbours& neighbours, int scope, const char* query, const char* name, const std::string& value);

}  // namespace loginfronttest
