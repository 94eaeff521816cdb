// The migration utility's windows: frmMigration, the list of the three
// configuration providers (availability, media, status) and the commands
// Properties.., Initialize, Populate (Append), Activate, Patch DB and
// Errors..; frmOptions, which kinds Populate copies; frmResult, what it
// copied. The menus are buttons of the window: mnuOptions ("&Options.."),
// mnuExit ("E&xit") and mnuAbout ("A&bout").
#pragma once

#include <memory>

#include "platform/console/controls.h"

namespace zv::migration {

class DataAccess;

// The main window; its commands reach databases through data.
std::unique_ptr<zv::console::Form> newMigrationWindow(DataAccess& data);

}  // namespace zv::migration
