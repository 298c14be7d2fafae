// The in-place form of a text function, and the public (copying) function
// made from it.
//
// An in-place form works on a text that the caller has already found to be
// valid UTF-8 (the rename simulation checks each name once), without copying
// a text that it leaves alone. It returns false when the text stays as it is,
// and then does not touch `out`; otherwise it returns true with the result in
// `out`. That result may still equal the text, so whoever counts changes
// compares the two. `out` must not share storage with the text; its capacity
// is reused.
//
// A pre-check is a byte-level test that is safe on any bytes and false only
// when the function cannot change a valid text. It runs before the validity
// check, so that most texts are copied without being validated.
#pragma once

#include <string>
#include <string_view>

#include "engine/Utf8.h"

namespace InPlaceForm {

using Function = bool (*)(std::string_view text, std::string& out);
using PreCheck = bool (*)(std::string_view text);
// The public function: any bytes in, never throws, "" for "", and a text that
// is not valid UTF-8 comes back unchanged.
using PublicFunction = std::string(std::string_view text);

// The public form of `inPlace` with the pre-check `mayChange`: a text that
// is empty, that cannot change or that is not valid UTF-8 comes back as it
// is; any other gets the in-place form's result.
template <typename MayChange, typename InPlace>
std::string Copy(std::string_view text, MayChange mayChange, InPlace inPlace) {
  std::string out;
  if (!text.empty() && mayChange(text) && Utf8::IsValid(text) && inPlace(text, out)) return out;
  return std::string(text);
}

// The same as a function of its own, for a fixed in-place form and pre-check.
template <Function inPlace, PreCheck mayChange>
std::string Public(std::string_view text) {
  return Copy(text, mayChange, inPlace);
}

}  // namespace InPlaceForm
