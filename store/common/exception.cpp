// Exception text.
#include "store/common/exception.h"

namespace zv::store {

// Keeps the raise's message, source and line, and joins them into one text on request.
Exception::Exception(std::string message, std::string sourceFile, int line)
    : message_(std::move(message)), sourceFile_(std::move(sourceFile)), line_(line) {}

// A message without a source keeps its trailing blank; with neither, the text is empty.
std::string Exception::Text() const {
  std::string text;
  if (!message_.empty()) text = message_ + " ";
  if (!sourceFile_.empty()) {
    text += "(" + sourceFile_;
    if (line_ > 0) text += ":" + std::to_string(line_);
    text += ")";
  }
  return text;
}

}  // namespace zv::store
