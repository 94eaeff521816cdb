// The test extension: a name-space extension of the test console's
// Connectors node (it adds a node named after the SERVER_NAME the console
// set on expansion), a property-sheet extension of its mailbox rows (a page
// built from POSITION_DETAIL) and a context-menu extension of its postoffice
// nodes (an item that reads POSTOFFICE_NAME).
#include "platform/console/tests/test_console.h"

namespace consoletest {
namespace {

using namespace zv::console;

// Returns the nth tab-separated field, counting from 1. With "sales\tjoe\t" and n = 2 the loop
// skips one tab and the result is "joe". A field that is missing and a field that is empty both
// come back as "", so callers can't tell them apart.
std::string field(const std::string& text, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t tab = text.find('\t', start);
    if (tab == std::string::npos) return {};
    start = tab + 1;
  }
  size_t end = text.find('\t', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class ppgRetrieval : public PropertyPage {
 public:
  ppgRetrieval() : PropertyPage("ppgRetrieval", kControls, "zvhelp.chm::/popretrieval.htm") {
    // The loaded_ check keeps a change event that arrives before Initialize has finished from
    // marking the page changed.
    onChange("txtServer", [this] {
      if (loaded_) SetChanged();
    });
  }

  void Initialize(PageData& data) override {
    auto& context = data.as<PageContextDictionary>();
    control("lblPostoffice").setCaption(context["postoffice"]);
    control("lblMailbox").setCaption(context["mailbox"]);
    control("lblHost").setCaption(context["host"].empty() ? "this machine" : context["host"]);
    loaded_ = true;
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblPostoffice", .kind = ControlKind::Label, .frame = {12, 12, 200, 16}},
      {.name = "lblMailbox", .kind = ControlKind::Label, .frame = {12, 32, 200, 16}},
      {.name = "lblHost", .kind = ControlKind::Label, .frame = {12, 52, 200, 16}},
      {.name = "txtServer", .kind = ControlKind::Text, .label = "POP3 server:", .frame = {120, 80, 160, 20}},
  };
  bool loaded_ = false;
};

// The constructor takes entry 0 and the macro at the end takes the whole table. Each entry in
// extends pairs with one ExtensionSnapIn_ override below, so change the two together.
const SnapInInfo kSnapIns[] = {
    {.guid = kExtensionGuid,
     .name = "Zelvane Test Retrieval Administration",
     .description = "Test extension",
     .provider = "Zelvane",
     .version = "1.0",
     .extends = {{kConnectorsType, ExtensionKind::NameSpace},
                 {kMailboxItemType, ExtensionKind::PropertySheet},
                 {kPostOfficeType, ExtensionKind::ContextMenu}}},
};

class TestExtension : public SnapIn {
 public:
  TestExtension() : SnapIn(kSnapIns[0]) {
    DeclareNodeType({.name = "nodRetrieval", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F30}",
                     .displayName = "Retrieval", .defaultView = "lvwRetrieval", .tag = "nodRetrieval"});
    DeclareListView({.name = "lvwRetrieval", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F31}",
                     .columns = {{"t1", "Filename", 300}}, .tag = "logitems"});
    DeclareMenu("mnuRetrieval", {{"mnuCheckRetrieval", "Check retrieval", ""}});
    // The postoffice is read from the selection when the item is clicked, not when the menu is
    // built, so one declared menu serves every node.
    menu("mnuRetrieval")["mnuCheckRetrieval"].onClick = [this](Selection& s) {
      ui().MsgBox("Retrieval for " + field(s.dataObject()->GetData("POSTOFFICE_NAME"), 1), MsgButtons::Ok,
                  MsgIcon::Information, "Retrieval");
    };
  }

  void ExtensionSnapIn_Expand(const DataObject& data, ScopeItem& node) override {
    // Set again on each expansion, and emptied when the format is absent, so a host from an
    // earlier expansion can't carry over into the key or caption.
    CurrentHost = data.TestFormat("SERVER_NAME") ? data.GetData("SERVER_NAME") : "";
    AddScopeItem(node, "nodRetrieval", "nodRetrieval\t" + CurrentHost,
                 "Retrieval on " + (CurrentHost.empty() ? std::string("(no server)") : CurrentHost));
  }

  void ExtensionSnapIn_CreatePropertyPages(const DataObject& data, PropertySheet& sheet) override {
    // Without the format there are no values to show, so no page is added. Its fields are
    // postoffice, mailbox and host, in that order.
    if (!data.TestFormat("POSITION_DETAIL")) return;
    std::string detail = data.GetData("POSITION_DETAIL");
    auto context = std::make_shared<PageContextDictionary>();
    (*context)["postoffice"] = field(detail, 1);
    (*context)["mailbox"] = field(detail, 2);
    (*context)["host"] = field(detail, 3);
    sheet.AddPage(std::make_unique<ppgRetrieval>(), "POP Retrieval", context);
  }

  void ExtensionSnapIn_AddTopMenuItems(const DataObject& data, ContextMenu& menu) override {
    // The parameter menu hides the member function of that name, hence this->.
    if (data.TestFormat("POSTOFFICE_NAME")) menu.AddMenu(this->menu("mnuRetrieval"));
  }
};

SnapIn* makeSnapIn(const char* guid) {
  // The string_view makes this compare the text; comparing the two pointers would not. guid must
  // not be null. An unknown guid yields nullptr.
  if (std::string_view(guid) == kExtensionGuid) return new TestExtension();
  return nullptr;
}

}  // namespace
}  // namespace consoletest

ZV_CONSOLE_SNAPINS(consoletest::kSnapIns, consoletest::makeSnapIn)
