// The store's one exception: a message with the source file and line that
// raised it. Raised inside the library only; the exports catch it and
// return 0, so it never crosses a library boundary.
#pragma once

#include <string>

namespace zv::store {

class Exception {
 public:
  Exception(std::string message, std::string sourceFile, int line);
  virtual ~Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  virtual std::string Message() const { return message_; }
  virtual std::string SourceFile() const { return sourceFile_; }
  virtual int Line() const { return line_; }
  // "message (file:line)": the message and a blank when there is one, then
  // the file in parentheses when there is one, with ":line" for a line above 0.
  virtual std::string Text() const;

 private:
  std::string message_;
  std::string sourceFile_;
  int line_;
};

}  // namespace zv::store

// Raises an Exception naming the source unit and the line of the raise.
#define ZV_STORE_RAISE(message, sourceFile) throw ::zv::store::Exception((message), (sourceFile), __LINE__)
