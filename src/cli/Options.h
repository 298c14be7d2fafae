// The command line of quillane-cli.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/LegacyEncoding.h"
#include "engine/RuleCatalogue.h"

namespace CliOptions {

struct Options {
  bool recursive = false;
  bool apply = false;
  bool noUndo = false;  // --apply without a journal where none can be written
  bool dryRun = false;  // -n: the default, said explicitly
  bool names = false;   // read names from standard input
  bool nul = false;     // with names: NUL-separated
  bool json = false;
  bool listRules = false;
  bool longList = false;  // --long: --list-rules with each rule's description
  bool help = false;
  bool version = false;
  bool undo = false;     // undo a run (undoRun, or the latest not yet undone)
  bool history = false;  // list the runs that can be taken back
  std::string undoRun;
  unsigned jobs = 0;               // simulation threads; 0 = one per processor (at most 8)
  bool ignoreComposition = false;  // composing a decomposed name alone is no change
  LegacyEncoding::Choice fromEncoding = LegacyEncoding::Choice::Auto;
  bool repair = true;  // mojibake repair (off also with --from-encoding none)
  RuleCatalogue::Checks checks = RuleCatalogue::DefaultChecks();
  std::vector<std::string> paths;
};

struct Parsed {
  Options options;
  std::string error;  // one line; non-empty means a usage error
};

// argv without the program name.
Parsed Parse(const std::vector<std::string>& args);

// The text of --help.
const char* HelpText();

}  // namespace CliOptions
