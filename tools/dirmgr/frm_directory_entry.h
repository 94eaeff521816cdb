// frmDirectoryEntry: the modal dialog in which one directory entry is
// added, edited or removed. The caller sets Mode ("Add", "Edit" or
// "Remove") and Account, for Edit and Remove also DisplayName, MailAddress
// (as the list shows it) and DirectoryEntryID, shows the dialog and reads
// Status (1 done). In sink mode the dialog also keeps the entry's contact
// properties and works through the directory front's entry functions;
// otherwise through the directory object, with the postoffice, the display
// name and the address only. One instance serves every use: its
// properties keep their values, its controls start empty at each opening.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/controls.h"

namespace zv::dirmgr {

class FrmDirectoryEntry : public zv::console::Form {
 public:
  FrmDirectoryEntry();

  std::string Mode;
  std::string Account;
  std::string DisplayName;
  std::string MailAddress;
  std::string DirectoryEntryID;
  std::string DirectoryLocatorID;
  int32_t EntryType = 0;
  int Status = 0;
  std::string GivenName, MiddleName, Surname, NickName, PhoneW, PhoneM, PhoneH, DepartmentName, Company;

  void Load() override;

  void FormSet();
  int GetDirectoryEntry();
  int AddDirectoryEntry();
  int EditDirectoryEntry();
  int RemoveDirectoryEntry();
  int ValidateData();
  void FormGet();
  void SetFormFields();
  void SetFieldStatus(bool enabled);
  void SetExtendedFieldStatus(bool enabled);
  void SetExtendedProps();
  void GetExtendedProps();

  static std::string MakeExternalAddress(const std::string& address);
  static std::string MakeInternalAddress(const std::string& address);

 private:
  void ok();
  // The query of a removal or an edit would hold the postoffice alone and
  // match every entry of it.
  bool matchesWholePostoffice() const;
};

}  // namespace zv::dirmgr
