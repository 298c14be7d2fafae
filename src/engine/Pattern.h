// A compiled PCRE2 pattern in the program's dialect: UTF-8, matching by code
// point, `\w`/`\s`/`\d` with their ASCII meaning (no UCP), greedy, and by
// default multi-line with every Unicode line break ending a line.
//
// A Pattern is immutable after construction and may be shared between
// threads; match data is kept per thread. Compile constant patterns once
// (a function-local static) and reuse them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Pattern {

struct Options {
  bool caseLess = false;
  bool multiLine = true;  // false: ^ and $ only at the ends of the whole text
};

class Compiled {
 public:
  explicit Compiled(std::string_view pattern, Options options = {});
  ~Compiled();
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  bool ok() const { return code_ != nullptr; }
  // The engine's message when the pattern did not compile.
  const std::string& error() const { return error_; }

  // Replaces every non-overlapping match, scanning the subject once from left
  // to right, by `replacement` (literal). Returns false and leaves `out`
  // untouched when nothing matched (or the subject is not valid UTF-8, or the
  // pattern did not compile); true with the result in `out` otherwise. `out`
  // must not share storage with `subject`.
  bool ReplaceAll(std::string_view subject, std::string_view replacement, std::string& out) const;

  // Same, returning the subject unchanged when nothing matched.
  std::string ReplaceAll(std::string_view subject, std::string_view replacement) const;

  // First match at or after byte offset `start`. Returns false when none.
  // `groups` receives up to `maxGroups` (start, end) byte pairs, group 0 first;
  // an unset group is (npos, npos).
  bool Search(std::string_view subject, std::size_t start, std::size_t* groups = nullptr,
              int maxGroups = 1) const;

  // Whether the pattern matches anywhere in the subject.
  bool Matches(std::string_view subject) const { return Search(subject, 0); }

  // ReplaceAll and Search for a subject that the caller has already found to
  // be valid UTF-8: they skip checking it again. Passing anything else is a
  // fault of the caller (the engine does not check either).
  bool ReplaceAllValid(std::string_view subject, std::string_view replacement,
                       std::string& out) const;
  bool SearchValid(std::string_view subject, std::size_t start, std::size_t* groups = nullptr,
                   int maxGroups = 1) const;

 private:
  void* code_ = nullptr;  // pcre2_code_8*
  std::string error_;
};

}  // namespace Pattern
