// Requests of the script host protocol.
#include "platform/automation/request_session.h"

#include "platform/automation/object_factory.h"

namespace zv::automation {
namespace {

// Turns one JSON request into a call on an automation object and its outcome into one JSON reply.
// handle parses the text, answer picks the operation by "op", and toVariant and toJson convert
// values on the way in and out. Objects stay in objects_ under ids the caller uses to name them;
// "create" and toJson add entries, and "release" removes them. Helpers report trouble by throwing,
// and handle turns that into an error reply. The map has no lock, so requests must come one after
// another.
[[noreturn]] void badRequest(const std::string& why) {
  throw AutomationError(kInvalidArgument, kLayerSource,
                        std::string(standardDescription(kInvalidArgument)) + ": " + why);
}

// The reference points into request and is valid only as long as that is.
const std::string& textMember(const Json& request, const char* name) {
  const Json* v = request.member(name);
  if (v == nullptr || v->kind != Json::Kind::String) badRequest(std::string("\"") + name + "\" must be a text");
  return v->text;
}

Json errorJson(const ErrorInfo& error) {
  return Json::object({{"error", Json::object({{"number", Json::fromInteger(error.number)},
                                               {"source", Json::fromText(error.source)},
                                               {"description", Json::fromText(error.description)}})}});
}

}  // namespace

std::string errorReply(const ErrorInfo& error) { return writeJson(errorJson(error)); }

// Malformed text, unknown operations and failing members all end as a reply, so a server loop can
// go on with the next request.
std::string RequestSession::handle(std::string_view request) {
  std::string why;
  auto parsed = parseJson(request, &why);
  try {
    if (!parsed) badRequest(why);
    if (parsed->kind != Json::Kind::Object) badRequest("a request is a JSON object");
    return writeJson(answer(*parsed));
  } catch (const AutomationError& e) {
    return errorReply(e.info());
  } catch (const std::exception& e) {
    return errorReply({kInvalidArgument, kLayerSource, e.what()});
  }
}

// The reference points into objects_ and dies when that entry is erased. Code that runs a member
// afterwards has to copy it first.
const ObjectRef& RequestSession::objectOf(const Json& request) {
  const Json* id = request.member("object");
  if (id == nullptr || id->kind != Json::Kind::Number || !id->isInteger) raise(kObjectRequired);
  auto found = objects_.find(id->integer);
  if (found == objects_.end()) raise(kObjectRequired);
  return found->second;
}

Json RequestSession::answer(const Json& request) {
  const std::string& op = textMember(request, "op");
  if (op == "create") {
    const std::string& progId = textMember(request, "progid");
    ObjectRef object = creator_ ? creator_(progId) : createObject(progId);
    // Ids count up and are not reused, so an id that was released raises kObjectRequired and
    // cannot reach a newer object. A creation that throws uses up no id.
    int64_t id = nextId_++;
    objects_[id] = std::move(object);
    return Json::object({{"object", Json::fromInteger(id)}});
  }
  if (op == "release") {
    const Json* id = request.member("object");
    // Called for its checks alone: it raises when "object" is absent, not a whole number or
    // unknown, which is what makes reading id on the next line possible.
    objectOf(request);
    objects_.erase(id->integer);
    return Json::object();
  }
  if (op == "get") {
    // Copied: the member may release objects of the session.
    ObjectRef object = objectOf(request);
    return Json::object({{"result", toJson(getProperty(object, textMember(request, "name")))}});
  }
  if (op == "put") {
    ObjectRef object = objectOf(request);
    const Json* value = request.member("value");
    if (value == nullptr) badRequest("\"value\" is missing");
    putProperty(object, textMember(request, "name"), toVariant(*value));
    return Json::object();
  }
  if (op == "call") {
    ObjectRef object = objectOf(request);
    const std::string& name = textMember(request, "name");
    std::vector<Variant> args;
    if (const Json* list = request.member("args")) {
      if (list->kind != Json::Kind::Array) badRequest("\"args\" must be a list");
      for (const Json& item : list->items) args.push_back(toVariant(item));
    }
    // callMethod takes args by reference and may change them. The list sent back has an entry for
    // every argument, in the order given, so the caller can match them by position.
    Variant result = callMethod(object, name, args);
    Json byref = Json::array();
    for (const Variant& a : args) byref.items.push_back(toJson(a));
    return Json::object({{"result", toJson(result)}, {"byref", std::move(byref)}});
  }
  badRequest("unknown op \"" + op + "\"");
}

Variant RequestSession::toVariant(const Json& value) {
  switch (value.kind) {
    case Json::Kind::Null: return {};
    case Json::Kind::Boolean: return Variant::boolean(value.boolean);
    case Json::Kind::String: return Variant::text(value.text);
    case Json::Kind::Number:
      if (!value.isInteger) {
        // A number with a fraction or exponent is rounded as CLng does.
        if (!(value.number >= -2147483648.5 && value.number <= 2147483647.5)) raise(kOverflow);
        return Variant::longValue(Variant::text(std::to_string(value.number)).toLong());
      }
      if (value.integer < INT32_MIN || value.integer > INT32_MAX) raise(kOverflow);
      return Variant::longValue(static_cast<int32_t>(value.integer));
    case Json::Kind::Object: {
      const Json* missing = value.member("missing");
      if (missing != nullptr && missing->kind == Json::Kind::Boolean && missing->boolean) return Variant::missing();
      // The value has the same "object" member as a request, so objectOf can look it up directly;
      // an unknown id raises kObjectRequired.
      if (value.member("object") != nullptr) return Variant::object(objectOf(value));
      break;
    }
    case Json::Kind::Array: break;
  }
  raise(kTypeMismatch);
}

Json RequestSession::toJson(const Variant& value) {
  switch (value.type()) {
    case Variant::Type::Empty: return Json::null();
    case Variant::Type::Missing: return Json::object({{"missing", Json::fromBool(true)}});
    case Variant::Type::Integer:
    case Variant::Type::Long: return Json::fromInteger(value.rawNumber());
    case Variant::Type::Boolean: return Json::fromBool(value.rawBool());
    case Variant::Type::String: return Json::fromText(value.rawText());
    case Variant::Type::Date: return Json::fromText(value.toText());
    case Variant::Type::Object: {
      if (!value.rawObject()) return Json::null();
      // An object the session already holds keeps its id, so the caller can tell that two results
      // are the same object and one "release" is enough for it.
      for (const auto& [id, object] : objects_)
        if (object == value.rawObject()) return Json::object({{"object", Json::fromInteger(id)}});
      // A new object is stored before its id goes out. The session then keeps it alive until the
      // caller releases it, even if nothing else refers to it.
      int64_t id = nextId_++;
      objects_[id] = value.rawObject();
      return Json::object({{"object", Json::fromInteger(id)}});
    }
  }
  return Json::null();
}

}  // namespace zv::automation
