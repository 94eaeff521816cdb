// The services' names, one table for every part of the suite: each service
// registers under its name (registry key, service control, event log), and
// the console, the run command and the tools start, stop and query it by the
// same name.
#pragma once

namespace zv::services {

inline constexpr const char* kPop3Service = "ZVPOPS";
inline constexpr const char* kImapService = "ZVIMAPS";
inline constexpr const char* kPostofficeConnector = "ZVPOCS";
inline constexpr const char* kPopRetrievalConnector = "ZVPOPCS";
inline constexpr const char* kListConnector = "ZVLCS";
inline constexpr const char* kManagementService = "ZVRADMS";
// Named by the console, but not part of the suite: starting them fails.
inline constexpr const char* kHttpMailService = "ZVHTTPS";
inline constexpr const char* kTransferAgent = "ZVMTAS";

}  // namespace zv::services
