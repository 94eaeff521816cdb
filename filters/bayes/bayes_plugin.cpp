// Initialize, Execute and CleanUp of the Bayesian plug-in.
#include "filters/bayes/bayes_plugin.h"

#include "filters/bayes/auto_training.h"
#include "filters/bayes/bayes_settings.h"
#include "services/runtime/statistics.h"
#include "store/api/message_headers.h"

using namespace zv::runtime;

namespace zv::bayes {

// A wait that runs out after kUpdateWaitMs, here 30 seconds, is reported as Failed. The caller
// must then not call Release, since the mutex was not taken.
ScoringGate::Wait BayesPlugin::UpdateGate::Acquire() {
  return mutex_.lock(kUpdateWaitMs) ? Wait::Obtained : Wait::Failed;
}

void BayesPlugin::UpdateGate::Release() { mutex_.unlock(); }

// Read once per object: a change of the markup setting is not seen until a new plug-in object is
// built.
BayesPlugin::BayesPlugin() { markup_ = zv::settings::readNumber(filterKey::BayesianMarkupStatus) == 1; }

void BayesPlugin::writeCounter(const char* name, int32_t value) {
  SetStatisticCounterWhen(reportingMode_ != 0, kFilterCountersKey, name, static_cast<uint32_t>(value));
}

void BayesPlugin::writeTotals() {
  writeCounter(kCurrentSpamCounter, dictionary_.SpamTotal());
  writeCounter(kCurrentHamCounter, dictionary_.HamTotal());
}

void BayesPlugin::unload() {
  if (dictionary_.Loaded()) dictionary_.ReleaseDictionary();
}

int BayesPlugin::Initialize(std::string_view request) {
  // Unloading comes before SetSettings, so the old dictionary is released under the settings it
  // was used with.
  unload();
  std::string name = TextBetween(request, "<FILENAME>", "</FILENAME>");
  if (name.empty()) name = ReadFilterString(filterKey::BayesianFilteringDefaultDictionary);
  uint32_t reporting = 1;
  dictionary_.SetSettings(ReadBayesianSettings(&reporting));
  reportingMode_ = reporting;
  dictionary_.LoadDictionaryNamed(name);
  // Needs reportingMode_ from the lines above; while that is 0 the counters are not reported.
  writeTotals();
  return 1;
}

int BayesPlugin::Execute(std::string_view request, std::string& result) {
  std::string messagePath = TextBetween(request, "<FILENAME>", "</FILENAME>");
  if (zv::settings::readNumber(filterKey::BayesianReload) == 1) {
    if (gate_.Acquire() != ScoringGate::Wait::Obtained) {
      // The caller gets a failure rather than an unwritten result; the flag
      // stays for the next message.
      result = kFailResult;
      return 1;
    }
    // Unload and load stay under one hold of the gate, so no scoring that waits for the gate meets
    // a half-filled dictionary.
    unload();
    dictionary_.LoadDictionaryNamed(dictionary_.Name());
    writeTotals();
    gate_.Release();
    zv::settings::writeNumber(filterKey::BayesianReload, 0);
  }
  // Scoring comes before training, so a message is never scored with its own tokens just learned.
  ScoreMessage(dictionary_, messagePath, result, &gate_);
  if (markup_) {
    std::string score = TextBetween(result, "<SP>", "</SP>");
    store::SetMessageHeader(messagePath.c_str(), kScoreHeader, score.c_str());
  }
  // Only one thread trains at a time. A message that arrives meanwhile is scored but not trained,
  // rather than made to wait. With training mode off the busy flag is not touched.
  if (dictionary_.Settings().trainingMode && !trainingBusy_.exchange(true)) {
    autoTrain(request);
    trainingBusy_ = false;
  }
  return 1;
}

void BayesPlugin::autoTrain(std::string_view request) {
  // The lists are read anew for each message, so an edited list counts without another Initialize.
  AutoTrainLists lists{ReadFilterString(filterKey::GoodMailAddresses), ReadFilterString(filterKey::KnownSpammerAddresses)};
  AutoTrain(dictionary_, request, lists, &gate_,
            [this](const char* name, int32_t value) { writeCounter(name, value); });
  // Reached only in training mode. When the gate is not obtained the flag stays set, and a later
  // message tries the save again.
  if (zv::settings::readNumber(filterKey::BayesianSave) == 1) {
    if (gate_.Acquire() == ScoringGate::Wait::Obtained) {
      dictionary_.SaveDictionary();
      gate_.Release();
      zv::settings::writeNumber(filterKey::BayesianSave, 0);
    }
  }
}

int BayesPlugin::CleanUp() {
  unload();
  return 1;
}

}  // namespace zv::bayes
