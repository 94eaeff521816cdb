// Which sink an entry operation goes to: while the thread has a current
// locator, the sink registered under the locator's scheme (the text before
// its first "://", exactly as written); otherwise the sink of the current
// protocol. The current protocol is "LDAP" when the thread's PROTOCOL
// property, or else the DefaultDirectorySink option of the filter's (else
// the working record's) postoffice, says LDAP in any case, and "VCF" in
// every other case.
#pragma once

#include <string>
#include <string_view>

#include "providers/interfaces/directory/directory_context.h"
#include "providers/interfaces/directory/directory_sinks.h"

namespace zv::directory {

std::string_view LocatorScheme(std::string_view locator);
std::string CurrentProtocol(const DirectoryThreadContext& context);

// protocol: the sink to use when no locator is current; empty to work out
// the current protocol now.
DirectorySink* CurrentSink(const DirectoryThreadContext& context, std::string_view protocol = {});
// The current sink's entry points; nullptr without a sink or when its
// library cannot be loaded.
const SinkEntryPoints* CurrentSinkEntryPoints(const DirectoryThreadContext& context, std::string_view protocol = {});

}  // namespace zv::directory
