// --undo and --history: taking back runs of --apply from their journals.
#pragma once

#include "cli/Options.h"

namespace CliUndo {

// Exit status 0 when everything was taken back (or nothing was left to take
// back of the given RUN), 1 when an item was skipped or no run is left, 2
// for an unknown RUN.
int Undo(const CliOptions::Options& o);

int History(const CliOptions::Options& o);

}  // namespace CliUndo
