// The processing orders that the message transfer agent and the SMTP
// connector read: each rebuilt from the subkeys present, so that every
// installed filter or DNS blacklist service takes part. The subkeys are
// joined with "," in the registry's enumeration order (names of up to 255
// characters) and stored as the REG_SZ "Processing Order" of the same key;
// a key that does not exist gives the empty list (which the registry
// writer stores as one blank, creating the key). Errors end it quietly.
#pragma once

namespace zv::installer {

// Agents\MTA\Filters (action AV).
void RebuildFilterProcessingOrder();
// Connectors\SMTP\Reverse DNS Blacklist (action ANTISPAM).
void RebuildDNSBlacklistProcessingOrder();

}  // namespace zv::installer
