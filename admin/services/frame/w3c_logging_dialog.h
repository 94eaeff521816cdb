// frmLogging, the W3C logging dialog ("<word> Logging"): the rollover period
// of a service's W3C extended log (which also names its files), the folder
// of the files and the 14 fields a line carries, for one service on one
// server. It is filled from the registry each time it opens and writes its
// 16 values when OK is pressed (the folder as typed, the period of the
// chosen option, every field 1 or 0), whatever the page that opened it does
// afterwards; Cancel and the close box write nothing. There is no check:
// the folder is neither tested nor created. For a remote server "Browse..."
// is hidden and every write is a call of its own.
//
//   tabLogging     "General Properties" (picPanel0) / "Extended Properties" (picPanel1)
//   optPeriod      "Hourly", "Daily", "Weekly", "Monthly" (codes 0-3) in "Log
//                  Time Period"; a stored code outside 0-3 leaves "Daily"
//                  with the caption "exdmmyy.log" (OK then writes 1)
//   lblLogName     the file name pattern of the chosen period
//   txtLogDir, cmdBrowse, lstProperties (a check-box list), cmdOK, cmdCancel
//
// Bindings by the word the page passes: "POP" (Services\POP), "IMAP"
// (Services\IMAP, its fields read as text: "1" checks an entry), "HTTPMAIL"
// (services\HTTPMail, "URI Stem" spelled so) and "POPC" (Connectors\POP).
// Other extensions pass a binding of their own (the SMTP extension's shows
// the pattern of "Daily" for a stored code outside 0-3).
#pragma once

#include <string>

#include "admin/services/frame/service_settings.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

struct W3CBinding {
  std::string word;              // "POP"
  const ServiceSchema* schema;   // the service key and its W3C rows
  bool fieldsAsText = false;     // IMAP
  bool uriStemSpelledRight = false;  // HTTPMail
  bool patternOfChoice = false;      // the caption is the chosen period's pattern from the start (SMTP)
};

// The binding of a word ("POP", "IMAP", "HTTPMAIL", "POPC"); null for another.
const W3CBinding* FindW3CBinding(const std::string& word);

class frmLogging {
 public:
  static void SetLogging(Ui& ui, const ServiceRegistry& registry, const std::string& word, const std::string& host);
  static void SetLogging(Ui& ui, const ServiceRegistry& registry, const W3CBinding& binding, const std::string& host);
};

}  // namespace zv::console::ext
