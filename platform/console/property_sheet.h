// Property sheets and their pages. Views_CreatePropertyPages (and the
// property-sheet extensions) add pages, each with a tab title and the init
// data its snap-in hands it (the console's PageContextDictionary, shared by
// all its pages of one sheet). A page is initialised when it is first shown;
// Apply and OK run ApplyChanges on every initialised page in tab order when
// any page is changed. A page refuses by marking itself changed again
// (SetChanged) in ApplyChanges: the sheet stays open on that page and the
// pages after it are not applied. OK on an unchanged sheet applies nothing.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/console/controls.h"
#include "platform/console/items.h"

namespace zv::console {

class Console;
class PropertySheet;
class SnapIn;

// The init data of pages; each snap-in hands its pages its own kind.
class PageData {
 public:
  virtual ~PageData() = default;
  // The data as the kind its snap-in made; a ConsoleError when it is another.
  template <class T>
  T& as() {
    auto* data = dynamic_cast<T*>(this);
    if (!data) wrongKind();
    return *data;
  }

 private:
  [[noreturn]] static void wrongKind();
};

// Text keys and values, compared exactly. Reading a key that is not there
// adds it with an empty value, as the scripting dictionary does.
class PageContextDictionary : public PageData {
 public:
  std::string& operator[](std::string_view key);
  std::string Item(std::string_view key) { return (*this)[key]; }
  bool Exists(std::string_view key) const;
  void Add(std::string_view key, std::string value) { (*this)[key] = std::move(value); }
  const std::deque<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::deque<std::pair<std::string, std::string>> entries_;
};

class PropertyPage : public ControlSurface {
 public:
  // name: the page class (ppgMailbox); helpTopic: what Help shows.
  PropertyPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic = "")
      : ControlSurface(std::move(name), controls), helpTopic(std::move(helpTopic)) {}

  std::string helpTopic;

  // The objects the sheet is for are known (sheet().scopeItem(), listItems()).
  virtual void SelectionChanged() {}
  // First shown; data is what the page was added with.
  virtual void Initialize(PageData& data) { (void)data; }
  // Apply or OK. Refuse with SetChanged(true).
  virtual void ApplyChanges() {}
  // Default: shows helpTopic.
  virtual void Help();
  // False keeps the sheet open on Cancel.
  virtual bool QueryCancel() { return true; }
  virtual void Cancel() {}
  virtual void Close() {}

  // The page's changed mark (the sheet's Apply button).
  void SetChanged(bool changed = true) { changed_ = changed; }
  bool changed() const { return changed_; }

  PropertySheet& sheet() const;

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  bool changed_ = false;
};

class PropertySheet {
 public:
  struct Tab {
    std::unique_ptr<PropertyPage> page;
    std::string title;
    std::shared_ptr<PageData> data;
    bool initialised = false;
  };

  PropertySheet(Console& console, int id, std::string title, std::shared_ptr<ScopeItem> scopeItem,
                std::vector<std::shared_ptr<ListItem>> listItems);
  ~PropertySheet();

  int id() const { return id_; }
  const std::string& title() const { return title_; }
  Console& console() const { return *console_; }
  // What the sheet was opened for: a scope item, or list rows.
  ScopeItem* scopeItem() const { return scopeItem_.get(); }
  const std::vector<std::shared_ptr<ListItem>>& listItems() const { return listItems_; }

  // For Views_CreatePropertyPages and the extensions.
  void AddPage(std::unique_ptr<PropertyPage> page, std::string tabTitle, std::shared_ptr<PageData> data);

  // One object per sheet of a snap-in's own kind, made on first use, for
  // extensions whose pages share a page object of their own.
  template <class T>
  std::shared_ptr<T> shared() {
    for (auto& [type, object] : shared_)
      if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(object);
    auto object = std::make_shared<T>();
    shared_.emplace_back(std::type_index(typeid(T)), object);
    return object;
  }

  const std::vector<Tab>& tabs() const { return tabs_; }
  int activePage() const { return active_; }
  bool isOpen() const { return open_; }
  // The tab of that title ("" when it has none: -1).
  int findPage(std::string_view title) const;

  // The user's actions. ShowPage initialises a page the first time.
  void ShowPage(int index);
  // True when every initialised page accepted (or nothing was changed).
  bool Apply();
  // Apply, then close when it was accepted.
  bool Ok();
  // Closes unless a page's QueryCancel says no; true when closed.
  bool Cancel();

 private:
  void close();

  Console* console_;
  int id_;
  std::string title_;
  std::shared_ptr<ScopeItem> scopeItem_;
  std::vector<std::shared_ptr<ListItem>> listItems_;
  std::vector<Tab> tabs_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> shared_;
  int active_ = -1;
  bool open_ = true;
};

}  // namespace zv::console
