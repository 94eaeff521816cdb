// What a table of settings needs: the declaration, the readers and the
// macros of declare_table.inc. A table header (tables/*.h) includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings/reader.h"
#include "common/settings/setting.h"

#define ZV_SETTINGS_ROOT "SOFTWARE\\Zelvane\\Zelvane"
#define ZV_RANGE(low, high) .min = (low), .max = (high)
#define ZV_AT_LEAST(low) .min = (low)
#define ZV_CONSOLE(n) .hasConsole = true, .consoleNumber = (n)
#define ZV_CONSOLE_TEXT(t) .hasConsole = true, .consoleText = (t)
#define ZV_SETUP(n) .hasSetup = true, .setupNumber = (n)
#define ZV_SETUP_TEXT(t) .hasSetup = true, .setupText = (t)
