// SMTP domains: DOMAIN.TAB with the 11 fields of SMTPDomainRecord in record
// order. Add, Edit and Remove compare DomainName and Account; Get always
// compares DomainName (an empty query name finds only an empty stored name),
// then Account, Status and RedirectionStatus; a find compares DomainName,
// Status, RedirectionStatus, RedirectionHosts and Account.
#pragma once

#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::smtptd {

int SMTPDomainAdd(const SMTPDomainRecord& record);
int SMTPDomainEdit(const SMTPDomainRecord& match, const SMTPDomainRecord& values);
int SMTPDomainRemove(const SMTPDomainRecord& match);
int SMTPDomainGet(SMTPDomainRecord& record);
int SMTPDomainFindFirst(SMTPDomainRecord& record);
int SMTPDomainFindNext(SMTPDomainRecord& record);

}  // namespace zv::smtptd
