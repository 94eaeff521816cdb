// The web platform and web site choices.
#include "tools/installer/iis/select_web.h"

#include "platform/system/metabase.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/iis/metabase_library.h"

namespace zv::installer {

namespace {

namespace mb = zv::system::metabase;
using zv::console::Control;
using zv::console::ControlKind;
using zv::console::ControlSpec;

std::vector<ControlSpec> platformControls() {
  return {
      {.name = "imgPicture", .kind = ControlKind::Image, .frame = {8, 8, 96, 240}},
      {.name = "lblNote", .kind = ControlKind::Label,
       .label = "Zelvane web applications are now installed under the Microsoft .Net Framework. You can select as "
                "an alternative to use the legacy ASP plaform should you have a specific requirement requiring "
                "only ASP.",
       .frame = {112, 8, 320, 48}},
      {.name = "fraPlatform", .kind = ControlKind::Frame, .label = "Web Server Platform Details",
       .frame = {112, 60, 320, 90}},
      {.name = "optPlatform", .kind = ControlKind::Option, .frame = {124, 80, 300, 60},
       .items = {"ASP.NET WebMail and WebAdmin services (Recommended)", "ASP WebMail and WebAdmin services (Legacy)"},
       .buttons = {"optPlatform(0)", "optPlatform(1)"}, .container = "fraPlatform"},
      {.name = "lblRecommend", .kind = ControlKind::Label,
       .label = "Note: It is recommended that you use the .NET versions of the Zelvane products since they provide "
                "more functionality than the legacy versions.",
       .frame = {112, 156, 320, 48}},
      {.name = "CmdOK", .kind = ControlKind::Button, .label = "&Next >", .frame = {268, 216, 76, 24},
       .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {356, 216, 76, 24},
       .isCancel = true},
  };
}

class frmSelectWebPlatform : public zv::console::Form {
 public:
  frmSelectWebPlatform() : Form("frmSelectWebPlatform", "Select Web Application Platform", platformControls()) {
    onClick("CmdOK", [this] {
      webPlatformChoice() = control("optPlatform").listIndex() == 0 ? 1 : 0;
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }
};

std::vector<ControlSpec> webControls() {
  return {
      {.name = "imgPicture", .kind = ControlKind::Image, .frame = {8, 8, 96, 240}},
      {.name = "lblNote", .kind = ControlKind::Label,
       .label = "Zelvane Installation has detected that you have multiple IIS Web Server instances configured on "
                "this server. You need to select the web server that will host the Zelvane web application.",
       .frame = {112, 8, 320, 48}},
      {.name = "fraDetails", .kind = ControlKind::Frame, .label = "Web Server Application Details",
       .frame = {112, 60, 320, 90}},
      {.name = "lblApplicationCaption", .kind = ControlKind::Label, .label = "Web Applicaton:",
       .frame = {124, 80, 90, 18}, .container = "fraDetails"},
      {.name = "lblWebApplication", .kind = ControlKind::Label, .label = "Web Application Name",
       .frame = {220, 80, 200, 18}, .container = "fraDetails"},
      {.name = "lstWebServers", .kind = ControlKind::Combo, .label = "Web Server:", .frame = {220, 108, 200, 22},
       .container = "fraDetails"},
      {.name = "lblRecommend", .kind = ControlKind::Label,
       .label = "Note: It is recommended that you choose the Default Web Site from the list shown above (unless you "
                "have configured multiple sites under Internet Information Server).",
       .frame = {112, 156, 320, 48}},
      {.name = "CmdOK", .kind = ControlKind::Button, .label = "&Next >", .frame = {268, 216, 76, 24},
       .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {356, 216, 76, 24},
       .isCancel = true},
  };
}

class frmSelectWeb : public zv::console::Form {
 public:
  frmSelectWeb(Installer& installer, std::string caption, const std::string& application)
      : Form("frmSelectWeb", std::move(caption), webControls()), installer_(installer) {
    control("lblWebApplication").setCaption(application);
    onClick("CmdOK", [this] {
      installer_.selectedWebRoot = "IIS://localhost/w3svc/" + GetSiteNameByIndex(control("lstWebServers")) + "/ROOT";
      Unload();
    });
    onClick("cmdCancel", [this] { cancel(); });
  }
  void Load() override {
    int n = ListWebServers(control("lstWebServers"));
    if (n > 0 && !SetListIndex(control("lstWebServers"), 0)) {
      listed_ = true;
      return;
    }
    Unload();
  }
  bool QueryUnload() override {
    if (listed_) installer_.selectedWebRoot.clear();
    return true;
  }

 private:
  void cancel() {
    installer_.selectedWebRoot.clear();
    Unload();
  }
  int ListWebServers(Control& list) {
    std::vector<mb::Object> sites;
    try {
      sites = mb::Object::open(kWebService).children();
    } catch (const mb::MetabaseError& e) {
      installer_.writeLog(std::string("Unable to open: ") + kWebService + ". Windows Error: " +
                          std::to_string(e.number()) + "-" + e.what());
      return -1;
    } catch (const std::exception& e) {
      installer_.writeLog(std::string("Unable to open: ") + kWebService + ". Windows Error: 0-" + e.what());
      return -1;
    }
    int count = 0;
    for (const mb::Object& site : sites) {
      if (!zv::tools::equalsNoCase(site.Class(), "IIsWebServer")) continue;
      list.addItem("(" + site.Name() + ") " + site.text("ServerComment"));
      ++count;
    }
    return count;
  }
  static bool SetListIndex(Control& list, int index) {
    if (index < 0 || index >= list.listCount()) return true;
    list.setListIndex(index);
    return false;
  }
  static std::string GetSiteNameByIndex(Control& list) {
    std::string entry = list.listIndex() >= 0 ? list.item(list.listIndex()) : "";
    size_t open = entry.find('('), close = entry.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return entry.substr(open + 1, close - open - 1);
  }
  Installer& installer_;
  bool listed_ = false;
};

}  // namespace

int& webPlatformChoice() {
  static int choice = 0;
  return choice;
}

std::unique_ptr<zv::console::Form> newSelectWebPlatformDialog() {
  return std::make_unique<frmSelectWebPlatform>();
}

std::unique_ptr<zv::console::Form> newSelectWebDialog(Installer& installer, const std::string& caption,
                                                      const std::string& application) {
  return std::make_unique<frmSelectWeb>(installer, caption, application);
}

}  // namespace zv::installer
