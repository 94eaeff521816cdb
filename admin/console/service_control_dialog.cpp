// The "Service Control" dialog.
#include "admin/console/service_control_dialog.h"

#include <stdexcept>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/mod_services.h"
#include "platform/console/controls.h"

namespace zv::console {
namespace {

// Runs a list of services through start or stop requests in a modal form. On this machine Activate
// sends the first request; each timer tick then reads the state of the service at index_ and
// waits, moves on with the next request, or ends the form. index_, pending_ and progress_ carry
// the state between ticks, and the timer is switched off at the start of each tick and around each
// request. Another host gets its requests in one loop, without ticks.
constexpr int kTickMs = 200;
constexpr int kProgressStep = 2;
// Activate counts the first 2 before any check and each unsuccessful check counts 2 more, so the
// 19th check reaches 2 + 19 * 2 = 40.
constexpr int kProgressLimit = 40;
constexpr int32_t kStopped = 1;
constexpr int32_t kRunning = 4;

// Empty parts are kept so that positions in the two lists stay paired: "a;;b" gives "a", "" and
// "b". An empty list gives one empty part.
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
  ServiceRefreshForm(const ModServices& services, const std::string& currentHost, const std::string& displayNames,
                     const std::string& shortNames, bool starting, const ServiceRefreshStyle& style)
      : Form("frmServiceRefresh", "Service Control", controlsOf(style)),
        services_(services),
        style_(style),
        host_(currentHost),
        local_(currentHost.empty()),
        starting_(starting),
        shortNames_(split(shortNames)),
        names_(split(displayNames)) {
    // Both vectors are read with the same index. A shorter name list is filled up with empty
    // captions and a longer one is cut, so an index up to last_ is valid in both.
    names_.resize(shortNames_.size());
    last_ = static_cast<int>(shortNames_.size()) - 1;
    const char* verb = starting_ ? "start" : "stop";
    lblAttempt.setCaption(local_ ? std::string("Windows is attempting to ") + verb +
                                       " the following service on Local Computer..."
                                 : std::string("Windows is attempting to ") + verb + " the following service on " +
                                       host_ + "...");
    lblServiceName.setCaption(names_[0]);
    barProgress.minimum = 0;
    barProgress.maximum = kProgressLimit;
    barProgress.setValue(0);
    if (local_) tmrRefresh.setEnabled(true);
    onClick("cmdClose", [this] { Unload(); });
    onTimer(style_.timer, [this] { tick(); });
  }

  void Activate() override {
    // A later activation must not send the requests again.
    if (!firstActivation_) return;
    firstActivation_ = false;
    if (!local_) {
      // The host this process has selected carries them out; nothing is watched.
      BoundObject control("ZVAOSO.Services", host_, false);
      // index_ is still 0 here, so the whole list is sent, with no state read between two
      // services.
      for (int i = index_; i <= last_; ++i) {
        lblServiceName.setCaption(names_[i]);
        control.setText("ShortName", shortNames_[i]);
        control.call(starting_ ? "StartService" : "StopService");
      }
      return;
    }
    progress(kProgressStep);
    sendPending();
  }

 private:
  void progress(int step) {
    progress_ = step == 0 ? 0 : progress_ + step;
    barProgress.setValue(progress_);
  }

  // The request of the service at index_, once; the timer then decides.
  void sendPending() {
    // pending_ keeps this to one request a service, although tick calls it after each check that
    // goes on waiting.
    if (!pending_ || index_ > last_) return;
    pending_ = false;
    tmrRefresh.setEnabled(false);
    if (starting_)
      services_.startServiceByName(shortNames_[index_]);
    else
      services_.stopServiceByName(shortNames_[index_]);
    tmrRefresh.setEnabled(true);
  }

  void tick() {
    // Off while the state is read and while a box may be open, so that no second tick starts
    // meanwhile.
    tmrRefresh.setEnabled(false);
    uint32_t error = 0;
    const int32_t state = style_.state ? style_.state(shortNames_[index_], error)
                                       : services_.getServiceState(shortNames_[index_], error);
    if (state == 0) {
      box("Error - " + std::to_string(error) + ": " + GetSystemErrorMessage(static_cast<int32_t>(error)),
          MsgIcon::Error);
      Unload();
      return;
    }
    // With disabledIsDone a disabled service ends the wait for a start as well as for a stop, and
    // the list goes on with the next service.
    const bool done = (starting_ && state == kRunning) || (!starting_ && state == kStopped) ||
                      (style_.disabledIsDone && state == kStateDisabled);
    if (done) {
      if (++index_ > last_) {
        Unload();
        return;
      }
      pending_ = true;
      // The next service gets a full count: 0 here and 2 below, the same value Activate gives the
      // first one.
      progress(0);
      lblServiceName.setCaption(names_[index_]);
    }
    progress(kProgressStep);
    if (progress_ < kProgressLimit) {
      // sendPending returns at once while the same service is awaited, so the timer has to be
      // enabled here as well.
      tmrRefresh.setEnabled(true);
      sendPending();
      return;
    }
    box(std::string(starting_ ? "Failed to start the service - " : "Failed to stop the service - ") + names_[index_],
        style_.failureIcon);
    Unload();
  }

  // The one timer, named as the style says.
  Control& timer() {
    for (Control* control : controls())
      if (control->kind() == ControlKind::Timer) return *control;
    throw std::logic_error("the dialog has no timer");
  }

  void box(const std::string& text, MsgIcon icon) {
    if (style_.box) style_.box(ui(), text, icon);
    else ui().MsgBox(text, MsgButtons::Ok, icon, "Error");
  }

  static std::vector<ControlSpec> controlsOf(const ServiceRefreshStyle& style) {
    return {
        {.name = "lblAttempt", .kind = ControlKind::Label, .frame = {12, 12, 330, 16}},
        {.name = "lblServiceName", .kind = ControlKind::Label, .frame = {12, 36, 330, 16}},
        {.name = "barProgress", .kind = ControlKind::Bar, .frame = {12, 60, 330, 14}},
        {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {266, 86, 76, 24},
         .isDefault = true},
        {.name = style.timer, .kind = ControlKind::Timer, .enabled = false, .interval = kTickMs},
    };
  }
  Control& lblAttempt = control("lblAttempt");
  Control& lblServiceName = control("lblServiceName");
  Control& barProgress = control("barProgress");
  Control& tmrRefresh = timer();

  const ModServices& services_;
  ServiceRefreshStyle style_;
  std::string host_;
  bool local_;
  bool starting_;
  std::vector<std::string> shortNames_;
  std::vector<std::string> names_;
  int index_ = 0;
  int last_ = 0;
  int progress_ = 0;
  bool pending_ = true;
  bool firstActivation_ = true;
};

}  // namespace

void frmServiceRefresh::MonitorService(Ui& ui, const ModServices& services, const std::string& currentHost,
                                       const std::string& displayNames, const std::string& shortNames, bool starting,
                                       const ServiceRefreshStyle& style) {
  // split would turn an empty list into one service with an empty name.
  if (shortNames.empty()) return;
  ServiceRefreshForm form(services, currentHost, displayNames, shortNames, starting, style);
  ui.ShowModal(form);
}

}  // namespace zv::console
