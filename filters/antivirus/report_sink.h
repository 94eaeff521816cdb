// Where the scanning core's report texts go: the plug-in's report log once
// the plug-in sets its writer, standard output until then. Each text brings
// its own line end.
#pragma once

#include <functional>
#include <string>

namespace zv::antivirus {

using ReportWriter = std::function<void(const std::string& text)>;

// An empty writer restores standard output.
void SetReportWriter(ReportWriter writer);
void WriteReportText(const std::string& text);

}  // namespace zv::antivirus
