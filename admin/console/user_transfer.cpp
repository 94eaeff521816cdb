// The text import and export of a postoffice's mailboxes.
#include "admin/console/user_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "admin/console/address_text.h"
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/delimited_lines.h"
#include "admin/console/mailbox_folder_maker.h"
#include "admin/console/mail_folder_sizes.h"
#include "admin/console/mod_main.h"
#include "admin/console/operation_support.h"
#include "admin/console/stored_names.h"
#include "admin/console/validation.h"
#include "platform/change_batch.h"
#include "platform/look_ahead.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/po_records.h"

namespace zv::console {
namespace {

std::string field(const std::string& line, int n) { return TrimSpaces(GetField(line, ",", n)); }

struct MailboxRow {
  std::string postoffice, mailbox;
  int32_t limit = -1;
};

// Each mailbox record of the postoffice in turn until visit returns false.
// Size -2: the front works out no size of a mailbox without a limit (the
// listing never reads it).
void forEachMailbox(const std::string& host, const std::string& postoffice,
                    const std::function<bool(const MailboxRow&)>& visit) {
  BoundObject box("ZVAOPO.Mailbox", host);
  auto query = [&] {
    box.setText("Postoffice", postoffice);
    box.setText("Mailbox", "");
    box.setNumber("Limit", -1);
    box.setText("RedirectAddress", "");
    box.setNumber("RedirectStatus", -1);
    box.setNumber("Size", -2);
  };
  query();
  for (int32_t found = box.call("FindFirstMailbox"); found == 1; found = box.call("FindNextMailbox")) {
    if (!visit({box.text("Postoffice"), box.text("Mailbox"), box.number("Limit")})) return;
    query();
  }
}

std::vector<MailboxRow> postofficeMailboxes(const std::string& host, const std::string& postoffice) {
  std::vector<MailboxRow> rows;
  forEachMailbox(host, postoffice, [&](const MailboxRow& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

// Each address map's source of the server in turn until visit returns false.
void forEachMapSource(const std::string& host, const NameVisit& visit) {
  BoundObject map("ZVAOAM.AddressMap", host);
  auto query = [&] {
    for (const char* property : {"Account", "SourceAddress", "DestinationAddress", "Scope"}) map.setText(property, "");
    map.setNumber("Status", -1);
  };
  query();
  for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
    if (!visit(map.text("SourceAddress"))) return;
    query();
  }
}

std::string decimal(double bytes) { return std::to_string(static_cast<long long>(bytes)); }

// The files of the Inbox; the size cache the mailbox list keeps there is
// no message. One listing: the cache is its entry a look-up of the name
// finds (that spelling, else the first other one in byte order).
int32_t inboxMessages(const std::string& mailboxDirectory) {
  const std::vector<zv::path::DirEntry> entries = zv::path::list(mailboxDirectory + "/inbox");
  int32_t count = 0;
  const zv::path::DirEntry* cache = nullptr;
  for (const zv::path::DirEntry& entry : entries) {
    if (!entry.isDirectory) ++count;
    if (!zv::path::equalNoCase(entry.name, "_DIRSIZE.TMP")) continue;
    if (cache == nullptr || entry.name == "_DIRSIZE.TMP" || (cache->name != "_DIRSIZE.TMP" && entry.name < cache->name))
      cache = &entry;
  }
  if (count > 0 && cache != nullptr && !cache->isDirectory) --count;
  return count;
}

}  // namespace

namespace {

// Blanks around, an optional sign, digits with an optional fraction.
size_t numberEnd(const std::string& t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const size_t digitsFrom = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  size_t digits = i - digitsFrom;
  if (i < t.size() && t[i] == '.') {
    const size_t fractionFrom = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    digits += i - fractionFrom;
  }
  return digits == 0 ? std::string::npos : i;
}

}  // namespace

bool LooksLikeNumber(const std::string& text) {
  const std::string t = TrimSpaces(text);
  return !t.empty() && numberEnd(t) == t.size();
}

std::optional<int32_t> QuotaNumber(const std::string& text) {
  const std::string t = TrimSpaces(text);
  if (t.empty() || numberEnd(t) != t.size()) return std::nullopt;
  const double value = std::nearbyint(std::strtod(t.c_str(), nullptr));  // the default mode rounds half to even
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool TryGetField(const std::string& text, const std::string& delimiter, int n, std::string& field) {
  field.clear();
  if (n < 1 || delimiter.empty()) return false;
  size_t from = 0;
  for (int i = 1; i < n; ++i) {
    const size_t at = text.find(delimiter, from);
    if (at == std::string::npos) return false;
    from = at + delimiter.size();
  }
  const size_t end = text.find(delimiter, from);
  field = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  return true;
}

bool IsImportableMailboxName(const std::string& name) {
  return HasOnlyNameCharacters(name) && IsValidMailboxName(name) && zv::names::isValidComponent(name);
}

bool IsImportableDomainName(const std::string& domain) {
  if (domain.empty() || !IsValidDomainName(domain)) return false;
  size_t start = 0;
  while (start <= domain.size()) {
    size_t end = domain.find('.', start);
    if (end == std::string::npos) end = domain.size();
    const std::string_view label(domain.data() + start, end - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    start = end + 1;
  }
  return true;
}

bool FitsMailboxRecords(const std::string& postoffice, const std::string& mailbox) {
  return mailbox.size() < sizeof(MailboxRecord{}.Mailbox) &&
         ModMain::LoginName(postoffice, mailbox).size() < sizeof(LoginRecord{}.UserName);
}

TextImportOutcome ImportUserLines(ModMain& main, const std::string& postoffice,
                                  const std::vector<std::string>& lines, const TextImportSettings& settings) {
  TextImportOutcome outcome;
  // The tables are rewritten once for the whole file; the settings are read
  // once for it.
  zv::batch::Scope batch;
  const zv::reg::ReadSpan settingsRead;
  std::map<std::string, std::string> owners;
  // The postoffice's mailboxes and the server's maps, listed once: a line
  // asks the store only about a name it may hold. A listing much longer
  // than the file costs more than the questions it saves.
  const std::string& host = main.currentHost();
  const size_t listingLimit = 4 * lines.size() + 1024;
  StoredNames mailboxes(listingLimit, [&](const NameVisit& add) {
    forEachMailbox(host, postoffice, [&](const MailboxRow& row) { return add(row.mailbox); });
  });
  StoredNames mapped(listingLimit, [&](const NameVisit& add) { forEachMapSource(host, add); });
  // On this machine the new mailboxes' folders are made on threads of their
  // own while the lines are read; the records follow in the file's order,
  // each once its folders are there. A mailbox whose folders cannot be made
  // gets no record, login or map.
  std::unique_ptr<MailboxFolderMaker> folders;
  if (main.isLocal())
    folders = std::make_unique<MailboxFolderMaker>(operations::mailRoot(main.config(), host),
                                                   operations::configurationDirectory(main.config(), host),
                                                   postoffice);
  struct Step {
    std::string address, local;
    bool create = false;
    std::string password;
    int32_t quota = -1;
    size_t folders = 0;
    bool map = false;
  };
  // The lines' records not written yet, and their names: a line naming one
  // of them again has them written first, so that the store answers it as
  // it answers a line after them.
  std::vector<Step> pending;
  StoredNames pendingMailboxes, pendingMaps;
  // The folder tickets of the mailboxes given to the store: a batch that
  // cannot commit takes back the folders they made.
  std::vector<size_t> written;
  auto writePending = [&] {
    for (const Step& step : pending) {
      bool foldersRefused = false;
      if (step.create) {
        bool made;
        if (folders) {
          const std::string refusal = folders->wait(step.folders);
          foldersRefused = !refusal.empty();
          made = main.CreateMailboxWithFolders(postoffice, step.local, step.password, step.quota, "USER", refusal,
                                               [&] { folders->removeMade(step.folders); });
          if (!foldersRefused) written.push_back(step.folders);
        } else {
          made = main.CreateMailbox(postoffice, step.local, step.password, step.quota, "USER");
        }
        if (made) ++outcome.created;
        else ++outcome.refused;
      }
      if (step.map && !foldersRefused) main.AddAddressMapping("SF", step.address, postoffice, step.local);
    }
    pending.clear();
    pendingMailboxes.clear();
    pendingMaps.clear();
  };
  for (const std::string& line : lines) {
    const std::string address = field(line, 1);
    if (!IsValidEmailAddress(address)) {
      outcome.invalidAddress = true;
      continue;
    }
    const size_t at = address.find('@');
    const std::string local = address.substr(0, at);
    const std::string domain = address.substr(at + 1);
    // A domain becomes a domain record of its own: it must be a host name.
    if (!IsImportableDomainName(domain)) {
      outcome.invalidAddress = true;
      continue;
    }
    // A domain found once keeps its postoffice for the rest of the file.
    std::string owner;
    if (auto known = owners.find(domain); known != owners.end()) {
      owner = known->second;
    } else if (main.GetDomainPostoffice(domain, owner)) {
      owners.emplace(domain, owner);
    } else {
      main.CreateDomain(domain, postoffice);
      owner = postoffice;
    }
    if (owner != postoffice || !IsImportableMailboxName(local)) continue;
    // Cut to its record, a name would be another mailbox's, without login.
    if (!FitsMailboxRecords(postoffice, local) || address.size() > kLongestMappedAddress) {
      ++outcome.refused;
      continue;
    }
    const std::string source = SMTPAddressOf(address);
    if (pendingMailboxes.mayHold(local) || pendingMaps.mayHold(source)) writePending();
    Step step;
    step.address = address;
    step.local = local;
    if (!mailboxes.mayHold(local) || !main.MailboxExists(postoffice, local)) {
      int32_t quota = -1;
      if (settings.quota == ImportSource::FromFile) {
        // A number is taken when it is a quota; a text that is no number
        // means none (unlimited).
        const std::string given = field(line, 3);
        const std::optional<int32_t> number = QuotaNumber(given);
        if (LooksLikeNumber(given) && (!number || *number < -1)) {
          ++outcome.refused;
          continue;
        }
        quota = number.value_or(-1);
      } else if (settings.quota == ImportSource::Typed) {
        quota = settings.typedQuota;
      }
      // A line without a password gets a random one: no mailbox gets an
      // empty password.
      std::string password = settings.password == ImportSource::FromFile ? field(line, 2)
                             : settings.password == ImportSource::Typed  ? settings.typedPassword
                                                                         : std::string();
      if (password.empty() && settings.password != ImportSource::Typed) password = CreateRandomPassword();
      // Even a refused creation may have left a record.
      mailboxes.add(local);
      pendingMailboxes.add(local);
      step.create = true;
      step.password = std::move(password);
      step.quota = quota;
      if (folders) step.folders = folders->add(local);
    }
    std::string mappedPostoffice, destination;
    if (!mapped.mayHold(source) || !main.GetAddressMapping(address, mappedPostoffice, destination)) {
      mapped.add(source);
      pendingMaps.add(source);
      step.map = true;
    }
    if (step.create || step.map) pending.push_back(std::move(step));
  }
  writePending();
  if (!batch.Commit()) {
    outcome.refused += outcome.created;
    outcome.created = 0;
    for (size_t ticket : written) folders->removeMade(ticket);
  }
  return outcome;
}

std::string TextImportClosingText(const TextImportOutcome& outcome) {
  if (outcome.invalidAddress)
    return "One or more email addresses were invalid and not all mailboxes could be created.";
  if (outcome.refused > 0) return "Not all mailboxes could be created.";
  return "Mailboxes created.";
}

ExportOutcome BuildUserExport(ModMain& main, const std::string& postoffice, const std::array<bool, 7>& columns) {
  ExportOutcome out;
  // The settings (the mail root of every line, the stores' own) are read
  // once for the whole export.
  const zv::reg::ReadSpan settingsRead;
  const std::string& host = main.currentHost();
  std::array<bool, 7> ticked = columns;
  auto addLine = [&](const std::array<std::string, 7>& values) {
    std::string line;
    bool first = true;
    for (size_t i = 0; i < values.size(); ++i) {
      if (!ticked[i]) continue;
      if (!first) line += ',';
      line += values[i];
      first = false;
    }
    out.text += line;
    out.text += "\r\n";
    ++out.count;
  };
  const bool wantPassword = columns[2], wantSize = columns[5], wantCount = columns[6];
  try {
    if (!postoffice.empty()) {
      const std::vector<MailboxRow> rows = postofficeMailboxes(host, postoffice);
      // The stores may read the logins of the next mailboxes with the one asked.
      std::vector<std::string> loginNames;
      if (wantPassword)
        for (const MailboxRow& row : rows) loginNames.push_back(ModMain::LoginName(postoffice, row.mailbox));
      const zv::lookahead::Keys ahead(kLoginUserNamesAhead, std::move(loginNames));
      for (const MailboxRow& row : rows) {
        std::array<std::string, 7> v;
        v[0] = postoffice;
        v[1] = ModMain::LoginName(row.postoffice, row.mailbox);
        if (wantPassword) v[2] = main.GetMailboxPassword(row.mailbox, postoffice, host);
        v[3] = std::to_string(row.limit);
        v[4] = main.config().getMailboxPath(postoffice, row.mailbox, host);
        if (wantSize) v[5] = decimal(getFolderSize(v[4]));
        if (wantCount) v[6] = std::to_string(inboxMessages(v[4]));
        addLine(v);
      }
      return out;
    }
    std::string root = zv::path::toNative(main.config().getMailRoot(host));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    ticked[6] = false;  // the whole-server form has no message count
    for (const auto& po : zv::path::list(root)) {
      if (!po.isDirectory) continue;
      const std::string poFolder = root + "/" + po.name;
      std::string mailroot;
      for (const auto& sub : zv::path::list(poFolder))
        if (sub.isDirectory && zv::path::equalNoCase(sub.name, "mailroot")) mailroot = poFolder + "/" + sub.name;
      if (mailroot.empty()) {
        out.error = zv::path::errorText(3) + " (" + poFolder + "/mailroot)";
        return out;
      }
      const std::vector<zv::path::DirEntry> boxes = zv::path::list(mailroot);
      std::vector<std::string> loginNames;
      if (wantPassword)
        for (const auto& mb : boxes)
          if (mb.isDirectory) loginNames.push_back(ModMain::LoginName(po.name, mb.name));
      const zv::lookahead::Keys ahead(kLoginUserNamesAhead, std::move(loginNames));
      for (const auto& mb : boxes) {
        if (!mb.isDirectory) continue;
        std::array<std::string, 7> v;
        v[0] = po.name;
        v[1] = mb.name;
        if (wantPassword) v[2] = main.GetMailboxPassword(mb.name, po.name, host);
        v[3] = "0";
        v[4] = mailroot + "/" + mb.name;
        if (wantSize) v[5] = decimal(getFolderSize(v[4]));
        addLine(v);
      }
    }
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

std::string WriteExportFile(const std::string& path, const std::string& text) {
  const std::string folder = zv::path::parent(path).empty() ? "." : zv::path::parent(path);
  const std::string temporary = folder + "/." + zv::path::fileName(path) + "." + std::to_string(getpid()) + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return zv::path::errorText(zv::path::win32ErrorForPath(errno, folder));
  const bool written = zv::path::writeAll(fd, text) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return zv::path::errorText(zv::path::win32Error(error));
  }
  return {};
}

}  // namespace zv::console
