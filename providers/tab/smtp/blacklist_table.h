// Domain blacklist entries: SMTP-BLACKLIST.TAB with the columns
// TargetDomainName, BannedDomainName, Status, Account. Add, Get, Edit and
// Remove compare the two domains and the account, never Status; a find
// compares Status too.
#pragma once

#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::smtptd {

int SMTPBlacklistAdd(const SMTPBlacklistRecord& record);
int SMTPBlacklistEdit(const SMTPBlacklistRecord& match, const SMTPBlacklistRecord& values);
int SMTPBlacklistRemove(const SMTPBlacklistRecord& match);
int SMTPBlacklistGet(SMTPBlacklistRecord& record);
int SMTPBlacklistFindFirst(SMTPBlacklistRecord& record);
int SMTPBlacklistFindNext(SMTPBlacklistRecord& record);

}  // namespace zv::smtptd
