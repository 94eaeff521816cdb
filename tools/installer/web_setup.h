// The web set-ups (web mail, web administration, web statistics), the
// ASP.NET worker identity and the resolution of the web root they share.
#pragma once

#include <string>

#include "common/settings/setting.h"
#include "common/settings/tables/webmail.h"
#include "tools/installer/installer.h"

namespace zv::installer {

inline constexpr char kWebStatsKey[] = "SOFTWARE\\Zelvane\\Korlune\\Services\\WebStats";
// The statistics product keeps its web folder as the web mail service does.
inline constexpr zv::settings::Setting kWebStatsRoot =
    zv::settings::relocated(zv::settings::webmail::WebRoot, kWebStatsKey);
// The articles the ASP.NET identity messages point at.
inline constexpr char kAspNetAccountArticle[] = "https://www.zelvane.com/support/kb/aspnet-identity-missing";
inline constexpr char kAspNetDomainControllerArticle[] = "https://www.zelvane.com/support/kb/aspnet-domain-controller";

// Resolves installer.selectedWebRoot: "/S" (any case) gives the default
// web site's root; otherwise the stored WebRoot of key (cutWebMail: a
// trailing "/ZVWEBMAIL" cut off, any case), and when that is empty or names
// no existing object, the site choice with caption and application. True
// when the site choice was needed.
bool ResolveWebRoot(Installer& installer, const InstallParams& params, const zv::settings::Setting& webRoot,
                    bool cutWebMail, const std::string& caption, const std::string& application);

bool IsDomainController();
std::string GetAspNetIdentity(const std::string& version);
void SetASPNetPriv(Installer& installer, const std::string& account);
int RegisterAspNetIdentity(Installer& installer, const std::string& account);

}  // namespace zv::installer
