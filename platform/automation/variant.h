// The object layer's Variant: the values that cross a member call. Texts are
// UTF-8. The conversions follow the script language's own (CLng, CStr,
// CBool): a text that is no number is a type mismatch, a number outside the
// target's range an overflow; both raise AutomationError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zv::automation {

class Dispatch;
using ObjectRef = std::shared_ptr<Dispatch>;

class Variant {
 public:
  // Missing stands for an optional argument the caller left out.
  enum class Type { Empty, Integer, Long, Boolean, String, Date, Object, Missing };

  Variant() = default;
  static Variant integer(int16_t n);
  static Variant longValue(int32_t n);
  static Variant boolean(bool b);
  static Variant text(std::string s);
  // An OLE date: days since 30 December 1899, the time as the fraction.
  static Variant date(double oleDate);
  static Variant object(ObjectRef o);
  static Variant missing();

  Type type() const { return type_; }
  bool isMissing() const { return type_ == Type::Missing; }
  bool isEmpty() const { return type_ == Type::Empty; }

  // Raw access; valid for the matching type only.
  int32_t rawNumber() const { return number_; }
  bool rawBool() const { return number_ != 0; }
  double rawDate() const { return date_; }
  const std::string& rawText() const { return text_; }
  const ObjectRef& rawObject() const { return object_; }

  int32_t toLong() const;    // CLng
  int16_t toInteger() const; // CInt
  bool toBool() const;       // CBool
  std::string toText() const;  // CStr
  // The same conversions into a Variant of that type; Object and Empty keep.
  Variant as(Type type) const;

  // "Empty", "Long", ... as TypeName gives them.
  const char* typeName() const;

 private:
  Type type_ = Type::Empty;
  int32_t number_ = 0;  // Integer, Long, Boolean (-1 / 0)
  double date_ = 0;
  std::string text_;
  ObjectRef object_;
};

bool operator==(const Variant& a, const Variant& b);

}  // namespace zv::automation
