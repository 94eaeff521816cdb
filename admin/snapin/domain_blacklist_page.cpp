// ppgDomainBlacklist, the Blacklist tab of a domain's sheet: the sender
// domains barred from mailing the domain, replaced whole on apply.
// frmDomainAdd ("Add Domain") asks for one name.
//
// An empty domain name is never used as a filter: in the provider's query
// it matches every entry of the postoffice. On the new-domain sheet the tab
// starts empty and, at apply, takes the name General stored once it made
// the domain in the same apply; without one nothing is written.
#include "admin/console/error_report.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "admin/snapin/text_prompt_form.h"

namespace zv::console {
namespace {

class ppgDomainBlacklist : public ConsolePage {
 public:
  explicit ppgDomainBlacklist(Zelvane& console)
      : ConsolePage(console, "ppgDomainBlacklist", kControls, "zvhelp.chm::/creatingadomain.htm") {
    onClick("cmdAdd", [this] {
      const std::string name = GetDomain();
      if (name.empty()) return;
      lstDomains.addItem(name);
      edited();
    });
    onClick("cmdRemove", [this] {
      const int selected = lstDomains.listIndex();
      if (selected < 0) return;
      lstDomains.removeItem(selected);
      cmdRemove.setEnabled(false);
      edited();
    });
    onClick("lstDomains", [this] {
      if (lstDomains.listIndex() >= 0) cmdRemove.setEnabled(true);
    });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error in loading domain blacklist:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      context_ = &context;
      postoffice_ = context["postoffice"];
      domain_ = context["domain"];
      host_ = context["host"];
      unchanged_ = true;
      if (!domain_.empty()) {
        BoundObject list("ZVAOSM.Blacklist", host_);
        setFilter(list, "", -1);
        for (int32_t found = list.call("FindFirstBlacklist"); found == 1; found = list.call("FindNextBlacklist")) {
          lstDomains.addItem(list.text("BannedDomainName"));
          setFilter(list, "", -1);
        }
      }
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    if (unchanged_) return;
    ReportErrors(ui(), {.prefix = "Error in saving changes to the domain blacklist: ", .icon = MsgIcon::Error,
                        .title = "Error"}, [&] {
      if (domain_.empty() && context_) domain_ = (*context_)["domain"];
      if (domain_.empty()) return;
      BoundObject list("ZVAOSM.Blacklist", host_);
      setFilter(list, "", -1);
      list.call("RemoveBlacklist");
      for (int i = 0; i < lstDomains.listCount(); ++i) {
        setFilter(list, lstDomains.item(i), 1);
        if (list.call("AddBlacklist") == 0)
          ui().MsgBox("Could not add domain: " + lstDomains.item(i), MsgButtons::Ok, MsgIcon::Warning, "Error");
      }
      unchanged_ = true;
    });
  }

  // frmDomainAdd.GetDomain: the name OK accepted; "" otherwise.
  std::string GetDomain() {
    TextPromptForm form("frmDomainAdd", "Add Domain", "Enter the domain name you wish to blacklist.", 0,
                        [](const std::string& name) {
                          return IsValidDomainName(name) ? "" : "This is not a valid domain name. Please change.";
                        });
    ui().ShowModal(form);
    return form.result;
  }

 private:
  void edited() {
    if (!loaded_) return;
    SetChanged();
    unchanged_ = false;
  }

  void setFilter(BoundObject& list, const std::string& banned, int32_t status) const {
    list.setText("Account", postoffice_);
    list.setText("BannedDomainName", banned);
    list.setNumber("Status", status);
    list.setText("TargetDomainName", domain_);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Blacklisted domains are unable to send email to this domain. This checks the envelope sender of the "
                "email, which may be different to the email contents.",
       .frame = {12, 12, 338, 44}},
      {.name = "Label2", .kind = ControlKind::Label, .label = "Domains", .frame = {12, 64, 200, 16}},
      {.name = "lstDomains", .kind = ControlKind::List, .frame = {12, 84, 250, 200}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {270, 84, 80, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {270, 114, 80, 24},
       .enabled = false},
  };

  Control& lstDomains = control("lstDomains");
  Control& cmdRemove = control("cmdRemove");

  PageContextDictionary* context_ = nullptr;
  std::string postoffice_, domain_, host_;
  bool unchanged_ = true;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgDomainBlacklist);

}  // namespace zv::console
