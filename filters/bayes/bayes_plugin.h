// The Bayesian plug-in of the transfer agent's filter: one dictionary for the
// whole process, scored per message under the named mutex "ZVFLTBFUpdate",
// reloaded or saved when the training tool sets a flag, marked into the
// message as an X-ZV-Bayesian header and, in training mode, trained from
// live mail. The exports of ZVFLTBAYES are thin wrappers over this class.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "filters/bayes/scoring.h"
#include "filters/bayes/token_dictionary.h"
#include "platform/named_mutex.h"

namespace zv::bayes {

inline constexpr const char* kUpdateMutexName = "ZVFLTBFUpdate";
inline constexpr int kUpdateWaitMs = 30000;
inline constexpr const char* kScoreHeader = "X-ZV-Bayesian";

class BayesPlugin {
 public:
  // Reads "Bayesian Markup Status", as the plug-in does when it is loaded.
  BayesPlugin();
  BayesPlugin(const BayesPlugin&) = delete;
  BayesPlugin& operator=(const BayesPlugin&) = delete;

  // Unloads (saving in training mode), reads the settings and loads the
  // dictionary the request names, else the default one. 1.
  int Initialize(std::string_view request);
  // Reloads when asked, scores, marks the message and auto-trains. The
  // result is the text the caller receives. 1.
  int Execute(std::string_view request, std::string& result);
  // Unloads (saving in training mode). 1.
  int CleanUp();

  TokenDictionary& Dictionary() { return dictionary_; }

 private:
  // The named mutex as the scoring engine waits for it.
  class UpdateGate : public ScoringGate {
   public:
    Wait Acquire() override;
    void Release() override;

   private:
    NamedMutex mutex_{kUpdateMutexName};
  };

  void unload();
  void writeTotals();
  void writeCounter(const char* name, int32_t value);
  void autoTrain(std::string_view request);

  TokenDictionary dictionary_;
  UpdateGate gate_;
  std::atomic<bool> markup_{true};
  std::atomic<uint32_t> reportingMode_{0};  // 0 until Initialize reads it
  std::atomic<bool> trainingBusy_{false};
};

}  // namespace zv::bayes
