// Failed-login counters, lock-out and the last login time.
#include "providers/interfaces/logins/login_counters.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/option_provider.h"
#include "platform/names.h"
#include "providers/interfaces/logins/front_settings.h"
#include "providers/interfaces/logins/neighbours.h"
#include "providers/interfaces/logins/record_fields.h"

namespace zv::loginfront {

namespace {

// Keeps failure counts and last login times as mailbox options, with no copy in memory, so each
// check reads the stored text again. counterQuery settles the account and builds the mailbox
// query, failureLimit gives the limit and readFailures parses the stored pair. counterQuery has to
// run before failureLimit, because it may change the Account that the limit is looked up by.
constexpr char kFailureCount[] = "Auth-Failure-Count";
constexpr char kFailureCountEnabled[] = "Auth-Failure-CountEnabled";
constexpr char kLastLogin[] = "Last-Login-System";

struct FailureCount {
  int64_t since = 0;
  int64_t count = 0;
};

// A whole decimal number, or nothing.
std::optional<int64_t> number(std::string_view text) {
  // strtoll needs a terminated string, and a view cut at the colon does not end there.
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(copy.c_str(), &end, 10);
  // Empty text, trailing characters as in "12x" and values out of range all give nothing; a sign
  // is accepted.
  if (copy.empty() || end == copy.c_str() || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

// "<postoffice>/<user>", or nothing when either would not be one path component.
std::optional<std::string> mailboxQuery(std::string_view postoffice, std::string_view user) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(user)) return std::nullopt;
  return std::string(postoffice) + "/" + std::string(user);
}

std::optional<std::string> counterQuery(LoginRecord& record) {
  std::string_view userName = FieldText(record.UserName);
  // With the name "ann@sales", Account becomes "sales" and the query "sales/ann", whatever Account
  // held before.
  if (userName.find('@') != std::string_view::npos) SetField(record.Account, DomainPart(userName));
  return mailboxQuery(FieldText(record.Account), UserPart(userName));
}

// The failures allowed within the hour; 0 or less: no limit.
int64_t failureLimit(std::string_view postoffice) {
  switch (Settings().lockoutMode) {
    case 1:
      return Settings().lockoutValue;
    case 2: {
      if (!zv::names::isValidComponent(postoffice)) return 0;
      auto enabled = zv::options::GetOption(zv::options::Scope::Postoffice, postoffice, kFailureCountEnabled);
      if (!enabled) return 0;
      // Callers treat -1 and 0 alike, as no limit.
      if (*enabled != "1") return -1;
      // A postoffice that switches its limit on without setting it has none.
      auto limit = zv::options::GetOption(zv::options::Scope::Postoffice, postoffice, kFailureCount);
      return limit ? number(*limit).value_or(0) : 0;
    }
    default:
      return 0;
  }
}

std::optional<FailureCount> readFailures(const std::string& query) {
  auto text = zv::options::GetOption(zv::options::Scope::Mailbox, query, kFailureCount);
  if (!text) return std::nullopt;
  size_t colon = text->find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto since = number(std::string_view(*text).substr(0, colon));
  auto count = number(std::string_view(*text).substr(colon + 1));
  // A damaged value counts as no failures, so the next failure starts again at 1.
  if (!since || !count) return std::nullopt;
  return FailureCount{*since, *count};
}

bool withinWindow(const FailureCount& failures, int64_t now) {
  // With since 1000, the time 4599 is still inside and 4600 is outside.
  return now - failures.since < kLockoutWindowSeconds;
}

}  // namespace

bool IsLockedOut(LoginRecord& record) {
  auto query = counterQuery(record);
  if (!query) return false;
  int64_t limit = failureLimit(FieldText(record.Account));
  if (limit <= 0) return false;
  auto failures = readFailures(*query);
  // With a limit of 3, a count of 2 still passes and 3 locks.
  return failures && withinWindow(*failures, GetUnixTime()) && failures->count >= limit;
}

void CountFailedLogin(LoginRecord& record) {
  auto query = counterQuery(record);
  if (!query || failureLimit(FieldText(record.Account)) <= 0) return;
  int64_t now = GetUnixTime();
  FailureCount failures{now, 1};
  // Keeps the first failure's time, so later ones do not extend the hour: "1000:2" becomes
  // "1000:3" at 1500, but "4600:1" at 4600.
  if (auto counted = readFailures(*query); counted && withinWindow(*counted, now))
    failures = {counted->since, counted->count + 1};
  zv::options::SetOption(zv::options::Scope::Mailbox, *query, kFailureCount,
                         std::to_string(failures.since) + ":" + std::to_string(failures.count));
}

// Uses Account as it stands, without taking it from the name as counterQuery does.
void RecordLastLogin(const LoginRecord& record) {
  auto query = mailboxQuery(FieldText(record.Account), UserPart(FieldText(record.UserName)));
  if (query) zv::options::SetOption(zv::options::Scope::Mailbox, *query, kLastLogin, std::to_string(GetUnixTime()));
}

}  // namespace zv::loginfront
