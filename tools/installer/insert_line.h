// "/INSLINE <table>::<line>": puts one line into a .TAB table as its last
// line, dropping the empty lines and the earlier copies of that line (in
// any letter case); the other lines keep their order. Every "/INSLINE "
// is removed from the command line first; text after a second "::" is not
// part of the line. The table's writer block is taken for the whole change
// and the table is replaced whole; while the new table is written, its
// former content lies beside it as <table>.BIF, which goes once the new
// table is in place and stays when it could not be. A missing table is
// made with the line alone.
//
// Refused with a log line, changing nothing: a path that does not end in
// ".TAB" (any case), an empty line (or none), a line holding a line end, a
// table (or its .BIF) that is a link, a table that exists but
// cannot be read, a table whose block cannot be had.
#pragma once

#include <string>

#include "tools/installer/installer.h"

namespace zv::installer {

// commandLine: the whole command line, "/INSLINE" included.
void InsertLine(Installer& installer, const std::string& commandLine);

}  // namespace zv::installer
