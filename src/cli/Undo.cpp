/*
 * Implements --history and --undo on top of the undo journals in the default folder. History
 * streams one line per run, plain or JSON, through a buffered writer on standard output. Undo
 * picks a run (the one given, or the newest left) and hands it to RunUndo::Undo on the real file
 * system. It then reports each item: restored ones on standard output and others on standard
 * error, or every one as a JSON line followed by a summary. A run still running or unreadable
 * stops it before any output.
 */
#include "cli/Undo.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "cli/Text.h"
#include "engine/FileSystem.h"
#include "engine/RenameRun.h"
#include "engine/UndoJournal.h"
#include "engine/Utf8.h"

namespace CliUndo {
namespace {

constexpr const char* kProgram = "quillane-cli";
constexpr std::string_view kArrow = " \u2192 ";

// Seconds since the epoch as local time; the 19-character result fits the 32-byte text.
std::string When(std::int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// AppendJson expects valid UTF-8, so ill-formed bytes are first turned into Display's \xHH
// escapes, and the JSON then carries that escaped spelling rather than the raw bytes.
void AppendJsonBytes(std::string& out, std::string_view bytes) {
  CliText::AppendJson(out, Utf8::IsValid(bytes) ? std::string(bytes) : CliText::Display(bytes));
}

}  // namespace

int History(const CliOptions::Options& o) {
  const std::string folder = UndoJournal::DefaultFolder();
  CliText::Writer out(1);
  // One run at a time, without its steps: memory does not grow with the
  // journals.
  UndoJournal::ForEachRun(folder, [&](const UndoJournal::RunInfo& run) {
    std::string& line = out.buffer();
    if (o.json) {
      line += "{\"run\":";
      CliText::AppendJson(line, run.id);
      line += ",\"time\":";
      CliText::AppendJson(line, When(run.time));
      line += ",\"planned\":" + std::to_string(run.planned);
      line += ",\"renamed\":" + std::to_string(run.renamed);
      line += std::string(",\"complete\":") + (run.complete ? "true" : "false");
      line += std::string(",\"undone\":") + (run.undone ? "true" : "false");
      line += "}\n";
    } else {
      line += run.id + "  " + When(run.time) + "  renamed " + std::to_string(run.renamed) + " of " +
              std::to_string(run.planned);
      if (!run.complete) line += "  (interrupted)";
      if (run.undone) line += "  undone";
      line += '\n';
    }
    out.MaybeFlush();
    return true;
  });
  // Writes whatever is left in the buffer; the status is 1 only when a write to standard output
  // failed.
  out.Flush();
  return out.ok() ? 0 : 1;
}

namespace {

// The run --undo takes back: the given RUN or the newest one left. nullopt,
// with the exit status in `status`, when there is none (said on standard
// error).
std::optional<UndoJournal::RunInfo> ChooseRun(const CliOptions::Options& o,
                                              const std::string& folder, int& status) {
  if (o.undoRun.empty()) {
    std::optional<UndoJournal::RunInfo> run = RunUndo::Latest(folder);
    if (!run) {
      // Nothing to do is not a failure, as the manual page says.
      std::fprintf(stderr, "%s: no run left to undo\n", kProgram);
      status = 0;
    }
    return run;
  }
  std::string why;
  std::optional<UndoJournal::RunInfo> run = RunUndo::Find(folder, o.undoRun, why);
  if (run) return run;
  // A journal that cannot be read gets the same message as a missing run; any other reason names
  // the journal file and says it was left alone.
  if (!why.empty() && why != "cannot be read") {
    std::fprintf(stderr, "%s: %s/%s.journal: %s; left alone\n", kProgram, folder.c_str(),
                 o.undoRun.c_str(), why.c_str());
  } else {
    std::fprintf(stderr, "%s: no run '%s' in %s (see '%s --history')\n", kProgram,
                 o.undoRun.c_str(), folder.c_str(), kProgram);
  }
  // Status 2 for a named run that was not found, whatever the reason.
  status = 2;
  return run;
}

// One item of the undo: a restored one on standard output, one left alone
// on standard error; every one on standard output with --json.
void AppendItem(const CliOptions::Options& o, const UndoJournal::UndoItem& item,
                CliText::Writer& out, CliText::Writer& err) {
  const bool restored = item.status == UndoJournal::Status::Restored;
  // Without a folder, item.to is shown as it stands; otherwise the path is where the item now is:
  // its source name when restored, its renamed name when left.
  const std::string path =
      item.dir.empty() ? item.to : FileSys::Join(item.dir, restored ? item.source : item.to);
  if (o.json) {
    std::string& line = out.buffer();
    line += "{\"path\":";
    AppendJsonBytes(line, path);
    line += ",\"restore\":";
    AppendJsonBytes(line, item.from);
    line += ",\"result\":";
    CliText::AppendJson(line, UndoJournal::Describe(item));
    line += "}\n";
    return;
  }
  // In plain output standard output carries only restored items, so it can be piped on without the
  // skipped ones.
  std::string& line = restored ? out.buffer() : err.buffer();
  if (!restored) line += std::string(kProgram) + ": ";
  CliText::AppendDisplay(line, path);
  line += kArrow;
  CliText::AppendDisplay(line, item.from);
  // Replaced is not Restored, so such an item goes to standard error too, but with its description
  // alone rather than as skipped.
  if (item.status == UndoJournal::Status::Replaced) {
    line += ": " + UndoJournal::Describe(item);
  } else if (!restored) {
    line += ": skipped (" + UndoJournal::Describe(item) + ")";
  }
  line += '\n';
}

// The end of the report: the JSON summary, or that nothing was left.
void AppendEnd(const CliOptions::Options& o, const UndoJournal::RunInfo& run,
               const UndoJournal::UndoReport& report, CliText::Writer& out, CliText::Writer& err) {
  if (o.json) {
    out.buffer() += "{\"summary\":{\"run\":";
    CliText::AppendJson(out.buffer(), run.id);
    out.buffer() += ",\"restored\":" + std::to_string(report.restored) +
                    ",\"skipped\":" + std::to_string(report.skipped) +
                    ",\"undone\":" + (report.markedUndone ? "true" : "false") + "}}\n";
  } else if (report.restored == 0 && report.skipped == 0) {
    err.buffer() += std::string(kProgram) + ": nothing left to undo in run " + run.id + "\n";
  }
}

}  // namespace

int Undo(const CliOptions::Options& o) {
  const std::string folder = UndoJournal::DefaultFolder();
  int status = 0;
  const std::optional<UndoJournal::RunInfo> run = ChooseRun(o, folder, status);
  if (!run) return status;

  // Both checks below come before any output, so nothing is printed for a run that was not
  // touched.
  const UndoJournal::UndoReport report = RunUndo::Undo(*run, FileSys::Real());
  if (report.stillRunning) {
    std::fprintf(stderr, "%s: %s: run %s is still running; nothing was undone\n", kProgram,
                 run->path.c_str(), run->id.c_str());
    return 1;
  }
  if (report.unreadable) {
    std::fprintf(stderr, "%s: %s: cannot be read; nothing was undone\n", kProgram,
                 run->path.c_str());
    return 1;
  }
  CliText::Writer out(1);
  // Standard error gets a 64 KiB buffer instead of the 1 MiB default.
  CliText::Writer err(2, 64 * 1024);
  for (const UndoJournal::UndoItem& item : report.items) {
    // Items the run never renamed appear in no report, neither counted nor shown.
    if (item.status == UndoJournal::Status::NotRenamed) continue;
    AppendItem(o, item, out, err);
    out.MaybeFlush();
    err.MaybeFlush();
  }
  AppendEnd(o, *run, report, out, err);
  // Standard error is written out before standard output's remaining lines.
  err.Flush();
  out.Flush();
  if (!out.ok()) return 1;
  // Otherwise 1 when any item was skipped, else 0.
  return report.skipped > 0 ? 1 : 0;
}

}  // namespace CliUndo
