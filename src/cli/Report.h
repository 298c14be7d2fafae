// What quillane-cli writes: the line of each name or entry, as text or as
// JSON, and what it counts on the way for the summary and the exit status.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "cli/Options.h"
#include "cli/Simulate.h"
#include "cli/Text.h"
#include "cli/Walk.h"
#include "engine/RenameExecution.h"
#include "engine/TargetEntry.h"

namespace CliReport {

inline constexpr const char* kProgram = "quillane-cli";

struct Counts {
  std::size_t names = 0, proposals = 0, invalid = 0, errors = 0, renamed = 0, skipped = 0;
  std::size_t conflicts = 0;
  // Proposals without a conflict mark: what --apply would rename.
  std::size_t renamable = 0;
};

// The closing JSON record; `paths` adds the conflict count.
void AppendSummary(std::string& out, const Counts& c, bool apply, bool paths = false,
                   bool interrupted = false);

// After a dry run that would change something, how to make it happen;
// `renamable` counts only the entries that --apply would rename.
void ApplyHint(std::size_t renamable);

// One --names record: its JSON line, or its line of text, or the note on
// standard error.
void AppendName(CliText::Writer& out, CliText::Writer& err, const CliOptions::Options& o,
                std::string_view name, const CliSimulate::Simulated& r);

// The lines of the entries of PATH arguments, as text or as JSON.
class PathWriter {
 public:
  PathWriter(const CliOptions::Options& o, CliText::Writer& out, CliText::Writer& err)
      : o_(o), out_(out), err_(err) {}
  virtual ~PathWriter() = default;

  // Counts the entry and writes its line: to standard output, or to standard
  // error for an entry that is not renamed.
  void Entry(const CliWalk::Entry& e, const RenameExecution::EntryOutcome& outcome,
             Conflict conflict);
  // A folder that could not be read, a link not followed, ...
  void Problem(const CliWalk::Problem& p);
  const Counts& counts() const { return counts_; }

 protected:
  struct Line {
    const CliWalk::Entry& e;
    const RenameExecution::EntryOutcome& outcome;
    Conflict conflict;
    bool skipped;      // --apply and a proposal, but not renamed
    bool undecodable;  // not UTF-8 and not decoded
  };
  virtual void Write(const Line& line) = 0;

  // A folder's prefix as shown, escaped once for all of its entries.
  struct ShownPrefix {
    std::string raw, shown;
    bool valid = false;
  };
  template <typename Escape>
  static const std::string& Shown(const CliWalk::Entry& e, ShownPrefix& cache, Escape escape);

  const CliOptions::Options& o_;
  CliText::Writer& out_;
  CliText::Writer& err_;

 private:
  Counts counts_;
};

std::unique_ptr<PathWriter> MakePathWriter(const CliOptions::Options& o, CliText::Writer& out,
                                           CliText::Writer& err);

}  // namespace CliReport
