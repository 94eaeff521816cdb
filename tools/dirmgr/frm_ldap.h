// frmLDAP: the entries a directory sink holds, as the sink that the
// directory front chooses for Postoffice walks them (the LDAP sink for a
// postoffice whose default sink is LDAP). Its import is not built.
#pragma once

#include <string>

#include "platform/console/controls.h"

namespace zv::dirmgr {

class FrmLDAP : public zv::console::Form {
 public:
  FrmLDAP();

  std::string Postoffice;

  void Load() override;
  void ListEntries();
};

}  // namespace zv::dirmgr
