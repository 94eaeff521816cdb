// Reading the Bayesian settings and flags of the filter key.
#include "filters/bayes/bayes_settings.h"

#include <cstdlib>

namespace zv::bayes {

std::string ReadFilterString(const zv::settings::Setting& setting) {
  // An absent value and a stored empty text look the same to the caller.
  return zv::settings::rawText(setting).value_or("");
}

CalculationMode CalculationModeOf(uint32_t value) {
  if (value == 0) return CalculationMode::Extremes;
  if (value == 1) return CalculationMode::Frequent;
  return CalculationMode::Weighted;
}

BayesSettings ReadBayesianSettings(uint32_t* reportingMode) {
  BayesSettings settings;
  using zv::settings::readNumber;
  // Only exactly 1 switches a yes/no setting on; 0 and 2 both read as off.
  settings.processHtml = readNumber(filterKey::BayesianProcessHTML) == 1;
  settings.calculationMode = CalculationModeOf(readNumber(filterKey::BayesianCalculationMode));
  // A text that starts with no number reads as 0.
  const std::string significance =
      zv::settings::rawText(filterKey::BayesianPurgeSignificance).value_or(std::string(filterKey::BayesianPurgeSignificance.text));
  // The declared default replaces only an absent value: a stored empty text gives 0. strtod takes
  // the leading number, so "12abc" gives 12.
  settings.purgeSignificance = std::strtod(significance.c_str(), nullptr);
  settings.minimumTokenCount = static_cast<int32_t>(readNumber(filterKey::BayesianMinimumTokenCount));
  settings.trainingMode = readNumber(filterKey::BayesianTrainingMode) == 1;
  // The reporting mode is no part of BayesSettings, so it leaves through the pointer; callers that
  // pass null skip the read.
  if (reportingMode) *reportingMode = readNumber(filterKey::BayesianReportingMode);
  return settings;
}

}  // namespace zv::bayes
