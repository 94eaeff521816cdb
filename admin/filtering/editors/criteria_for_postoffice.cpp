// frmCriteriaForPostoffice: criterion 19, the name of one postoffice of the
// server, picked from the server's list (the stored one, compared exactly,
// or else the first).
#include <exception>

#include "admin/console/bound_object.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

using zv::console::BoundObject;

// The list is read from the server on every load, and the selected row's text is what becomes
// props.Values.
class CriteriaForPostoffice : public CriterionEditor {
 public:
  CriteriaForPostoffice()
      : CriterionEditor("frmCriteriaForPostoffice", "For Postoffice", controls(), "Could not load") {}

 protected:
  // Clears a value left from before, so that only a name set after this point can be preselected.
  void BeforeLoad() override { props.Values.clear(); }
  // Filled after the load, because LoadPostoffices compares the names with the stored one in
  // props.Values.
  void AfterLoad() override { LoadPostoffices(); }
  // An empty list has no selection and gives an empty Values.
  void GetOwnControls() override {
    const int selected = lstPostoffices.listIndex();
    props.Values = selected >= 0 ? lstPostoffices.item(selected) : std::string();
  }

 private:
  void LoadPostoffices() {
    lstPostoffices.clearItems();
    try {
      BoundObject postoffices("ZVAOPO.Postoffice", props.Host);
      // The object hands back its result in the same Name field that goes in with the call, so the
      // fields are reset before every find; otherwise the next call would carry the name just
      // found.
      auto query = [&] {
        postoffices.setText("Account", "");
        postoffices.setText("Name", "");
        postoffices.setNumber("Status", -1);
      };
      query();
      int32_t found = postoffices.call("FindFirstPostoffice");
      while (found == 1) {
        const std::string name = postoffices.text("Name");
        lstPostoffices.addItem(name);
        // The row just added is the last one, hence the index listCount() - 1.
        if (!props.Values.empty() && name == props.Values) lstPostoffices.setListIndex(lstPostoffices.listCount() - 1);
        query();
        found = postoffices.call("FindNextPostoffice");
      }
    } catch (const std::exception&) {
      // The list shows what could be read.
    }
    // Runs after an exception too, so a partly read list still gets a selection. If the stored
    // name is "North" and the rows are "East" and "West", "East" is selected.
    if (lstPostoffices.listCount() > 0 && lstPostoffices.listIndex() < 0) lstPostoffices.setListIndex(0);
  }

  static std::vector<ControlSpec> controls() {
    return CriterionControls("Email going to postoffice", "Enabled",
                             {
                                 {.name = "Label1", .kind = ControlKind::Label, .label = "Postoffice",
                                  .frame = {12, 80, 200, 20}},
                                 {.name = "lstPostoffices", .kind = ControlKind::List, .frame = {12, 102, 364, 120}},
                             },
                             270);
  }

  Control& lstPostoffices = control("lstPostoffices");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaForPostoffice() { return std::make_unique<CriteriaForPostoffice>(); }

}  // namespace zv::filtering::editors
