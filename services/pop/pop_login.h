// Who may use the POP3 service: the client-address check against the POP
// access rules (ZVAIPS) at connect time, and the three logins through the
// authentication provider (ZVAIAU): USER/PASS (CheckPOP3Login), APOP
// (GetAPOPLogin, which hands the stored password to the digest check) and
// AUTH (LookupAuthLogin). A good login fixes the session's postoffice and
// mailbox folder and records the client for POP-before-SMTP.
//
// Refusals: an empty password, a password or login key that does not fit
// the login record, a name that cannot be a folder name, and any failure to
// reach the access rules.
#pragma once

#include <string>

namespace zv::pop {

struct POP3Session;

// Non-zero when the client may connect.
int CheckPOPAccess(const char* clientAddress, const char* accessRight);
// 1 logged in, 0 refused.
int CheckPOP3Login(const char* userName, const char* password, char* folder, POP3Session* session);
// 1 found (storedPassword of at least 64 bytes), 0 refused. The caller
// records POP-before-SMTP once the digest matched.
int GetAPOPLogin(const char* userName, char* storedPassword, char* folder, POP3Session* session);
// 1 found (fills Password and Postoffice), 2 found but disabled, 0 not found.
int LookupAuthLogin(POP3Session* session);
// The key LookupAuthLogin asks for.
std::string AuthLoginKey(const POP3Session* session);
// A login the service checked itself (APOP, CRAM-MD5, NTLM) failed: the
// front counts it like a wrong password. For APOP the key is composed from
// userName as GetAPOPLogin composes it.
void ReportFailedKey(const std::string& key);
void ReportFailedAPOPLogin(const char* userName, const POP3Session* session);

// The n-th (from 1) part of text between occurrences of delimiter, cut to
// maximumLength characters; 1, or 0 (out untouched) when the delimiter does
// not occur and n > 1. A part beyond the last gives the last part.
int GetDelimitedToken(const char* text, char delimiter, int n, char* out, int maximumLength);

// The mailbox's Inbox as the store places it ("<Mail Root>/<postoffice>/
// MAILROOT/<mailbox>/Inbox", or below the postoffice's custom root); false
// (folder emptied) when a name cannot be a folder name or the path does not fit.
bool FormMailboxFolder(const char* postoffice, const char* mailbox, char* folder, int folderSize);

}  // namespace zv::pop
