// The list of every declared table.
#include "common/settings/catalog.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "common/settings/tables/activity_database.h"
#include "common/settings/tables/address_map_area.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/administration.h"
#include "common/settings/tables/administration_service.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/authentication_backend.h"
#include "common/settings/tables/binding.h"
#include "common/settings/tables/bindings.h"
#include "common/settings/tables/cluster_share.h"
#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/connector_w3c.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/diagnostic_tool.h"
#include "common/settings/tables/directory_area.h"
#include "common/settings/tables/directory_backend.h"
#include "common/settings/tables/directory_sink.h"
#include "common/settings/tables/directory_sinks.h"
#include "common/settings/tables/dns_blacklist.h"
#include "common/settings/tables/dns_blacklist_service.h"
#include "common/settings/tables/filter_area.h"
#include "common/settings/tables/filter_backend.h"
#include "common/settings/tables/httpmail.h"
#include "common/settings/tables/imap.h"
#include "common/settings/tables/installation.h"
#include "common/settings/tables/installer_tool.h"
#include "common/settings/tables/language_tool.h"
#include "common/settings/tables/list_backend.h"
#include "common/settings/tables/list_connector.h"
#include "common/settings/tables/list_connector_counters.h"
#include "common/settings/tables/mailbox_clean_agent.h"
#include "common/settings/tables/mapi.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/mtafilter_counters.h"
#include "common/settings/tables/pop.h"
#include "common/settings/tables/pop_access_backend.h"
#include "common/settings/tables/pop_w3c.h"
#include "common/settings/tables/postoffice_authentication_area.h"
#include "common/settings/tables/postoffice_authentication_backend.h"
#include "common/settings/tables/postoffice_backend.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/providers.h"
#include "common/settings/tables/quota_agent.h"
#include "common/settings/tables/remote_admin.h"
#include "common/settings/tables/remote_host.h"
#include "common/settings/tables/retrieval.h"
#include "common/settings/tables/retrieval_backend.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/router.h"
#include "common/settings/tables/security.h"
#include "common/settings/tables/server_area.h"
#include "common/settings/tables/server_backend.h"
#include "common/settings/tables/service_w3c.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/smtp_auth_extension.h"
#include "common/settings/tables/smtp_authentication.h"
#include "common/settings/tables/smtp_backend.h"
#include "common/settings/tables/smtp_commands.h"
#include "common/settings/tables/smtp_data_extension.h"
#include "common/settings/tables/smtp_nsauth_extension.h"
#include "common/settings/tables/store_provider.h"
#include "common/settings/tables/system.h"
#include "common/settings/tables/system_area.h"
#include "common/settings/tables/system_backend.h"
#include "common/settings/tables/transfer_agent.h"
#include "common/settings/tables/user_administration.h"
#include "common/settings/tables/webadmin.h"
#include "common/settings/tables/webmail.h"
#include "common/settings/tables/webmail_component.h"
#include "common/settings/tables/webmail_options.h"

namespace zv::settings {
namespace {

// Gathers the kTable objects of the table headers into one constant array and looks tables up in
// it by key path. tablesFor runs match over the array and keeps the hits in array order, while
// subkeyIn runs the same match on one given table and returns the text its stars stood for. match
// splits pattern and key with componentsOf and compares the pieces through sameText. A table left
// out of the array stays invisible to allTables and tablesFor. The only state is this array, and
// the text views handed back point into the caller's key.
constexpr const Table* kTables[] = {
    &root::kTable,
    &security::kTable,
    &system::kTable,
    &bindings::kTable,
    &binding::kTable,
    &administration::kTable,
    &cluster_share::kTable,
    &installation::kTable,
    &installer_tool::kTable,
    &diagnostic_tool::kTable,
    &language_tool::kTable,
    &webmail_component::kTable,
    &imap::kTable,
    &pop::kTable,
    &service_w3c::kTable,
    &pop_w3c::kTable,
    &httpmail::kTable,
    &webmail::kTable,
    &webmail_options::kTable,
    &webadmin::kTable,
    &mapi::kTable,
    &administration_service::kTable,
    &connectors::kTable,
    &postoffice_connector::kTable,
    &smtp::kTable,
    &smtp_commands::kTable,
    &smtp_auth_extension::kTable,
    &smtp_nsauth_extension::kTable,
    &smtp_data_extension::kTable,
    &smtp_authentication::kTable,
    &dns_blacklist::kTable,
    &dns_blacklist_service::kTable,
    &connector_w3c::kTable,
    &list_connector::kTable,
    &list_connector_counters::kTable,
    &router::kTable,
    &retrieval::kTable,
    &transfer_agent::kTable,
    &content_filters::kTable,
    &content_filter::kTable,
    &mtafilter::kTable,
    &mtafilter_counters::kTable,
    &remote_admin::kTable,
    &quota_agent::kTable,
    &mailbox_clean_agent::kTable,
    &providers::kTable,
    &authentication::kTable,
    &address_map_area::kTable,
    &directory_area::kTable,
    &directory_sinks::kTable,
    &directory_sink::kTable,
    &filter_area::kTable,
    &server_area::kTable,
    &system_area::kTable,
    &store_provider::kTable,
    &activity_database::kTable,
    &configuration_area::kTable,
    &postoffice_authentication_area::kTable,
    &authentication_backend::kTable,
    &address_map_backend::kTable,
    &directory_backend::kTable,
    &filter_backend::kTable,
    &server_backend::kTable,
    &system_backend::kTable,
    &postoffice_backend::kTable,
    &postoffice_authentication_backend::kTable,
    &smtp_backend::kTable,
    &list_backend::kTable,
    &retrieval_backend::kTable,
    &pop_access_backend::kTable,
    &user_administration::kTable,
    &remote_host::kTable,
};

// The sizes are compared first because views need not end in a null: strncasecmp then gets one
// length that holds for both. "Imap" equals "IMAP", while "POP" and "POP3" already differ in size.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The components of a key path.
std::vector<std::string_view> componentsOf(std::string_view key) {
  // The parts are views into the text behind key, so they are good only while that text lives.
  // There is at least one part: an empty key gives one empty part, and a trailing or doubled
  // separator gives an empty part too.
  std::vector<std::string_view> parts;
  while (true) {
    const size_t cut = key.find('\\');
    // Without a further separator cut is npos and substr takes all that is left, so the last part
    // is stored before the return below.
    parts.push_back(key.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    // cut + 1 is at most the size of key, even when the separator is its last character; the next
    // pass then stores the empty rest.
    key.remove_prefix(cut + 1);
  }
}

// key matched against pattern, each of whose "*" components stands for one
// component of key (the stars of a pattern stand next to each other): the
// part of key they stood for ("" for a pattern without one), or nullopt.
std::optional<std::string_view> match(std::string_view pattern, std::string_view key) {
  const std::vector<std::string_view> want = componentsOf(pattern);
  const std::vector<std::string_view> have = componentsOf(key);
  // A star takes exactly one component, so unequal counts cannot match: a pattern ending in
  // "Bindings\*" refuses a key ending in "Bindings". The check also keeps have[i] within range in
  // the loop.
  if (want.size() != have.size()) return std::nullopt;
  // have.size() is an index no component has, so first keeps it until a star is found; last means
  // nothing before that.
  size_t first = have.size(), last = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "*") {
      // A star needs a real name, so a key that ends in "Bindings\" does not match "Bindings\*".
      if (have[i].empty()) return std::nullopt;
      first = std::min(first, i);
      last = i;
    } else if (!sameText(want[i], have[i])) {
      return std::nullopt;
    }
  }
  // An empty view still counts as a match, unlike nullopt; tablesFor relies on that difference for
  // keys without stars.
  if (first == have.size()) return std::string_view{};
  // The parts all point into the one buffer of key, so the stretch from the first starred part to
  // the end of the last can be cut out whole, separators included. For
  // "*\*\Providers\Configuration" below the three root components, first is 3 and last is 4, and
  // CONNECTORS\SF comes back as 13 characters.
  const char* begin = have[first].data();
  const char* end = have[last].data() + have[last].size();
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

}  // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const Table* const> allTables() { return kTables; }

// More than one table can match: the key of Providers\Directory\Sinks gives directory_sinks by its
// exact text and directory_backend by its star, in that order. A key that no table covers gives an
// empty vector.
std::vector<const Table*> tablesFor(std::string_view key) {
  std::vector<const Table*> found;
  for (const Table* table : kTables)
    if (match(table->key, key)) found.push_back(table);
  return found;
}

// The result can go to keyOf as the subkey, which puts it back in place of the stars. It must not
// outlive the text behind key.
std::string_view subkeyIn(const Table& table, std::string_view key) {
  return match(table.key, key).value_or(std::string_view{});
}

}  // namespace zv::settings
