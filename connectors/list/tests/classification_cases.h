// The classification table, run over whichever list backend the test
// program selected.
#pragma once

namespace lstest {

void RunClassificationTable();

}  // namespace lstest
