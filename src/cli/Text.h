// Escaping for the two output formats, and a large output buffer so that
// 100,000 lines cost a handful of write calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace CliText {

// A name as one printable line: bytes that are not UTF-8 become \xHH, control
// characters \t \n \r or \xHH, C1 controls, the two Unicode line breaks,
// the bidirectional controls (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) and the invisible format characters (U+00AD, U+180E,
// U+200B..U+200D, U+2060..U+2064, U+206A..U+206F, U+FEFF, U+FFF9..U+FFFB and
// a few outside the first plane) \u{XXXX}, and the backslash itself "\\", so
// that the result is unambiguous, displays in logical order and shows every
// character that a rename removes.
// `valid`: the caller knows the text is UTF-8 (faster; wrong output otherwise).
void AppendDisplay(std::string& out, std::string_view name, bool valid = false);
std::string Display(std::string_view name);

// A JSON string literal (with its quotes) of valid UTF-8 text. U+2028 and
// U+2029 are escaped as well, so that a line is also valid JavaScript.
// Written by hand: a JSON library costs a third more time on large dry runs.
void AppendJson(std::string& out, std::string_view text);

// Output to a file descriptor through a buffer of `capacity` bytes.
class Writer {
 public:
  explicit Writer(int fd, std::size_t capacity = 1 << 20);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The buffer to append to; call MaybeFlush() after each record.
  std::string& buffer() { return buffer_; }
  void MaybeFlush() {
    if (buffer_.size() >= capacity_) Flush();
  }
  void Flush();
  // False once a write failed (other than a broken pipe, which ends the process).
  bool ok() const { return ok_; }

 private:
  int fd_;
  std::size_t capacity_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace CliText
