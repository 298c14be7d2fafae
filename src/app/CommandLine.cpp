/*
 * Answers --help and --version before any window or display exists. Informational picks the answer
 * from the arguments, HelpText holds the usage text, and AnswerAndExit prints the answer and
 * returns exit status 0, or nothing so that start-up goes on.
 */
#include "app/CommandLine.h"

#include <cstdio>

namespace CommandLine {

Answer Informational(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Scanning stops at "--", so later arguments count as file names: {"a.txt", "--", "-h"} gives
    // Answer::None.
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") return Answer::Help;
    if (arg == "-V" || arg == "--version") return Answer::Version;
  }
  return Answer::None;
}

std::string HelpText() {
  return R"(Usage: quillane [OPTION]... [FILE|FOLDER]...
Repairs the names of files and folders in batches: opens the Quillane window
with the given files and folders in its list. When Quillane is already
running, they are handed to its window instead.

  -h, --help      show this help and exit
  -V, --version   show the version and exit

Qt's own options (for example -platform NAME) are accepted as well.
Settings are kept in $XDG_CONFIG_HOME/quillane/quillane.pref
(~/.config/quillane/quillane.pref by default); holding Alt and Ctrl while
the program starts resets them.
For scripts and machines without a display, see quillane-cli --help.
)";
}

std::optional<int> AnswerAndExit(int argc, char** argv) {
  // argv[0] is the program name and is skipped; argv + argc is one past the last argument.
  const std::vector<std::string> args(argv + 1, argv + argc);
  switch (Informational(args)) {
    case Answer::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case Answer::Version:
      std::printf("quillane %s\n", QUILLANE_VERSION);
      return 0;
    case Answer::None:
      break;
  }
  return std::nullopt;
}

}  // namespace CommandLine
