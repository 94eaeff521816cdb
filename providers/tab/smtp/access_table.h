// Access and deny rules: SMTP-ACCESS.TAB for Mode 0, SMTP-DENY.TAB otherwise,
// with the columns AddressMask, Status, AccessRight, Account (the record
// has Account before AccessRight). Add, Get, Edit and Remove compare all four
// fields; a find compares the client's address in the query's AddressMask
// with each stored mask as a dotted mask ("192.168.*.*" matches
// "192.168.1.20"; "192.168.1" does not).
#pragma once

#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::smtptd {

int SMTPAccessAdd(const SMTPAccessRecord& record);
int SMTPAccessEdit(const SMTPAccessRecord& match, const SMTPAccessRecord& values);
int SMTPAccessRemove(const SMTPAccessRecord& match);
int SMTPAccessGet(SMTPAccessRecord& record);
int SMTPAccessFindFirst(SMTPAccessRecord& record);
int SMTPAccessFindNext(SMTPAccessRecord& record);

}  // namespace zv::smtptd
