// The folders a host's administrators may list.
#include "store/files/server_folders.h"

#include "common/settings/reader.h"
#include "common/settings/tables/administration_service.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/httpmail.h"
#include "common/settings/tables/imap.h"
#include "common/settings/tables/list_connector.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/pop.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/retrieval.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/transfer_agent.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

namespace settings = zv::settings;

// The keys whose log folders count, each read for all three folders (also
// where the key's program keeps no such log).
constexpr std::string_view kServiceLogKeys[] = {
    settings::pop::kKey, settings::imap::kKey, settings::httpmail::kKey, settings::postoffice_connector::kKey,
    settings::retrieval::kKey, settings::smtp::kKey, settings::list_connector::kKey,
    settings::transfer_agent::kKey,
    // the report logs of the content filter plug-ins
    settings::content_filters::kKey, settings::mtafilter::kKey};
// The POP settings serve as models: ServerFolderRoots relocates each of them to each key above, so
// ten keys and three models give 30 reads.
constexpr const settings::Setting* kLogFolders[] = {&settings::pop::ActivityLogDirectory,
                                                    &settings::pop::DebugLogFileDirectory,
                                                    &settings::pop::W3CLoggingDirectory};

}  // namespace

// The kinds are bits and can be combined: 3 asks for the mail root and the connector root. Roots
// come out in the order of the tests below, and a folder set under several keys appears once for
// each.
std::vector<std::string> ServerFolderRoots(unsigned kinds) {
  std::vector<std::string> roots;
  // Unset folders are dropped here, so ServerFolderDirectory does not offer ConfinedPath an empty
  // root.
  auto add = [&roots](const std::string& root) {
    if (!root.empty()) roots.push_back(root);
  };
  if (kinds & kMailRootFolder) add(CurrentSettings().mailRoot);
  if (kinds & kConnectorRootFolder) {
    std::string root = settings::readText(settings::connectors::ConnectorRootDirectory);
    // Only the connector root has a fallback. The other kinds add nothing when their setting is
    // empty.
    add(root.empty() ? zv::path::join(zv::home::homeDirectory(), "queues") : root);
  }
  if (kinds & kBadMailFolder) add(CurrentSettings().badMailDirectory);
  if (kinds & kQuarantineFolder) add(settings::readText(settings::root::QuarantineDirectory));
  if (kinds & kAdministrationLogFolder)
    add(settings::readText(settings::administration_service::DebugLogFileDirectory));
  if (kinds & kServiceLogFolder) {
    for (std::string_view key : kServiceLogKeys)
      for (const settings::Setting* model : kLogFolders) {
        // A relative folder would name one below whatever folder the store runs in.
        std::string folder = zv::path::toNative(settings::readText(settings::relocated(*model, key)));
        // The test for a leading "/" works on the native form, so toNative has to run first. Only
        // the service log folders are checked this way; the other roots are added as they are set.
        if (!folder.empty() && folder[0] == '/') add(folder);
      }
  }
  return roots;
}

std::string ServerFolderDirectory(const std::string& path, unsigned kinds) {
  // The first root that accepts the path decides the result, and later ones are not tried. With
  // kinds 0 there are no roots, so every path gives "". Callers must take "" as a refusal, not as
  // a directory.
  for (const std::string& root : ServerFolderRoots(kinds)) {
    std::string directory = ConfinedPath(path, root, true);
    if (!directory.empty()) return directory;
  }
  return {};
}

}  // namespace zv::store
