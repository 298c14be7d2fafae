// Wraps PCRE2 so that patterns are compiled once and matched as UTF-8. The constructor always sets
// PCRE2_UTF and NEWLINE_ANY, adds the multi-line and caseless flags from Options, and on failure
// keeps the engine's message and leaves code_ null. Each matching call borrows this thread's match
// data. The checked entry points validate UTF-8 and then hand over to the Valid variants, which
// pass PCRE2_NO_UTF_CHECK. ReplaceAllValid walks the subject once and handles empty matches by an
// anchored non-empty retry followed by a one-character step.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "engine/Pattern.h"

#include <pcre2.h>

#include <memory>

#include "engine/Utf8.h"

namespace Pattern {
namespace {

// Room for 16 ovector pairs; SearchValid copies no more groups than pcre2_get_ovector_count
// reports.
constexpr int kMaxGroups = 16;

// Match data is not shareable, so each thread keeps its own.
pcre2_match_data* ThreadMatchData() {
  struct Holder {
    pcre2_match_data* md = pcre2_match_data_create(kMaxGroups, nullptr);
    ~Holder() { pcre2_match_data_free(md); }
  };
  // Created on the first match in each thread and freed when that thread ends.
  thread_local Holder holder;
  return holder.md;
}

// code_ is held as void*; this restores its PCRE2 type for each call.
pcre2_code* Code(void* p) {
  return static_cast<pcre2_code*>(p);
}

// Length of the code point (or CR LF pair, a single line break under
// NEWLINE_ANY) starting at `pos`, used to step past an empty match.
std::size_t StepLength(std::string_view s, std::size_t pos) {
  // For "\r\n" at pos this gives 2, so the next try never starts between CR and LF.
  if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') return 2;
  std::size_t next = pos;
  Utf8::Next(s, next);
  return next - pos;
}

}  // namespace

Compiled::Compiled(std::string_view pattern, Options options) {
  // No PCRE2_UCP, so \w, \s and \d keep their ASCII meaning.
  uint32_t flags = PCRE2_UTF;
  if (options.multiLine) flags |= PCRE2_MULTILINE;
  if (options.caseLess) flags |= PCRE2_CASELESS;
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANY);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   flags, &errorCode, &errorOffset, ctx);
  // The context only feeds pcre2_compile and can go as soon as the code exists.
  pcre2_compile_context_free(ctx);
  if (code == nullptr) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    error_ = n > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n))
                   : std::string("unknown error");
    // For example "missing closing parenthesis at offset 3", the offset being in bytes of the
    // pattern.
    error_ += " at offset " + std::to_string(errorOffset);
    return;
  }
  // JIT is an optimisation only; the interpreter gives the same results.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  // Set only on success, so a failed pattern makes ok() false and every match method return false.
  code_ = code;
}

Compiled::~Compiled() {
  pcre2_code_free(Code(code_));
}

bool Compiled::ReplaceAll(std::string_view subject, std::string_view replacement,
                          std::string& out) const {
  if (!Utf8::IsValid(subject)) return false;
  return ReplaceAllValid(subject, replacement, out);
}

bool Compiled::ReplaceAllValid(std::string_view subject, std::string_view replacement,
                               std::string& out) const {
  // An empty subject returns false even for a pattern that matches empty text, so the string
  // overload gives back "".
  if (code_ == nullptr || subject.empty()) return false;
  pcre2_match_data* md = ThreadMatchData();
  const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::size_t len = subject.size();
  std::size_t offset = 0;
  std::size_t copied = 0;
  uint32_t retryOptions = 0;
  bool any = false;
  // Uses <= so that an empty match at the very end of the subject can still be found.
  while (offset <= len) {
    int rc =
        pcre2_match(Code(code_), s, len, offset, retryOptions | PCRE2_NO_UTF_CHECK, md, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
      // With no pending retry, a miss means nothing is left to match.
      if (retryOptions == 0) break;
      // The empty match could not be extended here: step one character on.
      if (offset >= len) break;
      offset += StepLength(subject, offset);
      retryOptions = 0;
      continue;
    }
    // Also reached before any match, in which case `any` is false and `out` stays untouched.
    if (rc < 0) break;  // a matching limit; keep what was found so far
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    std::size_t ms = ov[0];
    std::size_t me = ov[1];
    if (me < ms) me = ms;  // \K tricks; no pattern of ours uses them
    if (!any) {
      // `out` keeps its capacity, so a reused buffer needs no allocation.
      out.clear();
      out.reserve(len);
      any = true;
    }
    // The text between the end of the previous match and the start of this one.
    out.append(subject.substr(copied, ms - copied));
    out.append(replacement);
    copied = me;
    offset = me;
    // For "x*" on "ab" with replacement R: an empty match at 0, a failed anchored retry, a step to
    // 1, and so on, giving "RaRbR".
    retryOptions = (ms == me) ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
  }
  if (!any) return false;
  // The tail after the last match.
  out.append(subject.substr(copied));
  return true;
}

std::string Compiled::ReplaceAll(std::string_view subject, std::string_view replacement) const {
  std::string out;
  if (ReplaceAll(subject, replacement, out)) return out;
  return std::string(subject);
}

bool Compiled::Search(std::string_view subject, std::size_t start, std::size_t* groups,
                      int maxGroups) const {
  if (!Utf8::IsValid(subject)) return false;
  return SearchValid(subject, start, groups, maxGroups);
}

bool Compiled::SearchValid(std::string_view subject, std::size_t start, std::size_t* groups,
                           int maxGroups) const {
  // start == size is allowed, so an empty match at the end can be found.
  if (code_ == nullptr || start > subject.size()) return false;
  pcre2_match_data* md = ThreadMatchData();
  int rc = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       start, PCRE2_NO_UTF_CHECK, md, nullptr);
  if (rc < 0) return false;
  if (groups != nullptr) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    const int available = static_cast<int>(pcre2_get_ovector_count(md));
    for (int g = 0; g < maxGroups; ++g) {
      // rc is one more than the highest group that was set; groups at or above rc, past the
      // ovector or PCRE2_UNSET become npos. `groups` must have room for 2 * maxGroups values.
      if (g < available && g < rc && ov[2 * g] != PCRE2_UNSET) {
        groups[2 * g] = ov[2 * g];
        groups[2 * g + 1] = ov[2 * g + 1];
      } else {
        groups[2 * g] = groups[2 * g + 1] = std::string_view::npos;
      }
    }
  }
  return true;
}

}  // namespace Pattern
