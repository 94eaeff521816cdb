// The web set-up tests' fixtures: an application directory of their own
// (links to the suite's programs, the component libraries and the web
// application folders), a fresh metabase and catalog for each test, and
// small builders of metabase objects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/console/controls.h"
#include "platform/system/metabase.h"

namespace webtest {

std::string appDir();

struct WebFixture : ::testing::Test {
  void SetUp() override;
  void TearDown() override;
};

void makeSite(int number, const std::string& comment);
void makeVirtualDirectory(const std::string& root, const std::string& name,
                          std::vector<std::pair<std::string, zv::system::metabase::Value>> properties = {});
// A list view to fill.
zv::console::Control& listView();

}  // namespace webtest
