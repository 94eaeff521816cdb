// The classification table with the tab-delimited list backend.
#include <gtest/gtest.h>

#include "connectors/list/tests/classification_cases.h"
#include "connectors/list/tests/list_flow_support.h"

namespace {

TEST(ListConnector, ClassifiesInTheRulesOrder) { lstest::RunClassificationTable(); }

}  // namespace
