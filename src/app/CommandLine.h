// What the desktop program answers on its own command line before any window
// (or display) exists: --help and --version, as every Linux program does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CommandLine {

enum class Answer { None, Help, Version };

// Looks at the arguments (without the program name) up to a "--"; the first
// of -h/--help or -V/--version wins.
Answer Informational(const std::vector<std::string>& args);

// The text printed for Answer::Help.
std::string HelpText();

// Prints the answer to standard output and returns the exit status, or
// nothing when the program is to start normally.
std::optional<int> AnswerAndExit(int argc, char** argv);

}  // namespace CommandLine
