// ppgLogging, the "Logging" page of the POP3, IMAP, postoffice connector
// and HTTPMail sheets: the activity and debug logs on or off with their
// folders, and (but for the connector) the W3C extended log on or off with
// "Properties..." opening the W3C dialog (w3c_logging_dialog.h). A box is
// checked only for a stored 1 and written 1 or 0; folders are written as
// typed. For a remote server both "Browse" buttons are hidden.
//
// Apply, by variant:
//   kPopLogging        writes W3C, activity and debug switches, then the two folders
//   kImapLogging       writes the W3C switch; a checked log whose folder does
//                      not exist stops with "The activity (debug) log directory
//                      is not valid. Please change." (what came before stays
//                      written); else its switch; then the folders
//   kHttpMailLogging   checks both folders first ("You must enter a valid
//                      directory for the Activity (Debug) log path."), then
//                      writes the switches, the folders and the W3C switch
//   kConnectorLogging  writes the switches and folders, then, after any
//                      change and once per sheet (clsPPG SMTPDone), "The
//                      changes you have made require a restart of the
//                      postoffice connector service before they become active."
// The folder checks look at this machine's disk, so they run only when the
// sheet administers this machine.
//
// LoggingBlock is the block of controls itself, for pages that carry it
// among their own controls (the POP retrieval connector's General page):
// it loads as a whole, and its rows (bound to the logging settings of the
// variant's view) write one value each where a page's apply puts them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/console/bound_page.h"
#include "admin/console/page_context.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/frame/service_settings.h"
#include "platform/console/property_sheet.h"

namespace zv::console::ext {

struct LoggingVariant {
  const char* library;             // the plain boxes' title
  const ServiceSchema& (*schema)();
  RegistryVariant registry;
  bool w3c;                        // the W3C block is shown
  const char* enableBox;           // "chkEnablePOPLogging"
  const char* typeList;            // "cboPOPLoggingType"
  const char* propertiesButton;    // "cmdPOPLogging"
  const char* frameCaption;        // "Logging Options"
  const char* w3cWord;             // "POP"
  const char* helpTopic;
  enum class Apply { Pop, Imap, Connector, HttpMail } apply;
};

extern const LoggingVariant kPopLogging;
extern const LoggingVariant kImapLogging;
extern const LoggingVariant kConnectorLogging;
extern const LoggingVariant kHttpMailLogging;

// The controls of the block, top at the given offset.
std::vector<ControlSpec> LoggingBlockControls(const LoggingVariant& variant, int top = 8);

class LoggingBlock {
 public:
  // The controls must be on surface (made from LoggingBlockControls).
  LoggingBlock(ControlSurface& surface, const LoggingVariant& variant);

  // Fills the controls for the server; changes made meanwhile mark nothing.
  void Load(const ServiceSettings& settings, const std::string& server);
  bool loaded() const { return loaded_; }
  // Set by every change after loading (the connector's restart notice).
  bool restartNeeded() const { return restartNeeded_; }
  // Called on every change after loading (the page marks itself changed).
  std::function<void()> onChanged;

  Control& enableBox() { return *enable_; }
  Control& activityBox() { return *activity_; }
  Control& debugBox() { return *debug_; }
  Control& activityPath() { return *activityPath_; }
  Control& debugPath() { return *debugPath_; }
  bool hasW3C() const { return enable_ != nullptr; }

  // The rows of apply, one value each (apply only).
  BoundRow w3cRow() const;
  BoundRow activityRow(std::vector<RowCheck> checks = {}) const;
  BoundRow debugRow(std::vector<RowCheck> checks = {}) const;
  BoundRow activityFolderRow() const;
  BoundRow debugFolderRow() const;

 private:
  void changed();
  void follow();

  ControlSurface& surface_;
  const LoggingVariant& variant_;
  std::string server_;
  std::unique_ptr<ServiceRegistry> dialogRegistry_;
  Control* enable_ = nullptr;
  Control* type_ = nullptr;
  Control* properties_ = nullptr;
  Control* activity_;
  Control* debug_;
  Control* activityPath_;
  Control* debugPath_;
  Control* browseActivity_;
  Control* browseDebug_;
  bool loaded_ = false;
  bool restartNeeded_ = false;
};

class ppgLogging : public SettingsPage {
 public:
  explicit ppgLogging(const LoggingVariant& variant);

 protected:
  const SettingStore& Attach(PageData& data) override;

 private:
  std::vector<BoundRow> rowsOf(LoggingVariant::Apply apply);
  // A check that the path box names an existing folder (while its log is on).
  RowCheck folderCheck(Control& box, const char* path, std::string message, bool warning);
  bool folderExists(const std::string& path) const;

  const LoggingVariant& variant_;
  LoggingBlock block_;
};

}  // namespace zv::console::ext
