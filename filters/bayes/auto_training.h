// Learning from live mail: a message whose command file names an
// authenticated sender on the good-mail list is trained as ham, one with a
// recipient on the known-spammer (honeypot) list as spam. Ham is learned only
// while the spam total is not below the ham total, spam only while the ham
// total is not below the spam total, so the two totals stay close.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "filters/bayes/scoring.h"
#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

// 1 when an entry of an address list matches a command-file value,
// without regard to case. A plain entry must stand as a whole item of the
// value (bounded by its ends or by CR, LF, "," or ";"); "*" stands for any
// run, placed on the first occurrence of each piece; an entry holding "**"
// matches wherever it stands in the value.
int MatchAddressPattern(std::string_view value, std::string_view entry);

// The entries of a "," separated list.
bool MatchesAnyEntry(std::string_view value, std::string_view list);

// 1 when a Sender line matches an entry of goodList and the last
// AuthenticationStatus read is 1; 0 also when the file cannot be opened.
int IsGoodSender(const std::string& commandFile, std::string_view goodList);
// 1 when a Recipients line matches an entry of spammerList.
int IsHoneypotRecipient(const std::string& commandFile, std::string_view spammerList);

enum class TrainedAs { Nothing, Ham, Spam };

struct AutoTrainLists {
  std::string goodMail;
  std::string knownSpammers;
};

// Trains the message of an Execute request. The dictionary is changed only
// while the gate is obtained; counter receives the class's total after a
// training attempt (also when the message could not be read).
TrainedAs AutoTrain(TokenDictionary& dictionary, std::string_view request, const AutoTrainLists& lists,
                    ScoringGate* gate, const std::function<void(const char*, int32_t)>& counter);

// The text between the first start marker and the end marker after it;
// empty when either is missing or the text is longer than 1,023 characters.
std::string TextBetween(std::string_view text, std::string_view start, std::string_view end);

}  // namespace zv::bayes
