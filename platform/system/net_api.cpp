// The network management calls.
#include "platform/system/net_api.h"

#include "platform/system/accounts.h"

namespace zv::system {

uint32_t NetUserAdd(std::string_view server, const UserInfo1& user) {
  if (!isThisMachine(server)) return ERROR_BAD_NETPATH;
  return addUser(user.name, user.password, user.comment, user.flags);
}

uint32_t NetUserSetInfo1003(std::string_view server, std::string_view user, std::string_view password) {
  if (!isThisMachine(server)) return ERROR_BAD_NETPATH;
  return setPassword(user, password);
}

uint32_t NetUserChangePassword(std::string_view server, std::string_view user, std::string_view oldPassword,
                               std::string_view newPassword) {
  if (!isThisMachine(server)) return ERROR_BAD_NETPATH;
  return changePassword(user, oldPassword, newPassword);
}

uint32_t NetGetDCName(std::string_view server, std::string_view, std::string& controller) {
  controller.clear();
  if (!isThisMachine(server)) return ERROR_BAD_NETPATH;
  return NERR_DCNotFound;
}

uint32_t NetLocalGroupAddMember(std::string_view server, std::string_view group, std::string_view member) {
  if (!isThisMachine(server)) return ERROR_BAD_NETPATH;
  return addGroupMember(group, member);
}

}  // namespace zv::system
