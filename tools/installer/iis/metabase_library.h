// The web server library of the installer (modIISLibrary, modIIS): virtual
// directories and applications, their folders, anonymous account,
// authentication, isolation, default documents, session state, footers,
// application pools and web service extensions, over the metabase objects
// of platform/system/metabase.h. No operation lets a failure reach its
// caller: each logs what it reports (one line) and gives its failure
// result.
//
// Addressing rules (path, application name -> the object changed):
//   plain join            path + "/" + name
//   root-or-application   path + "/" + name when path holds "/ROOT" (these
//                         capitals), else path + "/ROOT"
//   parent-and-child      path's child of class IISWebVirtualDir named name
//                         without "/" when path holds "ROOT" (any case),
//                         else "ROOT"
#pragma once

#include <set>
#include <string>
#include <utility>

#include "tools/installer/installer.h"

namespace zv::installer {

inline constexpr char kWebService[] = "IIS://localhost/w3svc";
inline constexpr char kDefaultWebRoot[] = "IIS://localhost/w3svc/1/ROOT";
inline constexpr char kAppPoolsPath[] = "IIS://localhost/w3svc/AppPools";
inline constexpr char kAppPool[] = "ZelvaneAppPool";
inline constexpr char kWebMailVirtualDir[] = "ZVWebMail";
inline constexpr char kWebAdminVirtualDir[] = "ZVAdmin";

bool IsIIS6OrLater();
std::string GetWebApplicationType();
void SetWebApplicationType(const std::string& type);
bool MetabaseObjectExists(const std::string& path);
bool WebURIExists(Installer& installer, const std::string& path);

bool CreateVirtualDirectory(Installer& installer, const std::string& root, const std::string& name,
                            const std::string& folder, bool usePool, const std::string& pool);
bool SetVirtualDirectoryPath(Installer& installer, const std::string& path, const std::string& name);
// The same with the folder's long name and the IIS 6 answer found once for
// many sites (WebFolderOf, IsIIS6OrLater).
bool SetVirtualDirectoryPath(Installer& installer, const std::string& path, const std::string& name,
                             const std::string& longFolder, bool iis6);
// The long name of the application's folder SetVirtualDirectoryPath writes.
std::string WebFolderOf(const std::string& name);
bool SetWebProxyAccount(Installer& installer, const std::string& path, const std::string& name,
                        const std::string& account, const std::string& password, bool makeApplication);
int EnableAnonymousAccess(const std::string& path, const std::string& name);
bool SetApplicationIsolation(Installer& installer, const std::string& path, const std::string& name, int level);
bool SetDefaultDocument(Installer& installer, const std::string& root, const std::string& name,
                        const std::string& document);
bool SetSessionState(Installer& installer, const std::string& root, const std::string& name);
void SetFooter(const std::string& root, const std::string& name, bool enabled);
void GrantWebFolderAccess(Installer& installer, const std::string& path, const std::string& account);
// The folders (and their web.config) already given to each account in one
// run over many sites; a folder shared by sites is granted once.
using WebFolderGrants = std::set<std::pair<std::string, std::string>>;
void GrantWebFolderAccess(Installer& installer, const std::string& path, const std::string& account,
                          WebFolderGrants& made);

bool AppPoolExists(const std::string& pool);
bool CreateAppPool(Installer& installer, const std::string& pool, const std::string& account,
                   const std::string& password);
bool SetAppPoolIdentity(Installer& installer, const std::string& pool, const std::string& account,
                        const std::string& password);
int SetApplicationPool(Installer& installer, const std::string& path, const std::string& name,
                       const std::string& pool);
bool AddToIISWPG(Installer& installer, const std::string& account);
bool EnableWebExtension(const std::string& extension);

std::string GetApplicationPath(const std::string& name);
std::string GetApplicationBaseName(const std::string& name);

// The child name of the parent-and-child rule.
std::string parentAndChildName(const std::string& path, const std::string& name);
// The object of the root-or-application rule.
std::string rootOrApplicationPath(const std::string& path, const std::string& name);

}  // namespace zv::installer
