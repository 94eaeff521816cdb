// The Bayesian settings of the transfer agent's filter key, shared by the
// plug-in and the training tool, and the two flags through which the tool
// asks a running plug-in to reload or save its dictionary.
#pragma once

#include <cstdint>
#include <string>

#include "common/registry_access.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/mtafilter_counters.h"
#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

namespace filterKey = zv::settings::mtafilter;

// The keys and the names of the flags and counters, as their tables declare
// them (the literals end in a terminator).
inline constexpr const char* kFilterSettingsKey = filterKey::kKey.data();
inline constexpr const char* kFilterCountersKey = zv::settings::mtafilter_counters::kKey.data();
inline constexpr const char* kReloadFlag = filterKey::BayesianReload.name.data();
inline constexpr const char* kSaveFlag = filterKey::BayesianSave.name.data();
inline constexpr const char* kCurrentSpamCounter = zv::settings::mtafilter_counters::BayesianDictionaryCurrentSpam.name.data();
inline constexpr const char* kCurrentHamCounter = zv::settings::mtafilter_counters::BayesianDictionaryCurrentHam.name.data();

// A text of the filter key, whole (no length cut, of any type); empty when
// absent.
std::string ReadFilterString(const zv::settings::Setting& setting);

// Calculation mode, HTML rule, purge thresholds and training mode with their
// defaults; reportingMode receives "Bayesian Reporting Mode" (default 1).
BayesSettings ReadBayesianSettings(uint32_t* reportingMode = nullptr);
// 0 is mode R, 1 mode F, anything else mode W.
CalculationMode CalculationModeOf(uint32_t value);

}  // namespace zv::bayes
