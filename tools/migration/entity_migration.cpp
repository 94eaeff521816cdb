// The fifteen copying routines.
#include "tools/migration/entity_migration.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/object_factory.h"
#include "platform/console/ui.h"
#include "tools/migration/migration_log.h"
#include "tools/migration/provider_keys.h"

namespace zv::migration {

using zv::automation::ObjectRef;
using zv::automation::Variant;

// A kind is its position in this table, and RunCopyingRoutine, flatKind and perPostofficeKind
// switch on the same positions, so an entry can't be moved without changing all three. The ProgID
// is what readers and agents are bound to, and the last text is the noun of the report line,
// except for System Options, whose routine words its own line.
const std::array<MigrationKind, kMigrationKinds> kMigrationKindTable = {{
    {"Postoffices", "ZVAOPO.Postoffice", "postoffices"},
    {"Groups", "ZVAOPO.Group", "groups"},
    {"Group Members", "ZVAOPO.GroupMember", "group members"},
    {"Mailboxes", "ZVAOPO.Mailbox", "mailboxes"},
    {"Authentication and User Accounts", "ZVAOAU.Login", "authentication entries"},
    {"Address Maps  (Addresses and Message Routing)", "ZVAOAM.AddressMap", "address maps"},
    {"Directory Configuration", "ZVAODP.Directory", "directory entries"},
    {"Lists", "ZVAOLS.List", "lists"},
    {"List Members", "ZVAOLS.ListMember", "list members"},
    {"POP Access", "ZVAOPS.Access", "POP access items"},
    {"Domains", "ZVAOSM.Domain", "domains"},
    {"SMTP Blacklist", "ZVAOSM.Blacklist", "blacklist entries"},
    {"SMTP Access List", "ZVAOSM.Access", "SMTP access items"},
    {"POP Retreiver", "ZVAOPC.POPRetreiver", "POP retrieval items"},
    {"System Options", "ZVAOSO.Option", "options"},
}};

namespace {

using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

using Properties = std::vector<std::pair<const char*, Variant>>;

// Filter values for fields that a walk does not narrow: this one for text, anyNumber with -1 for
// numbers. A filter sets each of its fields to one of these or to a wanted value.
Variant anyText() { return Variant::text(""); }
Variant anyNumber() { return Variant::longValue(-1); }
Variant text(const std::string& value) { return Variant::text(value); }

// An automation object called by member name.
class Object {
 public:
  Object() = default;
  explicit Object(ObjectRef object) : object_(std::move(object)) {}
  static Object create(const std::string& progId) { return Object(zv::automation::createObject(progId)); }

  Variant get(const char* name) const { return zv::automation::getProperty(object_, name); }
  std::string textOf(const char* name) const { return get(name).toText(); }
  void set(const char* name, const Variant& value) const { zv::automation::putProperty(object_, name, value); }
  // Sets the properties one by one in the order of the list.
  void setAll(const Properties& values) const {
    for (const auto& [name, value] : values) set(name, value);
  }
  // A method that returns nothing yields 0. Callers take only 1 as success for an Add, so an empty
  // answer counts as a failed one.
  int32_t call(const char* name, std::vector<Variant> args = {}) const {
    Variant result = zv::automation::callMethod(object_, name, args);
    return result.isEmpty() ? 0 : result.toLong();
  }
  explicit operator bool() const { return static_cast<bool>(object_); }

 private:
  ObjectRef object_;
};

// A migration agent bound to the routine's ProgID; its bound object is read
// once, as it is the same object until Release.
class Agent {
 public:
  // Must be constructed after the areas name the target, because the agent is a fresh object that
  // binds to the provider named at that time. Writing through it is what puts records into the
  // target.
  explicit Agent(const std::string& progId) : agent_(Object::create(kAgentProgId)) {
    agent_.call("Bind", {text(progId)});
    Variant bound = agent_.get("ZelvaneObject");
    // Checks the type and the pointer, so that a Bind without a usable object fails here at once
    // and not at the first field copied.
    if (bound.type() != Variant::Type::Object || !bound.rawObject()) zv::automation::raise(zv::automation::kObjectRequired, kAgentProgId);
    bound_ = Object(bound.rawObject());
  }
  const Object& bound() const { return bound_; }
  void message(const std::string& key) const { agent_.call("SetMessage", {text("Migrating: " + key)}); }
  // Release and Quit; their failures do not count.
  void finish() {
    // This side's reference to the bound object goes first, before the agent is told to release
    // it.
    bound_ = Object();
    // Release and Quit are tried separately, so that a failing Release does not keep the agent
    // from being told to quit. Errors of other types still get through.
    try {
      agent_.call("Release");
    } catch (const zv::automation::AutomationError&) {
    }
    try {
      agent_.call("Quit");
    } catch (const zv::automation::AutomationError&) {
    }
    agent_ = Object();
  }

 private:
  Object agent_;
  // Declared after agent_ and therefore destroyed before it, which keeps the order of finish()
  // when an agent is dropped without that call.
  Object bound_;
};

// The objects a routine reads its sources through, all in one agent of
// their own started while the areas still name the current provider: a
// process binds its fronts once, and this one's may be bound to a provider
// that was current before an Activate of this run. As in one process, the
// first call of a front binds it for every object of that front.
class Readers {
 public:
  Readers() : agent_(Object::create(kAgentProgId)) {}
  // One agent serves several Binds, so the object is fetched straight after its own Bind, before
  // the next call asks for another one.
  Object read(const std::string& progId) const {
    agent_.call("Bind", {text(progId)});
    Variant bound = agent_.get("ZelvaneObject");
    if (bound.type() != Variant::Type::Object || !bound.rawObject()) zv::automation::raise(zv::automation::kObjectRequired, kAgentProgId);
    return Object(bound.rawObject());
  }

 private:
  Object agent_;
};

// The areas a routine names the target in; the saved name goes back when
// the routine ends, however it ends.
class AreaSwitch {
 public:
  // The list must not be empty, as its first area supplies the saved name for all of them. saved_
  // reads areas_ and not the moved-from parameter, which works because areas_ is declared, and so
  // initialised, first.
  AreaSwitch(std::vector<std::string> areas, bool restore)
      : areas_(std::move(areas)), restore_(restore), saved_(areaProvider(areas_.front())) {}
  ~AreaSwitch() {
    // Restores nothing when toTarget was not called, as after the early return for an unchanged
    // provider, or when no name was stored before.
    if (switched_ && restore_ && !saved_.empty())
      for (const std::string& area : areas_) restoreArea(area, saved_);
  }
  // A copy would restore the areas a second time from its own destructor, possibly in the middle
  // of a run.
  AreaSwitch(const AreaSwitch&) = delete;
  AreaSwitch& operator=(const AreaSwitch&) = delete;

  const std::string& saved() const { return saved_; }
  void toTarget(const std::string& target) {
    // Set before the loop, so that if switching the second area throws, the destructor still puts
    // the first one back.
    switched_ = true;
    for (const std::string& area : areas_) switchArea(area, target);
  }

 private:
  std::vector<std::string> areas_;
  bool restore_;
  std::string saved_;
  bool switched_ = false;
};

// records counts each record tried, failed ones included. With 10 tried and 2 failed, the line for
// groups reads "Failed to migrate 2 groups out of 10"; with none tried it reads "Successfully
// migrated 0 groups".
struct Counters {
  int32_t records = 0;
  int32_t failures = 0;
  std::string line(const char* noun) const {
    if (failures == 0) return "Successfully migrated " + std::to_string(records) + " " + noun;
    return "Failed to migrate " + std::to_string(failures) + " " + noun + " out of " + std::to_string(records);
  }
};

// Tab-separated: the word Fail, the ProgID, then the key that identifies the record within its
// kind.
void logFailure(const std::string& progId, const std::string& key) { WriteLog("Fail\t" + progId + "\t" + key); }

// Touches only the named fields. The target object is used again for the next record, so a field
// left out of the list is not reset between two records.
void copyFields(const Object& from, const Object& to, const std::vector<const char*>& fields) {
  for (const char* field : fields) to.set(field, from.get(field));
}

Properties postofficeFilter() { return {{"Account", anyText()}, {"Name", anyText()}, {"Status", anyNumber()}}; }

// Narrows the walk to one postoffice and leaves the other fields open. Like each filter here, it
// has to be set again before every find, because a find puts the record it found into the same
// properties.
void setGroupFilter(const Object& group, const std::string& postoffice) {
  group.setAll({{"Postoffice", text(postoffice)},
                {"GroupName", anyText()},
                {"RecipientAddress", anyText()},
                {"GroupFile", anyText()},
                {"GroupStatus", anyNumber()}});
}

// Together with kListNumbers and AccountName these are the fields of kListFields: 15 texts, 23
// numbers and the account make 39. A field added to one side belongs on the other too, or it would
// be copied without being cleared in the filter.
const std::vector<const char*> kListTexts = {
    "ListName",      "ListAddress",          "Description",     "ModeratorAddress", "HeaderAnnotation",
    "FooterAnnotation", "SubscribeMessageFile", "UnsubscribeMessageFile", "SubjectSuffix", "SubjectPrefix",
    "Owner",         "HelpMessageFile",      "RemovalMessageFile", "Password",       "DigestMailbox"};
const std::vector<const char*> kListNumbers = {
    "ListType", "ListStatus", "HeaderAnnotationStatus", "FooterAnnotationStatus", "SubscribeMessageFileStatus",
    "UnsubscribeMessageFileStatus", "SubjectSuffixStatus", "SubjectPrefixStatus", "HelpMessageFileStatus",
    "RemovalMessageFileStatus", "ReplyToMode", "MaxMessageSize", "PostingMode", "SubScriptionMode",
    "AuthenticationMode", "DigestMode", "DigestAnnotationMode", "DigestAttachmentMode",
    "DigestMessageSeparationMode", "DigestSchedulingStatus", "DigestSchedulingMode", "DigestSchedulingInterval",
    "FromAddressMode"};
// The order in which a list's fields are handed to the target, each status ahead of the text it
// belongs to.
const std::vector<const char*> kListFields = {
    "AccountName", "ListName", "ListAddress", "Description", "ListType", "ListStatus", "ModeratorAddress",
    "HeaderAnnotationStatus", "HeaderAnnotation", "FooterAnnotationStatus", "FooterAnnotation",
    "SubscribeMessageFileStatus", "SubscribeMessageFile", "UnsubscribeMessageFileStatus", "UnsubscribeMessageFile",
    "SubjectSuffixStatus", "SubjectSuffix", "SubjectPrefixStatus", "SubjectPrefix", "Owner",
    "HelpMessageFileStatus", "HelpMessageFile", "RemovalMessageFileStatus", "RemovalMessageFile", "ReplyToMode",
    "MaxMessageSize", "PostingMode", "SubScriptionMode", "AuthenticationMode", "Password", "DigestMode",
    "DigestMailbox", "DigestAnnotationMode", "DigestAttachmentMode", "DigestMessageSeparationMode",
    "DigestSchedulingStatus", "DigestSchedulingMode", "DigestSchedulingInterval", "FromAddressMode"};

// Pins the account and opens the rest, so the finds go through the lists of one postoffice.
void setListFilter(const Object& list, const std::string& account) {
  list.set("AccountName", text(account));
  for (const char* name : kListTexts) list.set(name, anyText());
  for (const char* name : kListNumbers) list.set(name, anyNumber());
}

// ---- flat kinds ---------------------------------------------------------------

struct FlatKind {
  // All of them are switched to the target together. The first decides what counts as the current
  // provider.
  std::vector<std::string> areas;
  const char* entity;  // FindFirst<entity>, FindNext<entity>
  // One walk per filter, in order (the access rules walk two lists).
  std::vector<Properties> filters;
  // The field whose value the agent shows as progress while a record is copied.
  const char* messageKey;
  std::vector<const char*> fields;
  // The target object's method that stores the copied fields; it must answer 1 to count.
  const char* add;
  // The key of the failure log line; null: failures are not logged.
  std::function<std::string(const Object&)> logKey;
  bool asksOnFailure = false;  // the postoffice question
};

std::string runFlat(MigrationTool& tool, const FlatKind& kind, const std::string& target, const std::string& progId,
                    bool restore, const char* noun) {
  Counters counters;
  AreaSwitch areas(kind.areas, restore);
  // Source and target are the same provider, so copying would read and write the same records. The
  // report then names 0 records as migrated.
  if (target == areas.saved()) return counters.line(noun);
  // Has to come before toTarget: the reading agent must start while the areas still name the old
  // provider.
  const Readers readers;
  Object source = readers.read(progId);
  const std::string findFirst = std::string("FindFirst") + kind.entity;
  const std::string findNext = std::string("FindNext") + kind.entity;
  // The first find binds this process's front on the current provider.
  source.setAll(kind.filters.front());
  int32_t more = source.call(findFirst.c_str());
  areas.toTarget(target);
  // Started after the switch, so this agent writes to the target while the source goes on reading
  // from the provider it was bound to.
  Agent agent(progId);
  for (size_t walk = 0; walk < kind.filters.size(); ++walk) {
    const Properties& filter = kind.filters[walk];
    // Later walks start their own search. By now the areas name the target, but the source is
    // bound already and still reads the old provider.
    if (walk > 0) {
      source.setAll(filter);
      more = source.call(findFirst.c_str());
    }
    // Only 1 means that a record was found; 0 or any other answer ends the walk.
    while (more == 1) {
      agent.message(source.textOf(kind.messageKey));
      copyFields(source, agent.bound(), kind.fields);
      // Any answer but 1 is a failure, yet the walk goes on with the next record.
      if (agent.bound().call(kind.add) != 1) {
        if (kind.logKey) logFailure(progId, kind.logKey(source));
        ++counters.failures;
        if (kind.asksOnFailure) {
          std::string account = source.textOf("Account");
          if (tool.ui().MsgBox("Could not migrate postoffice " + account + ". It may already exist. Do you wish to abort?",
                               MsgButtons::YesNo, MsgIcon::Question, kProgramTitle) == MsgAnswer::Yes) {
            // The agent is finished by hand because the throw skips the call at the end. The areas
            // need no such step: AreaSwitch puts them back while the stack unwinds.
            agent.finish();
            throw ProgramEndRequested{};
          }
        }
      }
      // The source now holds the record just copied, so the open filter is set again; otherwise
      // the next find would look for that same record's values. Whatever is needed from the record
      // must be read before this line.
      source.setAll(filter);
      more = source.call(findNext.c_str());
      ++counters.records;
    }
  }
  agent.finish();
  return counters.line(noun);
}

// The two filters differ only in Mode, 0 and then 1. runFlat walks them one after the other and
// adds both to the same counters.
std::vector<Properties> accessFilters() {
  auto filter = [](int mode) -> Properties {
    return {{"Account", anyText()}, {"AddressMask", anyText()}, {"Right", anyText()},
            {"Mode", Variant::longValue(mode)}, {"Status", anyNumber()}};
  };
  return {filter(0), filter(1)};
}

// Takes a position in kMigrationKindTable and knows only the kinds that RunCopyingRoutine sends to
// runFlat.
FlatKind flatKind(int index) {
  switch (index) {
    case 0:
      // The only kind that asks after a failed record, through the last value.
      return {{areaKey(kPostofficeArea)}, "Postoffice", {postofficeFilter()}, "Account", {"Account", "Name", "Status"},
              "AddPostoffice", [](const Object& o) { return o.textOf("Account"); }, true};
    case 4:
      // Logins are governed by two areas, and both must name the target before the writing agent
      // starts. With restore set, both go back to the name the first one held.
      return {{areaKey(kAuthenticationArea), areaKey(kPostofficeAuthenticationArea)},
              "Login",
              {{{"Account", anyText()}, {"UserName", anyText()}, {"Password", anyText()}, {"Rights", anyText()},
                {"Description", anyText()}, {"LoginAttempts", anyNumber()}, {"LastAttempt", anyNumber()},
                {"LastSuccessfulLogin", anyNumber()}, {"Status", anyNumber()}}},
              "Account",
              {"Account", "UserName", "Password", "Rights", "Description", "LoginAttempts", "LastAttempt",
               "LastSuccessfulLogin", "Status"},
              "AddLogin",
              [](const Object& o) { return o.textOf("Account") + "/" + o.textOf("UserName"); }};
    case 5:
      // The failure key joins both addresses with a colon, since one account can have many maps: a
      // failed map logs as source:destination.
      return {{areaKey(kAddressMapArea)},
              "AddressMap",
              {{{"Account", anyText()}, {"SourceAddress", anyText()}, {"DestinationAddress", anyText()},
                {"Scope", anyText()}, {"Status", anyNumber()}}},
              "Account",
              {"Account", "SourceAddress", "DestinationAddress", "Scope", "Status"},
              "AddAddressMap",
              [](const Object& o) { return o.textOf("SourceAddress") + ":" + o.textOf("DestinationAddress"); }};
    case 9:
      // Without a log key, failed access rules show up in the report's count but leave no line in
      // the log.
      return {{areaKey(kPopAccessArea)}, "Access", accessFilters(), "Account",
              {"Account", "AddressMask", "Right", "Mode", "Status"}, "AddAccess", nullptr};
    case 10:
      // The filter names five fields but eleven are copied: those from RetainMode on are carried
      // over without taking part in the search.
      return {{areaKey(kSmtpArea)},
              "Domain",
              {{{"AccountName", anyText()}, {"DomainName", anyText()}, {"DomainRedirectionHosts", anyText()},
                {"DomainRedirectionStatus", anyNumber()}, {"Status", anyNumber()}}},
              "AccountName",
              {"AccountName", "DomainName", "DomainRedirectionHosts", "DomainRedirectionStatus", "Status",
               "RetainMode", "PollForMessages", "UpStreamHost", "PollInterval", "AliasMode", "Alias"},
              "AddDomain",
              [](const Object& o) { return o.textOf("AccountName") + "/" + o.textOf("DomainName"); }};
    case 11:
      return {{areaKey(kSmtpArea)},
              "Blacklist",
              {{{"Account", anyText()}, {"TargetDomainName", anyText()}, {"BannedDomainName", anyText()},
                {"Status", anyNumber()}}},
              "Account",
              {"Account", "TargetDomainName", "BannedDomainName", "Status"},
              "AddBlacklist",
              nullptr};
    case 12:
      // The same fields, filters and method as for POP access. The area and the ProgID from the
      // table are what make these the SMTP rules.
      return {{areaKey(kSmtpArea)}, "Access", accessFilters(), "Account",
              {"Account", "AddressMask", "Right", "Mode", "Status"}, "AddAccess", nullptr};
    case 13:
      // All thirteen fields of the filter are also the ones copied, in a different order.
      return {{areaKey(kPopRetrievalArea)},
              "POPRetreiver",
              {{{"LocalPostoffice", anyText()}, {"LocalMailbox", anyText()}, {"MailServer", anyText()},
                {"UserName", anyText()}, {"Password", anyText()}, {"DownloadedMessagesFile", anyText()},
                {"Port", anyNumber()}, {"Status", anyNumber()}, {"LeaveOnServer", anyNumber()}, {"APOP", anyNumber()},
                {"DownloadNewOnly", anyNumber()}, {"CheckEvery", anyNumber()}, {"LastUsed", anyNumber()}}},
              "LocalPostoffice",
              {"LocalPostoffice", "LocalMailbox", "MailServer", "Port", "Status", "LeaveOnServer", "APOP", "UserName",
               "Password", "DownloadNewOnly", "CheckEvery", "LastUsed", "DownloadedMessagesFile"},
              "AddPOPRetreiver",
              nullptr};
  }
  // RunCopyingRoutine does not send other positions here. An empty kind could not be run, as
  // runFlat takes the first area and the first filter without asking whether there is one.
  return {};
}

// ---- per postoffice, an agent for each (directory, mailboxes, groups) --------

struct PerPostofficeKind {
  const char* entity;
  // The main filter with the postoffice found.
  std::function<void(const Object& main, const Object& postoffice)> filter;
  const char* messageKey;
  std::vector<const char*> fields;
  const char* add;
  std::function<std::string(const Object&)> logKey;
  // Applies to the first postoffice search only; the later ones continue on 1 for every kind.
  bool anyNonZeroEnters = false;  // the directory enters its loop on any non-zero result
  // Whether the agent shows the postoffice's account before its first record.
  bool announcesPostoffice = true;
};

std::string runPerPostoffice(MigrationTool& tool, const PerPostofficeKind& kind, const char* area,
                             const std::string& target, const std::string& progId, bool restore, const char* noun) {
  (void)tool;
  Counters counters;
  AreaSwitch areas({areaKey(area)}, restore);
  if (target == areas.saved()) return counters.line(noun);
  const Readers readers;
  // Both objects come from the one reading agent and are taken before any area changes.
  Object postoffices = readers.read("ZVAOPO.Postoffice");
  Object source = readers.read(progId);
  const std::string findFirst = std::string("FindFirst") + kind.entity;
  const std::string findNext = std::string("FindNext") + kind.entity;
  postoffices.setAll(postofficeFilter());
  int32_t found = postoffices.call("FindFirstPostoffice");
  std::unique_ptr<Agent> agent;
  // An answer of 2, for example, starts the loop for the directory but ends the run for groups and
  // mailboxes with 0 records.
  if (kind.anyNonZeroEnters ? found != 0 : found == 1) {
    do {
      // Reads the current postoffice's fields, so postoffices must hold the found record until the
      // inner loop is through. Its own filter is set again only after that.
      kind.filter(source, postoffices);
      // In the first round this find comes before the switch and so binds the source to the old
      // provider. Moving toTarget above it would make the routine read from the target.
      int32_t more = source.call(findFirst.c_str());
      // Each postoffice has an agent of its own; the one before is dropped
      // without Release or Quit.
      areas.toTarget(target);
      // The old agent goes before the new one is made; with the assignment alone, both would exist
      // while the new one is being constructed.
      agent.reset();
      agent = std::make_unique<Agent>(progId);
      if (kind.announcesPostoffice) agent->message(postoffices.textOf("Account"));
      while (more == 1) {
        agent->message(source.textOf(kind.messageKey));
        copyFields(source, agent->bound(), kind.fields);
        if (agent->bound().call(kind.add) != 1) {
          if (kind.logKey) logFailure(progId, kind.logKey(source));
          ++counters.failures;
        }
        kind.filter(source, postoffices);
        more = source.call(findNext.c_str());
        ++counters.records;
      }
      postoffices.setAll(postofficeFilter());
    } while (postoffices.call("FindNextPostoffice") == 1);
  }
  // Only the last postoffice's agent is still there to finish. When no postoffice was found there
  // is none at all.
  if (agent) agent->finish();
  return counters.line(noun);
}

// Serves positions 1, 3 and 6 of the table. Groups are searched by the postoffice's Account,
// mailboxes and directory entries by its Name.
PerPostofficeKind perPostofficeKind(int index) {
  switch (index) {
    case 1:
      return {"Group",
              [](const Object& group, const Object& po) { setGroupFilter(group, po.textOf("Account")); },
              "GroupName",
              {"Postoffice", "GroupName", "RecipientAddress", "GroupFile", "GroupStatus"},
              "AddGroup",
              [](const Object& o) { return o.textOf("Postoffice") + "/" + o.textOf("GroupName"); }};
    case 3:
      return {"Mailbox",
              [](const Object& mailbox, const Object& po) {
                mailbox.setAll({{"Postoffice", text(po.textOf("Name"))}, {"Mailbox", anyText()},
                                {"RedirectAddress", anyText()}, {"RedirectStatus", anyNumber()},
                                {"Status", anyNumber()}, {"Limit", anyNumber()}, {"Size", anyNumber()}});
              },
              "Postoffice",
              {"Postoffice", "Mailbox", "RedirectAddress", "RedirectStatus", "Status", "Limit", "Size"},
              "AddMailbox",
              [](const Object& o) { return o.textOf("Postoffice") + "/" + o.textOf("Mailbox"); }};
    case 6:
      // The two values at the end let the directory start on any non-zero answer and keep the
      // postoffice itself out of the agent's messages. Failures are counted but not logged.
      return {"Directory",
              [](const Object& entry, const Object& po) {
                entry.setAll({{"Account", text(po.textOf("Name"))}, {"DirectoryEntryID", anyText()},
                              {"DisplayName", anyText()}, {"MailAddress", anyText()},
                              {"DirectoryLocatorID", anyText()}, {"EntryType", anyNumber()}});
              },
              "Account",
              {"Account", "DirectoryEntryID", "DisplayName", "MailAddress", "DirectoryLocatorID", "EntryType"},
              "AddDirectory",
              nullptr,
              true,
              false};
  }
  return {};
}

// ---- per postoffice, one agent for the run (lists, group and list members) ----

std::string runLists(const std::string& target, const std::string& progId, bool restore, const char* noun) {
  // Lists are walked within each postoffice like mailboxes, but one writing agent serves the whole
  // run, so it is created before the loop and finished even when no postoffice exists.
  Counters counters;
  AreaSwitch areas({areaKey(kListArea)}, restore);
  if (target == areas.saved()) return counters.line(noun);
  const Readers readers;
  Object postoffices = readers.read("ZVAOPO.Postoffice");
  Object lists = readers.read(progId);
  postoffices.setAll(postofficeFilter());
  int32_t found = postoffices.call("FindFirstPostoffice");
  // Binds the list front in this process.
  lists.call("FindFirstList");
  areas.toTarget(target);
  Agent agent(progId);
  while (found == 1) {
    // Kept in a string because the list filter needs it again after each record.
    std::string account = postoffices.textOf("Account");
    setListFilter(lists, account);
    int32_t more = lists.call("FindFirstList");
    while (more == 1) {
      agent.message(lists.textOf("ListName"));
      copyFields(lists, agent.bound(), kListFields);
      if (agent.bound().call("AddList") != 1) {
        logFailure(progId, lists.textOf("AccountName") + "/" + lists.textOf("ListName"));
        ++counters.failures;
      }
      // The find has overwritten the filter with the list just copied, so all 39 fields are set
      // again before the next one.
      setListFilter(lists, account);
      more = lists.call("FindNextList");
      ++counters.records;
    }
    // Safe to reset only here, after the postoffice's lists are through, since FindNextPostoffice
    // goes on from this object.
    postoffices.setAll(postofficeFilter());
    found = postoffices.call("FindNextPostoffice");
  }
  agent.finish();
  return counters.line(noun);
}

std::string runGroupMembers(const std::string& target, const std::string& progId, bool restore, const char* noun) {
  // Three walks inside each other: postoffices, their groups, the groups' members. Only members
  // are written and counted; postoffices and groups serve to narrow the search.
  Counters counters;
  AreaSwitch areas({areaKey(kPostofficeArea)}, restore);
  if (target == areas.saved()) return counters.line(noun);
  const Readers readers;
  Object postoffices = readers.read("ZVAOPO.Postoffice");
  Object groups = readers.read("ZVAOPO.Group");
  Object members = readers.read(progId);
  postoffices.setAll(postofficeFilter());
  // This one find before the switch is enough for all three readers, because postoffices, groups
  // and members belong to the same front and its first call binds them together.
  int32_t found = postoffices.call("FindFirstPostoffice");
  areas.toTarget(target);
  Agent agent(progId);
  while (found == 1) {
    std::string account = postoffices.textOf("Account");
    agent.message(account);
    setGroupFilter(groups, account);
    int32_t group = groups.call("FindFirstGroup");
    while (group == 1) {
      // Copied out of the reader because it is needed for each member filter and for the log key
      // after further finds.
      std::string groupName = groups.textOf("GroupName");
      agent.message(groupName);
      // Captures by reference and is called before the first and each following find. A member's
      // group is searched through the Mailbox field, which therefore gets the group's name.
      auto memberFilter = [&] {
        members.setAll({{"Postoffice", text(account)}, {"Mailbox", text(groupName)}, {"Address", anyText()}});
      };
      memberFilter();
      int32_t more = members.call("FindFirstGroupMember");
      while (more == 1) {
        agent.message(members.textOf("Postoffice"));
        copyFields(members, agent.bound(), {"Postoffice", "Mailbox", "Address"});
        if (agent.bound().call("AddGroupMember") != 1) {
          // Gives postoffice/group:address, so the log names the single member and not just its
          // group.
          logFailure(progId, account + "/" + groupName + ":" + members.textOf("Address"));
          ++counters.failures;
        }
        memberFilter();
        more = members.call("FindNextGroupMember");
        ++counters.records;
      }
      // Moves on to the next group of the same postoffice; the account must still be the one this
      // round began with.
      setGroupFilter(groups, account);
      group = groups.call("FindNextGroup");
    }
    postoffices.setAll(postofficeFilter());
    found = postoffices.call("FindNextPostoffice");
  }
  agent.finish();
  return counters.line(noun);
}

std::string runListMembers(const std::string& target, const std::string& progId, bool restore, const char* noun) {
  // The same three levels for lists. Members are the only records copied, and each counts as one
  // whether the target takes it or not.
  Counters counters;
  AreaSwitch areas({areaKey(kListArea)}, restore);
  if (target == areas.saved()) return counters.line(noun);
  const Readers readers;
  Object postoffices = readers.read("ZVAOPO.Postoffice");
  Object lists = readers.read("ZVAOLS.List");
  Object members = readers.read(progId);
  postoffices.setAll(postofficeFilter());
  int32_t found = postoffices.call("FindFirstPostoffice");
  // The list front is a different one from the postoffice front, so it needs a call of its own
  // before the switch. The answer is not used, as the real search starts inside the loop.
  lists.call("FindFirstList");
  areas.toTarget(target);
  Agent agent(progId);
  while (found == 1) {
    std::string account = postoffices.textOf("Account");
    agent.message(account);
    setListFilter(lists, account);
    int32_t list = lists.call("FindFirstList");
    while (list == 1) {
      std::string listName = lists.textOf("ListName");
      agent.message(listName);
      // Pins account and list and leaves the other three fields open; called again before each
      // find for the same reason as the other filters.
      auto memberFilter = [&] {
        members.setAll({{"AccountName", text(account)}, {"ListName", text(listName)}, {"Address", anyText()},
                        {"ListMemberType", anyNumber()}, {"Status", anyNumber()}});
      };
      memberFilter();
      int32_t more = members.call("FindFirstListMember");
      while (more == 1) {
        agent.message(members.textOf("AccountName"));
        copyFields(members, agent.bound(), {"AccountName", "ListName", "Address"});
        if (agent.bound().call("AddListMember") != 1) {
          // Names the account and the list but not the address, so several failed members of one
          // list leave identical lines.
          logFailure(progId, members.textOf("AccountName") + "/" + members.textOf("ListName"));
          ++counters.failures;
        }
        memberFilter();
        more = members.call("FindNextListMember");
        ++counters.records;
      }
      // By now the list reader holds the current list's values, so the filter is opened again for
      // the account before the next list is searched.
      setListFilter(lists, account);
      list = lists.call("FindNextList");
    }
    postoffices.setAll(postofficeFilter());
    found = postoffices.call("FindNextPostoffice");
  }
  agent.finish();
  return counters.line(noun);
}

// ---- options --------------------------------------------------------------------

const std::vector<const char*> kPostofficeOptions = {
    "MappedDomainEnabled",  "MappedDomain",          "UPNEnabled",           "WindowsAuthenticationEnabled",
    "WindowsAccountAutoCreation", "WebAdmin-Enabled", "WebAdmin-CanEditMailboxes", "WebAdmin-MaxMailboxes",
    "WebAdmin-DefaultMailboxSize", "WebAdmin-CanEditMailboxSize", "WebAdmin-CanEditLists", "WebAdmin-MaxLists",
    "WebAdmin-MaxListMembers", "WebAdmin-CanEditDomains"};
const std::vector<const char*> kMailboxOptions = {
    "ReplyAddress", "MailBox-DropEventStatus", "SMTP-Inbound-Message-UsageRestrictionEnabled",
    "SMTP-Inbound-Message-UsageRestriction", "TimeZone", "AutoSignitureStatus", "CharSet"};

std::string runOptions(const std::string& target, const std::string& progId, bool restore) {
  // There is no failure count here: an option the target does not accept is simply missing from
  // the number in the report.
  int32_t options = 0;
  // Captures the counter by reference, so the same line serves the early returns with 0 and the
  // final one with the full count.
  auto line = [&options] { return "Successfully migrated " + std::to_string(options) + " options"; };
  const std::string area = areaKey(kSystemArea);
  AreaSwitch areas({area}, restore);
  if (target == areas.saved()) return line();
  // The system options have no database backend: they stay where they are.
  if (backendFor(area, target).empty()) return line();
  const Readers readers;
  Object postoffices = readers.read("ZVAOPO.Postoffice");
  Object mailboxes = readers.read("ZVAOPO.Mailbox");
  Object option = readers.read(progId);
  // Read before the switch, both to bind the option reader to the old provider and because the
  // writing agent does not exist yet. The option object keeps the value until store copies it
  // further down.
  option.setAll({{"Scope", Variant::longValue(0)}, {"Query", text("AUTH")},
                 {"ValueName", text("WindowsAuthenticationEnabled")}});
  bool systemFound = option.call("GetOption") == 1;
  areas.toTarget(target);
  Agent agent(progId);
  // Refers to a member of agent, so it must not be used after finish(), which empties that object.
  const Object& bound = agent.bound();
  // Only what the target stored counts.
  auto store = [&] {
    copyFields(option, bound, {"ValueName", "Value"});
    if (bound.call("SetOption") == 1) ++options;
  };
  copyFields(option, bound, {"Query", "Scope"});
  if (systemFound) store();
  postoffices.setAll(postofficeFilter());
  // Here any non-zero answer starts the loop, while going on to the next postoffice takes a 1; the
  // mailbox walk below follows the same pattern.
  if (postoffices.call("FindFirstPostoffice") != 0) {
    do {
      std::string name = postoffices.textOf("Name");
      // Scope and Query together address an option's owner: 0 with AUTH for the system, 1 with the
      // postoffice's name, 2 with postoffice/mailbox. For postoffice acme and mailbox jo, the last
      // one is acme/jo.
      option.setAll({{"Scope", Variant::longValue(1)}, {"Query", text(name)}});
      copyFields(option, bound, {"Query", "Scope"});
      // There is no search over options: each known name is asked for in turn, and one that is not
      // found is skipped. An option missing from the list is therefore not migrated.
      for (const char* value : kPostofficeOptions) {
        option.set("ValueName", text(value));
        if (option.call("GetOption") != 0) store();
      }
      auto mailboxFilter = [&] {
        mailboxes.setAll({{"Postoffice", text(name)}, {"Mailbox", anyText()}, {"RedirectAddress", anyText()},
                          {"RedirectStatus", anyNumber()}, {"Status", anyNumber()}, {"Limit", anyNumber()},
                          {"Size", anyNumber()}});
      };
      mailboxFilter();
      if (mailboxes.call("FindFirstMailbox") != 0) {
        do {
          std::string mailbox = mailboxes.textOf("Mailbox");
          agent.message(mailbox);
          // Moves reader and target together to the mailbox's scope. The postoffice's options must
          // be done by then, as nothing sets scope 1 again until the next round.
          option.setAll({{"Scope", Variant::longValue(2)}, {"Query", text(name + "/" + mailbox)}});
          copyFields(option, bound, {"Query", "Scope"});
          for (const char* value : kMailboxOptions) {
            option.set("ValueName", text(value));
            if (option.call("GetOption") != 0) store();
          }
          // Only the mailbox reader is opened again; name still holds the postoffice of this
          // round.
          mailboxFilter();
        } while (mailboxes.call("FindNextMailbox") == 1);
      }
      postoffices.setAll(postofficeFilter());
    } while (postoffices.call("FindNextPostoffice") == 1);
  }
  agent.finish();
  return line();
}

}  // namespace

// Returns the line for the report. An automation error is not caught in this function or in the
// routines, so it reaches the caller, with the areas restored on the way if restore is set.
std::string RunCopyingRoutine(MigrationTool& tool, int kind, const std::string& target, bool restore) {
  // at() throws for a kind outside the table; a negative one becomes a very large index and is
  // refused in the same way.
  const MigrationKind& info = kMigrationKindTable.at(static_cast<size_t>(kind));
  const std::string progId = info.progId;
  switch (kind) {
    case 0:
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return runFlat(tool, flatKind(kind), target, progId, restore, info.noun);
    case 1:
    case 3:
      // Groups and mailboxes are kept in the postoffice area, so that is the one switched; the
      // directory below has an area of its own.
      return runPerPostoffice(tool, perPostofficeKind(kind), kPostofficeArea, target, progId, restore, info.noun);
    case 6:
      return runPerPostoffice(tool, perPostofficeKind(kind), kDirectoryArea, target, progId, restore, info.noun);
    case 2:
      return runGroupMembers(target, progId, restore, info.noun);
    case 7:
      return runLists(target, progId, restore, info.noun);
    case 8:
      return runListMembers(target, progId, restore, info.noun);
    case 14:
      // Takes no noun, because runOptions writes its whole report line itself.
      return runOptions(target, progId, restore);
  }
  return {};
}

}  // namespace zv::migration
