// The one result type of mp4/: a value or an Error, and the macros that propagate it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace mp4 {

/// Why an operation failed. A cut-off file (Truncated) and a corrupt one (Invalid) differ so a
/// caller can tell them apart; Io carries the system's code for the failing call.
enum class ErrorKind : uint8_t {
  Invalid,    // malformed data, or an argument that does not fit (unknown track, sample id 0, ...)
  Truncated,  // the data ends before a box, table or sample it announces
  Io,         // a system call failed; Error::systemError holds its code
};

struct Error {
  ErrorKind kind = ErrorKind::Invalid;
  uint32_t systemError = 0;  // for ErrorKind::Io the Windows code (platform/last_error.h), else 0
  std::string what;          // short text for people: what failed and where

  static Error Invalid(std::string what) { return {ErrorKind::Invalid, 0, std::move(what)}; }
  static Error Truncated(std::string what) { return {ErrorKind::Truncated, 0, std::move(what)}; }
  static Error Io(uint32_t code, std::string what) { return {ErrorKind::Io, code, std::move(what)}; }
};

/// A value of type T or an Error. Result<void> is success or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }
  Error&& take_error() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  Error&& take_error() { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace mp4

/// Returns the error of a failed Result<...> expression from the enclosing function.
#define MP4_TRY(expr)                                                                          \
  do {                                                                                         \
    if (auto mp4_try_r_ = (expr); !mp4_try_r_.ok()) return std::move(mp4_try_r_).take_error(); \
  } while (0)

/// `MP4_TRY_ASSIGN(auto x, expr);` binds x to the value of expr, or returns its error.
#define MP4_TRY_ASSIGN(decl, expr) MP4_TRY_ASSIGN_I(decl, expr, MP4_CAT(mp4_try_v_, __LINE__))
#define MP4_TRY_ASSIGN_I(decl, expr, tmp)            \
  auto tmp = (expr);                                 \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  decl = std::move(tmp).value()
#define MP4_CAT(a, b) MP4_CAT_I(a, b)
#define MP4_CAT_I(a, b) a##b
