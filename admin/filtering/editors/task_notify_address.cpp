// frmTaskNotifyAddress: NOTIFY_ADDRESS: the reason text stored as the
// action's Description (notification_editor.h).
#include "admin/filtering/editors/editor_forms.h"
#include "admin/filtering/editors/notification_editor.h"

namespace zv::filtering::editors {

std::unique_ptr<ActionEditor> NewTaskNotifyAddress() {
  return std::make_unique<NotificationEditor>(NotificationDesign{
      .name = "frmTaskNotifyAddress",
      .caption = "Action - Notify Address",
      .description = "This action sends a notification message to the specified address, with "
                     "the reason for the notification being the text below.",
      .taskType = "NOTIFY_ADDRESS",
      .texts = {"Unable to Add Task", "Unable to Add Task"},
      .address = true,
      .listLabel = "Label1"});
}

}  // namespace zv::filtering::editors
