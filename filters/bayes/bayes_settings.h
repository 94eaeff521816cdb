// The Bayesian settings of the transfer agent's filter key, shared by the
// plug-in and the training tool, and the two flags through which the tool
// asks a running plug-in to reload or save its dictionary.
#pragma once

#include <cstdint>
#include <string>

#include "common/registry_access.h"
#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

inline constexpr const char* kFilterSettingsKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER";
inline constexpr const char* kFilterCountersKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER\\Counters";
inline constexpr const char* kReloadFlag = "Bayesian-Reload";
inline constexpr const char* kSaveFlag = "Bayesian-Save";
inline constexpr const char* kCurrentSpamCounter = "Bayesian Dictionary Current Spam";
inline constexpr const char* kCurrentHamCounter = "Bayesian Dictionary Current Ham";

// A DWORD of the filter key, fallback when absent.
uint32_t ReadFilterDword(const char* name, uint32_t fallback);
// A string of the filter key, whole (no length cut); empty when absent.
std::string ReadFilterString(const char* name);
void WriteFilterDword(const char* name, uint32_t value);

// Calculation mode, HTML rule, purge thresholds and training mode with their
// defaults; reportingMode receives "Bayesian Reporting Mode" (default 1).
BayesSettings ReadBayesianSettings(uint32_t* reportingMode = nullptr);
// 0 is mode R, 1 mode F, anything else mode W.
CalculationMode CalculationModeOf(uint32_t value);

}  // namespace zv::bayes
