// frmTaskNotifySender: NOTIFY_SENDER: the reason text stored as the
// action's Description (notification_editor.h).
#include "admin/filtering/editors/editor_forms.h"
#include "admin/filtering/editors/notification_editor.h"

namespace zv::filtering::editors {

std::unique_ptr<ActionEditor> NewTaskNotifySender() {
  return std::make_unique<NotificationEditor>(NotificationDesign{
      .name = "frmTaskNotifySender",
      .caption = "Action - Notify Sender",
      .description = "This action sends a notification message to the sender, with the reason "
                     "for the notification being the text below.",
      .taskType = "NOTIFY_SENDER",
      .texts = {"Unable to add action", "Unable to Add Task"},
      .address = false,
      .listLabel = "Label2"});
}

}  // namespace zv::filtering::editors
