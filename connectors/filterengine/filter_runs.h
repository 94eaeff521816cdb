// The two entries of the engine: the system filters over an item of a
// connector's inbound queue (the transfer agent's filter plug-in), and the
// postoffice or mailbox rules of one recipient over the item the postoffice
// connector delivers. Each run reads the item's command file itself, sets
// the criteria that depend on it, scans the message once and carries out
// the actions of the filters that matched. Also the whitelists behind
// IPADDRESS_WHITELISTED.
#pragma once

#include <string>
#include <string_view>

#include "connectors/filterengine/criteria.h"

namespace zv::filters {

// Read <root>/<connector>/Inbound/<MessageID> or .../Outgoing/<MessageID>
// into the record (connector name and item name set). Keys count only at
// the start of a line; a later line overrides an earlier one. 1, also when
// the file is missing (its fields are then empty).
int ReadInboundCommandFile(std::string_view connectorRoot, MessageContext& message);
int ReadOutgoingCommandFile(std::string_view connectorRoot, MessageContext& message);

// The system filters over <connector>/Inbound/<item>, after a requested
// reload of the system set. The run result (0 or 1); 0 as well when no
// system filter is loaded, the command file cannot be read ("Filter was
// unable to load message <item>" on the console) or the scan did not run
// (message file missing, or it carries X-ZVFilter). out gets the last
// "Executed" line.
int RunSystemFilters(const EngineHostSettings& host, std::string_view connector, std::string_view item,
                     std::string& out);
// The postoffice rules (mailbox empty) or the mailbox rules over
// SF/Outgoing/<item>: 0 deliver as usual, 2 a mailbox rule disposed of the
// message, 1 the message file cannot be read so no rule ran. A postoffice
// that is no single name has no rules: 0.
int RunMessageFilters(const EngineHostSettings& host, std::string_view postoffice, std::string_view mailbox,
                      std::string_view item, std::string& out);

// 1 when a value name of SOFTWARE\Zelvane\Zelvane\Connectors\SMTP\White List
// accepts the address as a dotted mask (logging ZV-I0092 to the host's debug
// log), else 0.
int IsInSystemWhitelist(const EngineHostSettings& host, std::string_view address);
// 1 when `Whitelist Outbound IPAddresses` is on and the scope's marker file
// <address>.tab exists below the configuration directory (mailbox, else
// postoffice, else system scope), else 0. Names that would leave their
// folder are never whitelisted.
int IsInConnectionWhitelist(std::string_view configurationDirectory, std::string_view address,
                            std::string_view postoffice, std::string_view mailbox);
// Appends "/" unless path ends in "\" or "/", then name; an empty path stays empty.
std::string AppendPathComponent(std::string_view path, std::string_view name);
int TestWhitelistedAddress(FilterRun& run, int id, std::string_view postoffice, std::string_view mailbox,
                           std::string_view address);

}  // namespace zv::filters
