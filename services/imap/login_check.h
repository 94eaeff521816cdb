// Checking a login against the authentication front ZVAIAU (LoginGet, bound
// by name at each call): CheckLogin with the password the client gave (LOGIN,
// AUTHENTICATE LOGIN), LookupLogin by name alone for the mechanisms that
// need the stored password (CRAM-MD5, NTLM).
#pragma once

#include <string>

#include "services/framework/login_query.h"
#include "services/framework/provider_loading.h"

namespace zv::imap {

struct Session;
struct SessionCredentials;

// On acceptance the credentials' password becomes the stored one and their
// postoffice the login's account.
int CheckLogin(const zv::svc::AuthenticationProvider* provider, SessionCredentials* credentials);
// On acceptance the session's password becomes the stored one and its
// postoffice the login's account.
int LookupLogin(Session& session);
// A login checked here against the stored password (CRAM-MD5, NTLM) failed:
// the front counts it. key: as SessionLoginKey gave it before the look-up.
void ReportFailedLogin(const std::string& key);
std::string SessionLoginKey(Session& session);

// Before a failed login is answered: the growing wait of the client's
// address and the login name.
void BrakeFailedLogin(Session& session, const std::string& name);

// A client-supplied name fit for one log line: control characters become "?".
void LoggableName(const char* name, char* out, int size);

}  // namespace zv::imap
