// ZVAOSM: the SMTP access rules, domain blacklist entries and SMTP domains
// of the front ZVAISM. Every record method refuses (0, nothing called) a
// text that does not fit its field. A domain edit keeps the stored
// retention, polling and alias settings, and a domain can also be edited
// from one text of tagged values.
#include <strings.h>

#include <cstddef>

#include "automation/component_exports.h"
#include "automation/record_class.h"
#include "common/ascii.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::automation::smtp {
namespace {

using Type = Variant::Type;

constexpr const char* kProgIds[] = {"ZVAOSM.Access", "ZVAOSM.Blacklist", "ZVAOSM.Domain"};

const RecordClassDescription& accessDescription() {
  static const RecordClassDescription description{
      "ZVAOSM.Access",
      "Access",
      "ZVAISM.DLL",
      "SMTPAccess",
      {sizeof(SMTPAccessRecord),
       {ZV_RECORD_INTEGER(SMTPAccessRecord, Mode, "Mode"),
        ZV_RECORD_TEXT(SMTPAccessRecord, AddressMask, "AddressMask"),
        ZV_RECORD_INTEGER(SMTPAccessRecord, Status, "Status"), ZV_RECORD_TEXT(SMTPAccessRecord, Account, "Account"),
        ZV_RECORD_TEXT(SMTPAccessRecord, AccessRight, "Right")}},
      LongText::Refused,
      true,
      {0, 1, 2, 3, 4},
      false,
      {},
  };
  return description;
}

const RecordClassDescription& blacklistDescription() {
  static const RecordClassDescription description{
      "ZVAOSM.Blacklist",
      "Blacklist",
      "ZVAISM.DLL",
      "SMTPBlacklist",
      {sizeof(SMTPBlacklistRecord),
       {ZV_RECORD_TEXT(SMTPBlacklistRecord, TargetDomainName, "TargetDomainName"),
        ZV_RECORD_TEXT(SMTPBlacklistRecord, BannedDomainName, "BannedDomainName"),
        ZV_RECORD_INTEGER(SMTPBlacklistRecord, Status, "Status"),
        ZV_RECORD_TEXT(SMTPBlacklistRecord, Account, "Account")}},
      LongText::Refused,
      true,
      {0, 1, 2, 3},
      false,
      {},
  };
  return description;
}

enum DomainField : size_t {
  kDomainName,
  kStatus,
  kRedirectionStatus,
  kRedirectionHosts,
  kAccountName,
  kRetainMode,
  kPollForMessages,
  kUpStreamHost,
  kPollInterval,
  kAliasMode,
  kAlias,
  kDomainFieldCount
};

// EditDomain has its own steps, so the description names no edit arguments.
const RecordClassDescription& domainDescription() {
  static const RecordClassDescription description{
      "ZVAOSM.Domain",
      "Domain",
      "ZVAISM.DLL",
      "SMTPDomain",
      {sizeof(SMTPDomainRecord),
       {ZV_RECORD_TEXT(SMTPDomainRecord, DomainName, "DomainName"),
        ZV_RECORD_INTEGER(SMTPDomainRecord, Status, "Status"),
        ZV_RECORD_INTEGER(SMTPDomainRecord, RedirectionStatus, "DomainRedirectionStatus"),
        ZV_RECORD_TEXT(SMTPDomainRecord, RedirectionHosts, "DomainRedirectionHosts"),
        ZV_RECORD_TEXT(SMTPDomainRecord, Account, "AccountName"),
        ZV_RECORD_INTEGER(SMTPDomainRecord, RetainMode, "RetainMode"),
        ZV_RECORD_INTEGER(SMTPDomainRecord, PollForMessages, "PollForMessages"),
        ZV_RECORD_TEXT(SMTPDomainRecord, UpStreamHost, "UpStreamHost"),
        ZV_RECORD_INTEGER(SMTPDomainRecord, PollInterval, "PollInterval"),
        ZV_RECORD_INTEGER(SMTPDomainRecord, AliasMode, "AliasMode"),
        ZV_RECORD_TEXT(SMTPDomainRecord, AliasValue, "Alias")}},
      LongText::Refused,
      true,
      {},
      false,
      {},
  };
  return description;
}

// The fields the match record of a domain edit carries; the rest stay empty.
constexpr size_t kMatchFields[] = {kDomainName, kStatus, kRedirectionStatus, kRedirectionHosts, kAccountName};
// What an edit keeps of the stored domain.
constexpr size_t kStoredFields[] = {kRetainMode, kPollForMessages, kUpStreamHost, kPollInterval, kAliasMode, kAlias};

RecordObject& self(AutomationObject& o) { return static_cast<RecordObject&>(o); }

FieldValues matchValues(RecordObject& domain) {
  FieldValues match = emptyValues(domain.description().layout);
  for (size_t field : kMatchFields) match[field] = domain.values()[field];
  return match;
}

using EditFunction = int (*)(void*, void*);

// Looks the stored domain up by its domain and account names only: the
// status properties may have changed since it was read, and an edit must
// not lose the stored settings because of that.
void fillStoredFields(RecordObject& domain, const FieldValues& match, FieldValues& updated) {
  auto get = reinterpret_cast<int (*)(void*)>(domain.exportOf("SMTPDomainGet"));
  const RecordLayout& layout = domain.description().layout;
  FieldValues query = match;
  query[kStatus] = Variant::longValue(-1);
  query[kRedirectionStatus] = Variant::longValue(-1);
  std::vector<char> record = buildRecord(layout, query);
  if (get(record.data()) == 0) return;
  FieldValues stored = emptyValues(layout);
  copyBack(layout, record, stored);
  for (size_t field : kStoredFields) updated[field] = stored[field];
}

// Edits with the match record, then copies it back into the properties.
int32_t sendEdit(RecordObject& domain, const FieldValues& match, const FieldValues& updated, bool copyOnlyOnSuccess) {
  auto function = reinterpret_cast<EditFunction>(domain.exportOf("SMTPDomainEdit"));
  const RecordLayout& layout = domain.description().layout;
  std::vector<char> matchRecord = buildRecord(layout, match);
  std::vector<char> newRecord = buildRecord(layout, updated);
  int32_t result = function(matchRecord.data(), newRecord.data());
  if (result != 0 || !copyOnlyOnSuccess) copyBack(layout, matchRecord, domain.values());
  return result;
}

Variant editDomainMethod(AutomationObject& o, std::vector<Variant>& args) {
  RecordObject& domain = self(o);
  const RecordLayout& layout = domain.description().layout;
  FieldValues updated = emptyValues(layout);
  updated[kDomainName] = args[0];
  updated[kStatus] = args[1];
  updated[kRedirectionStatus] = args[2];
  updated[kRedirectionHosts] = args[3];
  updated[kAccountName] = args[4];
  if (!domain.fits(domain.values()) || !domain.fits(updated)) return Variant::longValue(0);
  FieldValues match = matchValues(domain);
  fillStoredFields(domain, match, updated);
  return Variant::longValue(sendEdit(domain, match, updated, false));
}

// The characters between the first start marker and the first end marker
// after it, markers found without regard to case; "" when either is missing.
std::string textBetween(std::string_view text, std::string_view start, std::string_view end) {
  size_t from = ascii::findNoCase(text, start);
  if (from == std::string_view::npos) return {};
  from += start.size();
  size_t to = ascii::findNoCase(text, end, from);
  if (to == std::string_view::npos) return {};
  return std::string(text.substr(from, to - from));
}

std::string tagValue(std::string_view tag, std::string_view xml) {
  return textBetween(xml, "<" + std::string(tag) + ">", "</" + std::string(tag) + ">");
}

Variant executeMethod(AutomationObject& o, std::vector<Variant>& args) {
  RecordObject& domain = self(o);
  const RecordLayout& layout = domain.description().layout;
  const std::string& xml = args[1].rawText();
  FieldValues updated = emptyValues(layout);
  if (!xml.empty()) {
    // Every value is taken before anything is sent, so a bad number changes
    // nothing; texts are taken as they stand, entities included.
    for (size_t field = 0; field < kDomainFieldCount; ++field) {
      const RecordField& f = layout.fields[field];
      // The tags are named as the properties are.
      Variant value = Variant::text(tagValue(f.property, xml));
      updated[field] = f.kind == FieldKind::Text ? value : Variant::longValue(value.toLong());
    }
  }
  FieldValues match = matchValues(domain);
  std::string method = args[0].rawText();
  if (strcasecmp(method.c_str(), "EDIT") != 0) return Variant::longValue(0);
  return Variant::longValue(sendEdit(domain, match, updated, true));
}

const MemberTable& domainMembers() {
  static const MemberTable table = [] {
    MemberTable t = standardMembers(domainDescription());
    t.method("EditDomain",
             {{"NewDomainName", Type::String, false, false, {}},
              {"NewStatus", Type::Long, false, false, {}},
              {"NewDomainRedirectionStatus", Type::Long, false, false, {}},
              {"NewDomainRedirectionHosts", Type::String, false, false, {}},
              {"NewAccountName", Type::String, false, false, {}}},
             editDomainMethod);
    t.method("ExecuteMethod",
             {{"MethodName", Type::String, true, false, {}}, {"XMLDomainData", Type::String, true, false, {}}},
             executeMethod);
    return t;
  }();
  return table;
}

}  // namespace

Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, "ZVAOSM.Access") == 0) {
    static const MemberTable table = standardMembers(accessDescription());
    return new RecordObject(accessDescription(), table);
  }
  if (strcasecmp(progId, "ZVAOSM.Blacklist") == 0) {
    static const MemberTable table = standardMembers(blacklistDescription());
    return new RecordObject(blacklistDescription(), table);
  }
  if (strcasecmp(progId, "ZVAOSM.Domain") == 0) return new RecordObject(domainDescription(), domainMembers());
  return nullptr;
}

}  // namespace zv::automation::smtp

ZV_AUTOMATION_COMPONENT(zv::automation::smtp::kProgIds, zv::automation::smtp::createObject)
