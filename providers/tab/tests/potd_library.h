// The built ZVAIPOTD.so, loaded with dlopen as the postoffice front loads it,
// with its exports looked up by name.
#pragma once

#include <cstdint>
#include <cstring>

#include "providers/interfaces/po_records.h"

namespace tabtest {

struct PotdLibrary {
  template <typename Record>
  using RecordCall = int (*)(Record*);
  template <typename Record>
  using EditCall = int (*)(Record*, Record*);
  using PositionCall = int (*)(int32_t*);

  void* handle = nullptr;

  RecordCall<PostofficeRecord> PostofficeAdd, PostofficeRemove, PostofficeGet, PostofficeFindFirst,
      PostofficeFindNext, PostofficeGetLength;
  EditCall<PostofficeRecord> PostofficeEdit;
  PositionCall PostofficeSetPosition;

  RecordCall<MailboxRecord> MailboxAdd, MailboxRemove, MailboxGet, MailboxFindFirst, MailboxFindNext,
      MailboxGetLength;
  EditCall<MailboxRecord> MailboxEdit;
  PositionCall MailboxSetPosition;
  int (*MailboxGetByPosition)(MailboxRecord*, int32_t*);

  RecordCall<GroupRecord> GroupAdd, GroupRemove, GroupGet, GroupFindFirst, GroupFindNext;
  EditCall<GroupRecord> GroupEdit;

  RecordCall<GroupMemberRecord> GroupMemberAdd, GroupMemberRemove, GroupMemberGet, GroupMemberFindFirst,
      GroupMemberFindNext;
  EditCall<GroupMemberRecord> GroupMemberEdit;

  // Loads the library (a second load in the same process shares the first);
  // aborts the test program when a symbol is missing.
  static PotdLibrary load();
  // The process's loaded copy.
  static const PotdLibrary& get();

  bool exports(const char* name) const;
};

// Records filled the way callers fill them: empty texts and -1.
PostofficeRecord Postoffice(const char* name, int32_t status = -1, const char* account = "");
MailboxRecord Mailbox(const char* postoffice, const char* mailbox, int32_t status = -1, int32_t sizeLimit = -1,
                      int32_t redirectStatus = -1, const char* redirect = "");
GroupRecord Group(const char* postoffice, const char* recipient, const char* name, const char* file = "",
                  int32_t status = -1);
GroupMemberRecord Member(const char* postoffice, const char* group, const char* address);

}  // namespace tabtest
