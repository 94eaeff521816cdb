// The dedicated web site of each web application (found by its server
// comment, made on first need), its server bindings ("host headers"), the
// two host-header dialogs, and the routines that apply the library to
// every web site holding an application.
#pragma once

#include <memory>
#include <string>

#include "platform/console/controls.h"
#include "tools/installer/installer.h"

namespace zv::installer {

std::string GetApplicationSiteComment(const std::string& name);
std::string GetIISServerName();
int FindWebSiteByComment(const std::string& name);
int AllocateWebSiteNumber();
std::string CreateWebSite(Installer& installer, const std::string& comment, const std::string& folder,
                          const std::string& name);
int GetApplicationWebSite(Installer& installer, const std::string& name);
void AddServerBinding(const std::string& sitePath, const std::string& ip, const std::string& port,
                      const std::string& host);
void RemoveServerBinding(const std::string& sitePath, const std::string& ip, const std::string& port,
                         const std::string& host);
// Fills the list view's rows (key the binding; host, shown IP, port); 1
// when there was a binding.
int ListServerBindings(const std::string& sitePath, zv::console::Control& listView);
std::string IPAddressToDisplay(const std::string& text);
std::string DisplayToIPAddress(const std::string& text);

// Across the web sites.
void SetApplicationProxyAccounts(Installer& installer, const std::string& application, const std::string& account,
                                 const std::string& password, bool makeApplication);
// The site walk of SetApplicationProxyAccounts alone: the roots holding
// the application, no dedicated site.
void SetProxyAccountOnSites(Installer& installer, const std::string& application, const std::string& account,
                            const std::string& password, bool makeApplication);
void SetApplicationIsolationOnAllSites(Installer& installer, const std::string& application, int level);

// frmIISHostHeaders for "WebMail" or "WebAdmin".
std::unique_ptr<zv::console::Form> newHostHeadersDialog(Installer& installer, const std::string& appName);

}  // namespace zv::installer
