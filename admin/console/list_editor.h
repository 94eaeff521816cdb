// The add/remove list editor of the pages and dialogs: a list box with an
// Add and a Remove button.
//
// ADD asks for an entry (ask; "" adds nothing), lets accept refuse it (it
// has said why), keeps a unique list free of repeats, lets store keep it
// first (false: not listed), then lists it and reports the edit.
// REMOVE takes the selected entry (none: nothing), asks the confirmation
// when there is one (anything but Yes keeps it), lets drop act on it,
// takes it off the list, greys Remove where told and reports the edit.
// A click in the list lights Remove where told. Where failed is given, an
// error of an add or a remove goes there (before runs first in both, for
// editors that open what they act on before they ask).
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::console {

struct ListEditorSpec {
  std::string list;
  std::string add;
  std::string remove;
  std::function<std::string()> ask;
  std::function<bool(const std::string&)> accept{};
  bool unique = false;  // an entry listed already is not listed again (the edit is still reported)
  std::function<bool(const std::string&)> store{};
  std::function<void(const std::string&)> drop{};
  // The question before a remove ("": none).
  std::string confirm{};
  std::string confirmTitle{};
  MsgIcon confirmIcon = MsgIcon::None;
  bool selectionEnablesRemove = false;
  bool removeDisablesRemove = false;
  std::function<void()> edited{};
  std::function<void()> before{};
  std::function<void(const std::exception&)> failed{};
};

class ListEditor {
 public:
  // Hooks the buttons and the list of surface.
  ListEditor(ControlSurface& surface, ListEditorSpec spec);

  void Add();
  void Remove();
  Control& list() { return list_; }

 private:
  void add();
  void remove();

  ControlSurface& surface_;
  ListEditorSpec spec_;
  Control& list_;
  Control& remove_;
};

}  // namespace zv::console
