// ZVAIAU's extern "C" exports. LoginAdd, LoginEdit and LoginGet run the
// policies on the local path; the other record exports forward unchanged.
#include "common/remote_admin.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/logins/front_settings.h"
#include "providers/interfaces/logins/login_front.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/logins/neighbours.h"
#include "providers/interfaces/remote_call.h"

namespace {

// One call: the local path given, the remote host, or 0 when it cannot be reached.
template <size_t N, typename Local>
int routed(const char* exportName, const std::array<zv::front::RemoteArgument, N>& remoteArguments,
           Local local) noexcept {
  try {
    zv::front::RouteDecision decision(zv::loginfront::LoginFront().description().ownFileName);
    switch (decision.route()) {
      case REMOTE_ADMIN_LOCAL:
        decision.release();
        return local();
      case REMOTE_ADMIN_REMOTE:
        return zv::front::callRemote(exportName, remoteArguments);
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

}  // namespace

__attribute__((constructor)) static void zvLoginFrontAttach() {
  zv::loginfront::LoginFront().load();
  zv::loginfront::LoadFrontSettings();
  zv::loginfront::LoadNeighbours();
}

__attribute__((destructor)) static void zvLoginFrontDetach() {
  zv::loginfront::UnloadNeighbours();
  zv::loginfront::LoginFront().unload();
}

ZV_EXTERN_C int LoginAdd(LoginRecord* record) {
  if (record == nullptr) return 0;
  return routed("LoginAdd", zv::front::recordCallArguments(record),
                [record] { return zv::loginfront::LocalLoginAdd(*record); });
}

ZV_EXTERN_C int LoginEdit(LoginRecord* match, LoginRecord* values) {
  if (match == nullptr || values == nullptr) return 0;
  return routed("LoginEdit", zv::front::editCallArguments(match, values),
                [match, values] { return zv::loginfront::LocalLoginEdit(*match, *values); });
}

ZV_EXTERN_C int LoginGet(LoginRecord* record) {
  if (record == nullptr) return 0;
  return routed("LoginGet", zv::front::recordCallArguments(record),
                [record] { return zv::loginfront::LocalLoginGet(*record); });
}

ZV_EXTERN_C int LoginFailed(LoginRecord* record) {
  if (record == nullptr) return 0;
  return routed("LoginFailed", zv::front::recordCallArguments(record),
                [record] { return zv::loginfront::LocalLoginFailed(*record); });
}

ZV_FRONT_RECORD_EXPORT(zv::loginfront::LoginFront(), LoginRemove, LoginRecord)
ZV_FRONT_RECORD_EXPORT(zv::loginfront::LoginFront(), LoginFindFirst, LoginRecord)
ZV_FRONT_RECORD_EXPORT(zv::loginfront::LoginFront(), LoginFindNext, LoginRecord)
ZV_FRONT_GET_LAST_ERROR_EXPORT(LoginGetLastError)
ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(zv::loginfront::LoginFront())
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
ZV_FRONT_PROVIDER_FAILURES_EXPORT(zv::loginfront::LoginFront())
