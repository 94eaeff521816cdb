// Page contexts, pages and property sheets.
#include "platform/console/property_sheet.h"

#include "platform/console/console_model.h"
#include "platform/console/errors.h"
#include "platform/console/ui.h"

namespace zv::console {

// Kept out of the as template so that each kind it is used with shares one throw. Marked noreturn,
// which lets as dereference its pointer right after the check.
void PageData::wrongKind() {
  throw ConsoleError(kErrorInvalidCall, "The page was given init data of another kind");
}

std::string& PageContextDictionary::operator[](std::string_view key) {
  for (auto& [name, value] : entries_)
    if (name == key) return value;
  // A deque keeps references to its elements valid when one is added at the end, so a reference
  // handed out earlier survives later insertions.
  entries_.emplace_back(std::string(key), std::string());
  return entries_.back().second;
}

bool PageContextDictionary::Exists(std::string_view key) const {
  for (const auto& entry : entries_)
    if (entry.first == key) return true;
  return false;
}

void PropertyPage::Help() {
  if (!helpTopic.empty()) ui().ShowHelp(helpTopic);
}

PropertySheet& PropertyPage::sheet() const {
  if (!sheet_) throw ConsoleError(kErrorInvalidCall, name() + " is on no sheet");
  return *sheet_;
}

PropertySheet::PropertySheet(Console& console, int id, std::string title, std::shared_ptr<ScopeItem> scopeItem,
                             std::vector<std::shared_ptr<ListItem>> listItems)
    : console_(&console),
      id_(id),
      title_(std::move(title)),
      scopeItem_(std::move(scopeItem)),
      listItems_(std::move(listItems)) {}

PropertySheet::~PropertySheet() = default;

// A null page is ignored, and null data becomes a new empty dictionary for this page alone.
// SelectionChanged runs last because a page may call sheet() or use the UI in it. The added
// reference outlives the move, since moving the unique_ptr does not move the page.
void PropertySheet::AddPage(std::unique_ptr<PropertyPage> page, std::string tabTitle, std::shared_ptr<PageData> data) {
  if (!page) return;
  if (!data) data = std::make_shared<PageContextDictionary>();
  PropertyPage& added = *page;
  added.sheet_ = this;
  added.attachUi(&console_->ui());
  tabs_.push_back({std::move(page), std::move(tabTitle), std::move(data), false});
  console_->call(added.name() + ".SelectionChanged", [&] { added.SelectionChanged(); });
}

// The index counts from 0. When two tabs have the same title, the first one added is found.
int PropertySheet::findPage(std::string_view title) const {
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].title == title) return static_cast<int>(i);
  return -1;
}

void PropertySheet::ShowPage(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size()))
    throw ConsoleError(kErrorInvalidCall, "The sheet has no page " + std::to_string(index + 1));
  // Both active_ and the initialised mark are set before Initialize runs, so a handler that shows
  // its own page again does not start a second initialisation. An Initialize that throws is not
  // repeated either.
  Tab& tab = tabs_[static_cast<size_t>(index)];
  active_ = index;
  if (tab.initialised) return;
  tab.initialised = true;
  console_->call(tab.page->name() + ".Initialize", [&] { tab.page->Initialize(*tab.data); });
}

// Returns false on a closed sheet and true without running a handler when no page is changed. One
// changed page is enough to run ApplyChanges on the unchanged ones too. With three initialised
// pages where the second refuses, the first has lost its mark, active_ becomes 1 and the third is
// not run.
bool PropertySheet::Apply() {
  if (!open_) return false;
  bool anyChanged = false;
  for (const auto& tab : tabs_)
    if (tab.initialised && tab.page->changed()) anyChanged = true;
  if (!anyChanged) return true;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    Tab& tab = tabs_[i];
    if (!tab.initialised) continue;
    PropertyPage& page = *tab.page;
    // Cleared before the handler, so that a mark found afterwards means the page refused.
    page.changed_ = false;
    bool failed = false;
    // The exception is noted in failed and thrown on, so console_->call still receives it while
    // the code below can treat it as a refusal.
    console_->call(page.name() + ".ApplyChanges", [&] {
      try {
        page.ApplyChanges();
      } catch (...) {
        failed = true;
        throw;
      }
    });
    if (failed) page.changed_ = true;
    if (page.changed_) {
      active_ = static_cast<int>(i);
      return false;
    }
  }
  return true;
}

bool PropertySheet::Ok() {
  if (!Apply()) return false;
  close();
  return true;
}

// Asks every initialised page before telling one to cancel. In a single pass, an early page would
// already have cancelled when a later one refuses. A sheet already closed answers true and runs no
// handler.
bool PropertySheet::Cancel() {
  if (!open_) return true;
  for (auto& tab : tabs_) {
    if (!tab.initialised) continue;
    bool allowed = true;
    console_->call(tab.page->name() + ".QueryCancel", [&] { allowed = tab.page->QueryCancel(); });
    if (!allowed) return false;
  }
  for (auto& tab : tabs_)
    if (tab.initialised) console_->call(tab.page->name() + ".Cancel", [&] { tab.page->Cancel(); });
  close();
  return true;
}

void PropertySheet::close() {
  // Cleared first, so an Apply or Cancel made from a page's Close handler returns at once and does
  // not close the sheet again.
  open_ = false;
  for (auto& tab : tabs_)
    if (tab.initialised) console_->call(tab.page->name() + ".Close", [&] { tab.page->Close(); });
}

}  // namespace zv::console
