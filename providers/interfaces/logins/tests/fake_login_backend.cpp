// fakeloginbackend: a login backend for the front tests that knows one
// machine account, "carl" with the password "Machine-Pass-1", besides the
// logins added to it (kept in memory for the process). LoginGet answers as
// the tab-delimited backend does: 1 for a matching login (the machine's
// password stands for any stored one), 2 for the machine account without a
// login, 0 otherwise.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/export.h"
#include "providers/interfaces/logins/login_record.h"

namespace {

constexpr char kMachineUser[] = "carl";
constexpr char kMachinePassword[] = "Machine-Pass-1";

std::mutex loginsMutex;
std::vector<LoginRecord> logins;
thread_local size_t cursor = 0;

std::string userPart(const char* userName) {
  std::string name = userName;
  return name.substr(0, name.find('@'));
}

bool textMatches(const char* query, const char* stored) { return query[0] == '\0' || strcasecmp(query, stored) == 0; }

}  // namespace

ZV_EXTERN_C int LoginAdd(LoginRecord* record) {
  std::lock_guard lock(loginsMutex);
  logins.push_back(*record);
  return 1;
}

ZV_EXTERN_C int LoginEdit(LoginRecord*, LoginRecord*) { return 1; }
ZV_EXTERN_C int LoginRemove(LoginRecord*) { return 0; }

ZV_EXTERN_C int LoginGet(LoginRecord* record) {
  std::lock_guard lock(loginsMutex);
  bool machineAccepted = userPart(record->UserName) == kMachineUser && strcmp(record->Password, kMachinePassword) == 0;
  if (machineAccepted && record->Account[0] == '\0') {
    const char* at = strchr(record->UserName, '@');
    if (at != nullptr) snprintf(record->Account, sizeof record->Account, "%s", at + 1);
  }
  for (const LoginRecord& stored : logins) {
    if (!textMatches(record->UserName, stored.UserName) || !textMatches(record->Account, stored.Account)) continue;
    if (!machineAccepted && record->Password[0] != '\0' && strcmp(record->Password, stored.Password) != 0) continue;
    char offered[sizeof record->Password];
    memcpy(offered, record->Password, sizeof offered);
    *record = stored;
    if (machineAccepted) memcpy(record->Password, offered, sizeof offered);
    return 1;
  }
  return machineAccepted ? 2 : 0;
}

ZV_EXTERN_C int LoginFindNext(LoginRecord* record) {
  std::lock_guard lock(loginsMutex);
  while (cursor < logins.size()) {
    const LoginRecord& stored = logins[cursor++];
    if (textMatches(record->UserName, stored.UserName) && textMatches(record->Account, stored.Account)) {
      *record = stored;
      return 1;
    }
  }
  return 0;
}

ZV_EXTERN_C int LoginFindFirst(LoginRecord* record) {
  cursor = 0;
  return LoginFindNext(record);
}
