// Reading the Bayesian settings and flags of the filter key.
#include "filters/bayes/bayes_settings.h"

#include <cstdlib>

#include "platform/registry.h"

namespace zv::bayes {

uint32_t ReadFilterDword(const char* name, uint32_t fallback) {
  uint32_t value = 0;
  return ReadRegistryDword(kFilterSettingsKey, name, &value) ? value : fallback;
}

std::string ReadFilterString(const char* name) {
  std::optional<std::string> text = reg::getString(reg::Hive::LocalMachine, kFilterSettingsKey, name);
  return text ? *text : std::string();
}

void WriteFilterDword(const char* name, uint32_t value) { WriteRegistryDword(kFilterSettingsKey, name, value); }

CalculationMode CalculationModeOf(uint32_t value) {
  if (value == 0) return CalculationMode::Extremes;
  if (value == 1) return CalculationMode::Frequent;
  return CalculationMode::Weighted;
}

BayesSettings ReadBayesianSettings(uint32_t* reportingMode) {
  BayesSettings settings;
  settings.processHtml = ReadFilterDword("Bayesian Process HTML", 1) == 1;
  settings.calculationMode = CalculationModeOf(ReadFilterDword("Bayesian Calculation Mode", 2));
  std::optional<std::string> significance =
      reg::getString(reg::Hive::LocalMachine, kFilterSettingsKey, "Bayesian Purge Significance");
  // A text that starts with no number reads as 0.
  settings.purgeSignificance = significance ? std::strtod(significance->c_str(), nullptr) : 0.0005;
  settings.minimumTokenCount = static_cast<int32_t>(ReadFilterDword("Bayesian Minimum Token Count", 2));
  settings.trainingMode = ReadFilterDword("Bayesian Training Mode", 0) == 1;
  if (reportingMode) *reportingMode = ReadFilterDword("Bayesian Reporting Mode", 1);
  return settings;
}

}  // namespace zv::bayes
