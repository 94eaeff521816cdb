// The logging page and its block of controls.
#include "admin/services/frame/logging_page.h"

#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "admin/console/ui_messages.h"
#include "admin/services/frame/folder_listing.h"
#include "admin/services/frame/w3c_logging_dialog.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

const LoggingVariant kPopLogging{"ZVAdminPOPS", popSchema, kPopRegistry, true, "chkEnablePOPLogging",
                                 "cboPOPLoggingType", "cmdPOPLogging", "Logging Options", "POP",
                                 "zvhelp.chm::/pop3options.htm", LoggingVariant::Apply::Pop};
const LoggingVariant kImapLogging{"ZVAdminIMAP", imapSchema, kServiceRegistry, true, "chkEnableLogging",
                                  "cboLoggingType", "cmdLogging", "Advanced Logging", "IMAP",
                                  "zvhelp.chm::/imapoptions.htm", LoggingVariant::Apply::Imap};
const LoggingVariant kConnectorLogging{"ZVAdminSF", postofficeConnectorSchema, kServiceRegistry, false, "", "", "",
                                       "Advanced Logging", "", "zvhelp.chm::/postofficeconnectoroptions.htm",
                                       LoggingVariant::Apply::Connector};
const LoggingVariant kHttpMailLogging{"ZVAdminHTTPMail", httpMailSchema, kServiceRegistry, true,
                                      "chkEnableHTTPMailLogging", "cboHTTPMailLoggingType", "cmdHTTPMailLogging",
                                      "Advanced Logging", "HTTPMAIL", "zvhelp.chm::/httpmailoptions.htm",
                                      LoggingVariant::Apply::HttpMail};

namespace {

constexpr char kLogType[] = "W3C Extended Log File Format";

}  // namespace

std::vector<ControlSpec> LoggingBlockControls(const LoggingVariant& variant, int top) {
  std::vector<ControlSpec> controls;
  if (variant.w3c) {
    controls.push_back({.name = "fraW3C", .kind = ControlKind::Frame, .frame = {8, top, 360, 84}});
    controls.push_back({.name = variant.enableBox, .kind = ControlKind::Check, .label = "Enable Logging",
                        .frame = {16, top + 12, 200, 20}, .container = "fraW3C"});
    controls.push_back({.name = "lblLoggingType", .kind = ControlKind::Label, .label = "Active Log Type:",
                        .frame = {16, top + 36, 200, 16}, .container = "fraW3C"});
    controls.push_back({.name = variant.typeList, .kind = ControlKind::Combo, .label = "Active Log Type:",
                        .frame = {16, top + 54, 240, 20}, .container = "fraW3C"});
    controls.push_back({.name = variant.propertiesButton, .kind = ControlKind::Button, .label = "Properties...",
                        .frame = {264, top + 52, 90, 24}, .container = "fraW3C"});
    top += 92;
  }
  controls.push_back({.name = "fraLogging", .kind = ControlKind::Frame, .label = variant.frameCaption,
                      .frame = {8, top, 360, 132}});
  controls.push_back({.name = "chkActivityLog", .kind = ControlKind::Check, .label = "Activity Log",
                      .frame = {16, top + 16, 200, 20}, .container = "fraLogging"});
  controls.push_back({.name = "lblActivityPath", .kind = ControlKind::Label, .label = "Path:",
                      .frame = {16, top + 42, 40, 16}, .container = "fraLogging"});
  controls.push_back({.name = "txtActivityLogPath", .kind = ControlKind::Text, .label = "Path:",
                      .frame = {60, top + 40, 210, 20}, .container = "fraLogging"});
  controls.push_back({.name = "cmdBrowseActivity", .kind = ControlKind::Button, .label = "Browse",
                      .frame = {278, top + 38, 76, 24}, .container = "fraLogging"});
  controls.push_back({.name = "chkDebugLog", .kind = ControlKind::Check, .label = "Debug Log",
                      .frame = {16, top + 72, 200, 20}, .container = "fraLogging"});
  controls.push_back({.name = "lblDebugPath", .kind = ControlKind::Label, .label = "Path:",
                      .frame = {16, top + 98, 40, 16}, .container = "fraLogging"});
  controls.push_back({.name = "txtDebugLogPath", .kind = ControlKind::Text, .label = "Path:",
                      .frame = {60, top + 96, 210, 20}, .container = "fraLogging"});
  controls.push_back({.name = "cmdBrowseDebug", .kind = ControlKind::Button, .label = "Browse",
                      .frame = {278, top + 94, 76, 24}, .container = "fraLogging"});
  return controls;
}

// ---- The block.

LoggingBlock::LoggingBlock(ControlSurface& surface, const LoggingVariant& variant)
    : surface_(surface),
      variant_(variant),
      activity_(&surface.control("chkActivityLog")),
      debug_(&surface.control("chkDebugLog")),
      activityPath_(&surface.control("txtActivityLogPath")),
      debugPath_(&surface.control("txtDebugLogPath")),
      browseActivity_(&surface.control("cmdBrowseActivity")),
      browseDebug_(&surface.control("cmdBrowseDebug")) {
  if (variant_.w3c) {
    enable_ = &surface.control(variant_.enableBox);
    type_ = &surface.control(variant_.typeList);
    properties_ = &surface.control(variant_.propertiesButton);
    enable_->on(ControlEvent::Click, [this] {
      changed();
      follow();
    });
    properties_->on(ControlEvent::Click, [this] {
      // The dialog writes its own values at its OK; the page stays as it is.
      if (!dialogRegistry_)
        dialogRegistry_ = std::make_unique<ServiceRegistry>(variant_.registry, MessagesOn(surface_.ui()),
                                                            variant_.library);
      frmLogging::SetLogging(surface_.ui(), *dialogRegistry_, variant_.w3cWord, server_);
    });
  }
  for (Control* box : {activity_, debug_})
    box->on(ControlEvent::Click, [this] {
      changed();
      follow();
    });
  for (Control* path : {activityPath_, debugPath_}) path->on(ControlEvent::Change, [this] { changed(); });
  auto browse = [this](Control* path) {
    std::string folder = frmDirSelection::SelectDir(surface_.ui(), path->text(), server_);
    if (!folder.empty()) path->setText(folder);
  };
  browseActivity_->on(ControlEvent::Click, [this, browse] { browse(activityPath_); });
  browseDebug_->on(ControlEvent::Click, [this, browse] { browse(debugPath_); });
}

void LoggingBlock::changed() {
  if (!loaded_) return;
  restartNeeded_ = true;
  if (onChanged) onChanged();
}

void LoggingBlock::follow() {
  if (enable_) {
    type_->setEnabled(enable_->checked());
    properties_->setEnabled(enable_->checked());
  }
  activityPath_->setEnabled(activity_->checked());
  browseActivity_->setEnabled(activity_->checked());
  debugPath_->setEnabled(debug_->checked());
  browseDebug_->setEnabled(debug_->checked());
}

void LoggingBlock::Load(const ServiceSettings& settings, const std::string& server) {
  loaded_ = false;
  server_ = server;
  if (IsRemoteHost(server)) {
    // Folders of another server are typed by hand.
    browseActivity_->setVisible(false);
    browseDebug_->setVisible(false);
  }
  if (enable_) {
    type_->clearItems();
    type_->addItem(kLogType);
    type_->setListIndex(0);
    enable_->setChecked(settings.number("W3C Logging Enabled", server) == 1);
  }
  activity_->setChecked(settings.number("Activity Log Enabled", server) == 1);
  debug_->setChecked(settings.number("Debug Enabled", server) == 1);
  follow();
  activityPath_->setText(settings.text("Activity Log Directory", server));
  debugPath_->setText(settings.text("Debug Log File Directory", server));
  loaded_ = true;
}

void LoggingBlock::writeW3CEnabled(const ServiceSettings& settings) {
  if (enable_) settings.setNumber("W3C Logging Enabled", enable_->checked() ? 1 : 0, server_);
}

void LoggingBlock::writeActivityEnabled(const ServiceSettings& settings) {
  settings.setNumber("Activity Log Enabled", activity_->checked() ? 1 : 0, server_);
}

void LoggingBlock::writeDebugEnabled(const ServiceSettings& settings) {
  settings.setNumber("Debug Enabled", debug_->checked() ? 1 : 0, server_);
}

void LoggingBlock::writeFolders(const ServiceSettings& settings) {
  settings.setText("Activity Log Directory", activityPath_->text(), server_);
  settings.setText("Debug Log File Directory", debugPath_->text(), server_);
}

// ---- The page.

ppgLogging::ppgLogging(const LoggingVariant& variant)
    : PropertyPage("ppgLogging", LoggingBlockControls(variant), variant.helpTopic),
      variant_(variant),
      block_(*this, variant) {
  block_.onChanged = [this] { SetChanged(); };
}

bool ppgLogging::folderExists(const std::string& path) const {
  // Only this machine's disk can tell.
  if (IsRemoteHost(server_)) return true;
  return IsListableFolder(path);
}

void ppgLogging::refuse(Control& path, const std::string& text, bool warning) {
  if (warning) ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Warning");
  else ui().MsgBox(text, MsgButtons::Ok, MsgIcon::None, variant_.library);
  path.setFocus();
  SetChanged();
}

void ppgLogging::Initialize(PageData& data) {
  context_ = &data.as<clsPPG>();
  server_ = context_->Domain;
  registry_ = std::make_unique<ServiceRegistry>(variant_.registry, MessagesOn(ui()), variant_.library);
  settings_ = std::make_unique<ServiceSettings>(*registry_, variant_.schema());
  try {
    block_.Load(*settings_, server_);
  } catch (const std::exception& e) {
    switch (variant_.apply) {
      case LoggingVariant::Apply::Imap:
        ui().MsgBox(std::string("Error loading IMAP logging options: ") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                    "Error - " + server_);
        break;
      case LoggingVariant::Apply::Connector:
        ui().MsgBox(std::string("Error loading postoffice connector log properties:") + e.what(), MsgButtons::Ok,
                    MsgIcon::Error, "Error");
        break;
      case LoggingVariant::Apply::HttpMail:
        ui().MsgBox(std::string("IMMCPropertyPage_Initialize:Logging:") + e.what(), MsgButtons::Ok, MsgIcon::None,
                    variant_.library);
        break;
      case LoggingVariant::Apply::Pop: throw;
    }
  }
}

void ppgLogging::ApplyChanges() {
  if (!settings_) return;
  const ServiceSettings& settings = *settings_;
  try {
    switch (variant_.apply) {
      case LoggingVariant::Apply::Pop:
        block_.writeW3CEnabled(settings);
        block_.writeActivityEnabled(settings);
        block_.writeDebugEnabled(settings);
        block_.writeFolders(settings);
        return;
      case LoggingVariant::Apply::Imap:
        block_.writeW3CEnabled(settings);
        if (block_.activityBox().checked() && !folderExists(block_.activityPath().text())) {
          refuse(block_.activityPath(), "The activity log directory is not valid. Please change.", true);
          return;
        }
        block_.writeActivityEnabled(settings);
        if (block_.debugBox().checked() && !folderExists(block_.debugPath().text())) {
          refuse(block_.debugPath(), "The debug log directory is not valid. Please change.", true);
          return;
        }
        block_.writeDebugEnabled(settings);
        block_.writeFolders(settings);
        return;
      case LoggingVariant::Apply::HttpMail:
        if (block_.activityBox().checked() && !folderExists(block_.activityPath().text())) {
          refuse(block_.activityPath(), "You must enter a valid directory for the Activity log path.", false);
          return;
        }
        if (block_.debugBox().checked() && !folderExists(block_.debugPath().text())) {
          refuse(block_.debugPath(), "You must enter a valid directory for the Debug log path.", false);
          return;
        }
        block_.writeActivityEnabled(settings);
        block_.writeDebugEnabled(settings);
        block_.writeFolders(settings);
        block_.writeW3CEnabled(settings);
        return;
      case LoggingVariant::Apply::Connector:
        block_.writeActivityEnabled(settings);
        block_.writeDebugEnabled(settings);
        block_.writeFolders(settings);
        if (block_.restartNeeded() && context_ && !context_->SMTPDone) {
          context_->SMTPDone = true;
          ui().MsgBox("The changes you have made require a restart of the postoffice connector service before they "
                      "become active.",
                      MsgButtons::Ok, MsgIcon::Warning, "Warning");
        }
        return;
    }
  } catch (const std::exception& e) {
    switch (variant_.apply) {
      case LoggingVariant::Apply::Imap:
        ui().MsgBox(std::string("Error saving IMAP options:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
        break;
      case LoggingVariant::Apply::Connector:
        ui().MsgBox(std::string("Error saving options:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
        break;
      case LoggingVariant::Apply::HttpMail:
        ui().MsgBox(e.what(), MsgButtons::Ok, MsgIcon::None, variant_.library);
        break;
      case LoggingVariant::Apply::Pop: throw;
    }
  }
}

}  // namespace zv::console::ext
