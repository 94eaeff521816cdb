// frmTaskNotifyRecipients: NOTIFY_RECIPIENTS: the reason text stored as the
// action's Description (notification_editor.h).
#include "admin/filtering/editors/editor_forms.h"
#include "admin/filtering/editors/notification_editor.h"

namespace zv::filtering::editors {

std::unique_ptr<ActionEditor> NewTaskNotifyRecipients() {
  return std::make_unique<NotificationEditor>(NotificationDesign{
      .name = "frmTaskNotifyRecipients",
      .caption = "Action - Notify Recipient",
      .description = "This action sends a notification message to the recipient, with the "
                     "reason for the notification being the text below.",
      .taskType = "NOTIFY_RECIPIENTS",
      .texts = {"Unable to Add Task", "Unable to Add Task"},
      .address = false,
      .listLabel = "Label1"});
}

}  // namespace zv::filtering::editors
