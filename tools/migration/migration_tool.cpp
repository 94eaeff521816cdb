#include "tools/migration/migration_tool.h"

namespace zv::migration {

ConnectionValues::~ConnectionValues() {
  volatile char* p = Password.data();
  for (size_t i = 0; i < Password.size(); ++i) p[i] = 0;
}

MigrationTool::MigrationTool(zv::console::Ui& ui, DataAccess& data) : ui_(&ui), data_(&data) {
  InitializeMigrationOptions();
}

}  // namespace zv::migration
