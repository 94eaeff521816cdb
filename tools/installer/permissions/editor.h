// The installer's own permission editor: one text of switches written like
// a CACLS command line (the target first, then /E /G /R /P /D /O /I /T /F
// /S /SPEC ...), carried out over the management-instrumentation façade
// of this machine (platform/system/wmi.h), every message a line of the
// log it is given.
//
//   DoCacls("\"/srv/mail\" /t /e /g IZV_ADMIN:F", log)
//
// answers 1 when it handled the text (also after logging an error once the
// set-up was done) and 0 when the caller should run the system's CACLS
// itself. Accounts are named as NAME, DOMAIN\NAME, DOMAIN/NAME,
// #MACHINE#\NAME or SID#S-1-...; permissions as the letters F M X L R W or
// the codes E D C B A 9 8 7 6 5 4 3 2 1, with an optional ";scope".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zv::installer::permissions {

using LogSink = std::function<void(const std::string& line)>;

int32_t DoCacls(const std::string& switchText, const LogSink& log);

// The switch text with the value of /PASS written as "********", for
// callers that log the text they passed.
std::string maskedSwitchText(const std::string& switchText);

// The machine's names and its domain's SID are learnt once per process;
// the main window forgets them before each action.
void ResetDefaultNames();

}  // namespace zv::installer::permissions
