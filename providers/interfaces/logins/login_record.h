// LoginRecord: one login of the authentication provider, as the login front
// ZVAIAU, its backends and the remote-administration wire carry it.
// Byte-exact: fixed-width 8-bit texts ended by a zero byte and 32-bit
// integers in this order, 1424 bytes.
//
// As a query an empty text and a Status of -1 mean "any". LoginGet with a
// Password is a login check; LoginGet with an empty Password is a look-up
// that returns the login with its password in clear. The look-up is for the
// suite's internal callers only (the console and administration tools, the
// automation objects, the login front itself): a protocol service never
// passes a client's empty password on, it refuses the login itself.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct LoginRecord {
  char UserName[64];      // login name, usually mailbox "@" postoffice
  int32_t Status;         // 1 for an enabled login
  char Password[64];      // in clear; the backend stores it scrambled
  char Account[128];      // the postoffice the login belongs to
  char Rights[128];       // rights keyword, e.g. "USER"
  char Description[1024];
  char Reserved[12];      // zero
};

}  // extern "C"

// The look-ahead kind (platform/look_ahead.h) under which a request announces
// the user names it will look up one by one.
inline constexpr const char* kLoginUserNamesAhead = "login user names";

static_assert(sizeof(LoginRecord) == 1424);
static_assert(offsetof(LoginRecord, Status) == 64);
static_assert(offsetof(LoginRecord, Password) == 68);
static_assert(offsetof(LoginRecord, Account) == 132);
static_assert(offsetof(LoginRecord, Rights) == 260);
static_assert(offsetof(LoginRecord, Description) == 388);
static_assert(offsetof(LoginRecord, Reserved) == 1412);
