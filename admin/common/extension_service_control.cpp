// The extensions' "Service Control" dialog.
#include "admin/common/extension_service_control.h"

#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/mod_services.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

constexpr int kTickMs = 200;
constexpr int kProgressStep = 2;
constexpr int kProgressLimit = 40;
constexpr int32_t kStopped = 1;
constexpr int32_t kRunning = 4;

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(';', start);
    parts.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

class ServiceRefreshForm : public Form {
 public:
  ServiceRefreshForm(const ModServices& services, const std::string& displayNames, const std::string& shortNames,
                     bool starting, const BoxStyle& style)
      : Form("frmServiceRefresh", "Service Control", kControls),
        services_(services),
        starting_(starting),
        style_(style),
        shortNames_(split(shortNames)),
        names_(split(displayNames)) {
    names_.resize(shortNames_.size());
    last_ = static_cast<int>(shortNames_.size()) - 1;
    lblAttempt.setCaption(std::string("Windows is attempting to ") + (starting_ ? "start" : "stop") +
                          " the following service on Local Computer...");
    lblServiceName.setCaption(names_[0]);
    barProgress.minimum = 0;
    barProgress.maximum = kProgressLimit;
    barProgress.setValue(0);
    tmrTimer.setEnabled(true);
    onClick("cmdClose", [this] { Unload(); });
    onTimer("tmrTimer", [this] { tick(); });
  }

  void Activate() override {
    if (!firstActivation_) return;
    firstActivation_ = false;
    barProgress.setValue(barProgress.value() + kProgressStep);
    sendPending();
  }

 private:
  // The request of the current service, once; the ticks then follow it.
  void sendPending() {
    if (!pending_ || index_ > last_) return;
    pending_ = false;
    tmrTimer.setEnabled(false);
    if (starting_)
      services_.startServiceByName(shortNames_[index_]);
    else
      services_.stopServiceByName(shortNames_[index_]);
    tmrTimer.setEnabled(true);
  }

  void tick() {
    tmrTimer.setEnabled(false);
    uint32_t error = 0;
    const int32_t state = GetServiceState(services_, shortNames_[index_], error);
    if (state == 0) {
      ShowBox(ui(), style_, "Error - " + std::to_string(error) + ": " + GetSystemErrorMessage(static_cast<int32_t>(error)),
              MsgIcon::Error, "Error");
      Unload();
      return;
    }
    if ((starting_ && state == kRunning) || (!starting_ && state == kStopped)) {
      if (++index_ > last_) {
        Unload();
        return;
      }
      pending_ = true;
      barProgress.setValue(0);
      lblServiceName.setCaption(names_[index_]);
    }
    barProgress.setValue(barProgress.value() + kProgressStep);
    if (barProgress.value() < kProgressLimit) {
      tmrTimer.setEnabled(true);
      sendPending();
      return;
    }
    ShowBox(ui(), style_,
            std::string(starting_ ? "Failed to start the service - " : "Failed to stop the service - ") + names_[index_],
            MsgIcon::Warning, "Error");
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblAttempt", .kind = ControlKind::Label, .frame = {12, 12, 330, 16}},
      {.name = "lblServiceName", .kind = ControlKind::Label, .frame = {12, 36, 330, 16}},
      {.name = "barProgress", .kind = ControlKind::Bar, .frame = {12, 60, 330, 14}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {266, 86, 76, 24}, .isDefault = true},
      {.name = "tmrTimer", .kind = ControlKind::Timer, .enabled = false, .interval = kTickMs},
  };
  Control& lblAttempt = control("lblAttempt");
  Control& lblServiceName = control("lblServiceName");
  Control& barProgress = control("barProgress");
  Control& tmrTimer = control("tmrTimer");

  const ModServices& services_;
  bool starting_;
  BoxStyle style_;
  std::vector<std::string> shortNames_;
  std::vector<std::string> names_;
  int index_ = 0;
  int last_ = 0;
  bool pending_ = true;
  bool firstActivation_ = true;
};

}  // namespace

int32_t GetServiceState(const ModServices& services, const std::string& shortName, uint32_t& error) {
  // The manager's own state: a service that may not start is simply stopped here.
  ServiceRegistration registration;
  uint32_t state = 0;
  error = 0;
  if (!services.manager().lookup(shortName, registration, error)) return 0;
  if (!services.manager().state(shortName, state, error)) return 0;
  return static_cast<int32_t>(state);
}

int32_t GetServiceState(const ModServices& services, const std::string& shortName) {
  uint32_t error = 0;
  return GetServiceState(services, shortName, error);
}

int32_t GetRemoteServiceState(const std::string& shortName, const std::string& server) {
  BoundObject control("ZVAOSO.Services", server);
  control.setText("ShortName", shortName);
  control.setText("DisplayName", "");
  control.setNumber("Status", -1);
  if (control.call("GetServiceStatus") <= 0) return 0;
  // The object reports the manager's state, 4 for a running service.
  return control.number("Status") == kRunning ? kRunning : kStopped;
}

int32_t GetServiceStateOnHost(const ModServices& services, const std::string& shortName, const std::string& server) {
  if (IsRemoteHost(server)) return GetRemoteServiceState(shortName, server);
  return GetServiceState(services, shortName);
}

void frmServiceRefresh::MonitorService(Ui& ui, const ModServices& services, const std::string& displayNames,
                                       const std::string& shortNames, bool starting, const BoxStyle& style) {
  if (shortNames.empty()) return;
  ServiceRefreshForm form(services, displayNames, shortNames, starting, style);
  ui.ShowModal(form);
}

}  // namespace zv::console::ext
