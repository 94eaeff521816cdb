// The console's property pages by class name. The page table
// (property_sheets.cpp) names the pages of every sheet by their class
// ("ppgMailbox"); each page's own source registers its class once:
//
//   class ppgDomain : public PropertyPage { ... };
//   ZV_CONSOLE_PAGE(ppgDomain);   // at namespace scope, in a source of ZVAdmin
//
// A page class is made with the snap-in when it has a constructor taking
// Zelvane& (CurrentHost, the modules, the Ui), else with its default
// constructor. A class the table names that no source has registered yet
// gets a stand-in page of that name: it says so, is disabled and writes
// nothing, so every sheet keeps its tabs in their places.
//
// Registration runs while the library loads, so the page sources must be
// linked into ZVAdmin itself (its SOURCES), not into a static library whose
// unreferenced objects the linker would drop.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/console/property_sheet.h"

namespace zv::console {

class Zelvane;

using PageFactory = std::unique_ptr<PropertyPage> (*)(Zelvane& console);

// True; a second registration of a name replaces the first.
bool registerPage(const char* pageClass, PageFactory factory);
bool pageRegistered(std::string_view pageClass);
// The registered page, or the stand-in for that class.
std::unique_ptr<PropertyPage> createPage(Zelvane& console, std::string_view pageClass);

// The text the stand-in pages show.
inline constexpr const char* kPageNotAvailable = "This page is not available in this version.";

namespace detail {
template <class Page>
std::unique_ptr<PropertyPage> makePage(Zelvane& console) {
  if constexpr (std::is_constructible_v<Page, Zelvane&>)
    return std::make_unique<Page>(console);
  else
    return std::make_unique<Page>();
}
}  // namespace detail

}  // namespace zv::console

#define ZV_CONSOLE_PAGE(PageClass)                                                    \
  [[maybe_unused]] static const bool PageClass##_registered =                        \
      ::zv::console::registerPage(#PageClass, &::zv::console::detail::makePage<PageClass>)
