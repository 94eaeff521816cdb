// A stand-in postoffice front for the automation tests. Every call appends
// one line to the file named by AUTOMATION_PROBE_LOG: the export, the host
// selected at that moment and the bytes it received (hex), before it
// changes anything. It then answers in a way a test can predict: result 0
// when the record's first text starts with "none", else 1; ASCII letters of
// every text upper-cased and every integer raised by 1000 (2000 in the
// second record of an Edit); a position argument raised by 1.
#include <cstdlib>
#include <cstring>
#include <string>

#include "automation/tests/probe_log.h"
#include "platform/export.h"
#include "providers/interfaces/po_records.h"

// Found by argument-dependent lookup from the probe templates, so beside
// the records in the global namespace.
using probe::upper;

static void change(PostofficeRecord* r, int32_t by) {
  upper(r->Name, sizeof r->Name);
  upper(r->Account, sizeof r->Account);
  r->Status += by;
}

static void change(MailboxRecord* r, int32_t by) {
  upper(r->Postoffice, sizeof r->Postoffice);
  upper(r->Mailbox, sizeof r->Mailbox);
  upper(r->RedirectAddress, sizeof r->RedirectAddress);
  r->RedirectStatus += by;
  r->Status += by;
  r->SizeLimit += by;
  r->Size += by;
}

static void change(GroupRecord* r, int32_t by) {
  upper(r->RecipientAddress, sizeof r->RecipientAddress);
  upper(r->Postoffice, sizeof r->Postoffice);
  upper(r->GroupName, sizeof r->GroupName);
  upper(r->GroupFile, sizeof r->GroupFile);
  r->GroupStatus += by;
}

static void change(GroupMemberRecord* r, int32_t) {
  upper(r->Address, sizeof r->Address);
  upper(r->Postoffice, sizeof r->Postoffice);
  upper(r->Mailbox, sizeof r->Mailbox);
}

PROBE_SET_CURRENT_HOST_EXPORT()

PROBE_RECORD_EXPORT(PostofficeFindFirst, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeFindNext, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeGet, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeAdd, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeRemove, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(MailboxFindFirst, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxFindNext, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxGet, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxAdd, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxRemove, MailboxRecord, Postoffice)

PROBE_RECORD_EXPORT(GroupGet, GroupRecord, RecipientAddress)
PROBE_RECORD_EXPORT(GroupMemberGet, GroupMemberRecord, Address)

PROBE_EDIT_EXPORT(GroupEdit, GroupRecord, RecipientAddress)
PROBE_EDIT_EXPORT(GroupMemberEdit, GroupMemberRecord, Address)
PROBE_EDIT_EXPORT(PostofficeEdit, PostofficeRecord, Name)
PROBE_EDIT_EXPORT(MailboxEdit, MailboxRecord, Postoffice)

// The count is the number the postoffice name spells.
ZV_EXTERN_C int MailboxGetLength(MailboxRecord* r) {
  probe::logCall("MailboxGetLength", r, sizeof *r);
  int count = std::atoi(r->Postoffice);
  change(r, 1000);
  return count;
}

// Positions 1 to 3 exist.
ZV_EXTERN_C int MailboxGetByPosition(MailboxRecord* r, int32_t* position) {
  probe::logCall("MailboxGetByPosition", r, sizeof *r, position, sizeof *position);
  int result = *position >= 1 && *position <= 3 ? 1 : 0;
  change(r, 1000);
  *position += 1;
  return result;
}

ZV_EXTERN_C int MailboxSetPosition(int32_t* position) {
  probe::logCall("MailboxSetPosition", position, sizeof *position);
  int result = *position * 10;
  *position += 1;
  return result;
}
