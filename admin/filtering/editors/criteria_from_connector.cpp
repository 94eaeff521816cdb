// frmCriteriaFromConnector: criterion 20, one connector code.
#include <iterator>

#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// Pairs the text shown in the combo box with the code stored in Values.
struct Connector {
  const char* text;
  const char* code;
};
// The position in this table is also the combo row, so row 2 stands for "SF". Loading and saving
// both rely on that; a new entry needs no other change as long as the rows are filled in table
// order.
constexpr Connector kConnectors[] = {{"List server connector", "LS"},
                                     {"POP Retrieval connector", "POP"},
                                     {"Postoffice connector", "SF"},
                                     {"SMTP connector", "SMTP"}};

class CriteriaFromConnector : public CriterionEditor {
 public:
  CriteriaFromConnector()
      : CriterionEditor("frmCriteriaFromConnector", "From connector", controls(), "Could not load") {
    onClick("chkStatus", [this] { cboConnector.setEnabled(chkStatus.checked()); });
  }

 protected:
  // Emptying the combo first keeps a second load from doubling the rows. Row 0 is the choice when
  // no stored code matches.
  void BeforeLoad() override {
    cboConnector.clearItems();
    for (const Connector& connector : kConnectors) cboConnector.addItem(connector.text);
    cboConnector.setListIndex(0);
    props.Values.clear();
  }
  // The comparison is exact: "POP" selects row 1, while "pop" matches nothing and leaves row 0.
  // The combo follows the tick, so chkStatus must already hold the loaded state here.
  void SetOwnControls() override {
    cboConnector.setEnabled(chkStatus.checked());
    for (int i = 0; i < static_cast<int>(std::size(kConnectors)); ++i)
      if (props.Values == kConnectors[i].code) cboConnector.setListIndex(i);
  }
  // A missing selection (-1) counts as row 0, which keeps the index inside the table.
  void GetOwnControls() override {
    const int selected = cboConnector.listIndex();
    props.Values = kConnectors[selected < 0 ? 0 : selected].code;
  }

 private:
  static std::vector<ControlSpec> controls() {
    return CriterionControls("Messages arriving from specific connector", "Enabled",
                             {
                                 {.name = "Label1", .kind = ControlKind::Label, .label = "Connector:",
                                  .frame = {12, 82, 80, 20}},
                                 {.name = "cboConnector", .kind = ControlKind::Combo, .frame = {96, 80, 200, 20}},
                             },
                             150);
  }

  Control& cboConnector = control("cboConnector");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaFromConnector() { return std::make_unique<CriteriaFromConnector>(); }

}  // namespace zv::filtering::editors
