/*
 * Turns the command-line arguments into Options. Each entry of kRows gives one option's long name,
 * optional letter, value requirement and an apply function that records it into a shared State.
 * Parse builds getopt_long's tables from those rows, runs getopt over a copy of the arguments, and
 * turns getopt's '?' and ':' into messages that name the whole argument. Once the options are
 * read, the remaining arguments become paths, the rule choices are applied (--rules first, then
 * each --enable or --disable in order), and CheckCombination rejects modes that conflict. HelpText
 * fills the catalogue's count into the usage text once.
 */
#include "cli/Options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/Text.h"

namespace CliOptions {

namespace {

// The catalogue's size in words ("twenty") and its rows ("0-19"), for the
// texts that speak of them.
std::string CountWord(std::size_t n) {
  static constexpr const char* kOnes[] = {
      "zero",     "one",     "two",     "three",     "four",     "five",    "six",
      "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  // Indexed by n / 10; the first two slots stay empty because numbers below twenty come whole from
  // kOnes. For example, 23 gives "twenty" + "-three" = "twenty-three".
  static constexpr const char* kTens[] = {"", "", "twenty", "thirty"};
  // kTens stops at thirty, so only counts below forty can be spelled; the shown code calls
  // CountWord with the catalogue's count alone.
  static_assert(RuleCatalogue::kRuleCount < 40, "CountWord knows numbers below forty");
  if (n < 20) return kOnes[n];
  std::string word = kTens[n / 10];
  if (n % 10 != 0) word += std::string("-") + kOnes[n % 10];
  return word;
}

// Used for --rules in three places: the text after "needs" in getopt errors, its own error, and
// the @DIGITS@ mark in the help.
const std::string kRuleDigits = CountWord(RuleCatalogue::kRuleCount) + " 0/1 digits";
const std::string kRows0ToLast = "0-" + std::to_string(RuleCatalogue::kRuleCount - 1);

// A row number below kRuleCount with nothing else in the text. Signs, spaces and trailing
// characters are rejected.
std::optional<std::size_t> ParseRow(std::string_view text) {
  std::size_t row = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, row);
  // The ptr != end test is what makes "16-19" fail here: from_chars stops at the '-' after reading
  // 16. AddItem then reads it as a range instead.
  if (text.empty() || ec != std::errc() || ptr != end || row >= RuleCatalogue::kRuleCount) {
    return std::nullopt;
  }
  return row;
}

// One item of a rule list: a row ("16"), a range of rows ("16-19"), a rule's
// function name with or without its module ("Convert_NFKC", "SR.Convert_NFKC"),
// or "all".
bool AddItem(std::string_view item, std::vector<std::size_t>& rows) {
  // Adding every row is harmless even if some are already listed, because ApplyRuleChoices only
  // sets flags and repeats change nothing.
  if (item == "all") {
    for (std::size_t row = 0; row < RuleCatalogue::kRuleCount; ++row) rows.push_back(row);
    return true;
  }
  if (auto row = ParseRow(item)) {
    rows.push_back(*row);
    return true;
  }
  // Any item with a dash is read only as a range split at its first dash. Both ends must be valid
  // rows in rising order, so "19-16" fails.
  if (const auto dash = item.find('-'); dash != std::string_view::npos) {
    auto first = ParseRow(item.substr(0, dash));
    auto last = ParseRow(item.substr(dash + 1));
    if (first && last && *first <= *last) {
      for (std::size_t row = *first; row <= *last; ++row) rows.push_back(row);
      return true;
    }
    return false;
  }
  // The item is matched exactly against either name of each rule; the first rule that matches
  // wins.
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    if (item == rule.functionName || item == rule.id) {
      rows.push_back(rule.row);
      return true;
    }
  }
  return false;
}

// Items are separated by commas and each must be accepted. On failure, `rows` may keep the items
// added before the bad one, so callers pass a vector they can throw away.
bool ParseList(std::string_view list, std::vector<std::size_t>& rows) {
  if (list.empty()) return false;
  while (true) {
    const auto comma = list.find(',');
    if (!AddItem(list.substr(0, comma), rows)) return false;
    if (comma == std::string_view::npos) return true;
    // Drops the item just read together with its comma.
    list.remove_prefix(comma + 1);
  }
}

// What the options gather before the checks are worked out.
struct State {
  // Refers to the Options inside Parse's result, so the apply functions write straight into what
  // Parse returns.
  Options& o;
  // Set by --rules; a later --rules replaces an earlier one.
  std::optional<std::string> bits;
  // --enable and --disable act in the order given, on top of --rules or the defaults.
  std::vector<std::pair<bool, std::vector<std::size_t>>> edits;
};

// A thread count of 1 or more. Zero, a sign, trailing text or an out-of-range value are all
// refused.
std::optional<unsigned> ParseJobs(std::string_view v) {
  unsigned jobs = 0;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), jobs);
  if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || jobs == 0) {
    return std::nullopt;
  }
  return jobs;
}

// --enable and --disable: the rows of the list, switched on or off in turn.
std::string EditRules(State& s, const std::string& spelled, const char* v, bool enable) {
  // Collected locally and stored only when the whole list parses, so a failed list leaves no
  // partial edit behind.
  std::vector<std::size_t> rows;
  if (!ParseList(v, rows)) {
    return "'" + spelled + " " + v + "': expected rows " + kRows0ToLast +
           ", ranges such as 16-19 or rule ids, separated by commas";
  }
  // Kept in command-line order, because ApplyRuleChoices replays the edits in sequence and the
  // last one touching a row wins.
  s.edits.emplace_back(enable, std::move(rows));
  return std::string();
}

// One row per option. `apply` gets the option as the user should read it
// ("--enable" or "-j") and its value (null without one); it returns an error
// message, empty when the option is fine.
struct Row {
  const char* name;       // long name without "--"
  char letter;            // short option, or 0
  const char* needsText;  // with a value: the end of "option '--x' needs ...", else null
  std::string (*apply)(State& s, const std::string& spelled, const char* value);
};

// Not constexpr: the value of --rules is described from the catalogue's count.
const Row kRows[] = {
    {"recursive", 'r', nullptr,
     [](State& s, const std::string&, const char*) { return s.o.recursive = true, std::string(); }},
    {"apply", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.apply = true, std::string(); }},
    {"no-undo", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.noUndo = true, std::string(); }},
    {"dry-run", 'n', nullptr,
     [](State& s, const std::string&, const char*) { return s.o.dryRun = true, std::string(); }},
    {"names", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.names = true, std::string(); }},
    {"null", '0', nullptr,
     [](State& s, const std::string&, const char*) { return s.o.nul = true, std::string(); }},
    {"json", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.json = true, std::string(); }},
    {"list-rules", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.listRules = true, std::string(); }},
    {"long", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.longList = true, std::string(); }},
    {"rules", 0, kRuleDigits.c_str(),
     [](State& s, const std::string& spelled, const char* v) {
       const std::string value = v;
       // The value must have exactly kRuleCount characters, each '0' or '1'. Its position is the
       // catalogue row it sets.
       if (value.size() != RuleCatalogue::kRuleCount ||
           value.find_first_not_of("01") != std::string::npos) {
         return "'" + spelled + " " + value + "': expected " + kRuleDigits +
                ", one per catalogue row";
       }
       s.bits = value;
       return std::string();
     }},
    {"enable", 0, "a list of rules",
     [](State& s, const std::string& spelled, const char* v) {
       return EditRules(s, spelled, v, true);
     }},
    {"disable", 0, "a list of rules",
     [](State& s, const std::string& spelled, const char* v) {
       return EditRules(s, spelled, v, false);
     }},
    {"jobs", 'j', "a number of threads of at least 1",
     [](State& s, const std::string& spelled, const char* v) {
       const auto jobs = ParseJobs(v);
       // getopt_long guarantees a value here, so this error only covers values that are not a
       // positive number.
       if (!jobs) return "option '" + spelled + "' needs a number of threads of at least 1";
       s.o.jobs = *jobs;
       return std::string();
     }},
    {"ignore-composition", 0, nullptr,
     [](State& s, const std::string&, const char*) {
       return s.o.ignoreComposition = true, std::string();
     }},
    {"from-encoding", 0, "one of auto, cp932, euc-jp, cp1252, cp1251, koi8-r, cp866, none",
     [](State& s, const std::string& spelled, const char* v) {
       // An empty result means the name is not one of the listed encodings.
       const auto choice = LegacyEncoding::ParseChoice(v);
       if (!choice)
         return "option '" + spelled +
                "' needs one of auto, cp932, euc-jp, cp1252, cp1251, koi8-r, cp866, none";
       s.o.fromEncoding = *choice;
       return std::string();
     }},
    {"no-repair", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.repair = false, std::string(); }},
    {"undo", 0, nullptr,  // the run, if given, is the one argument after the options
     [](State& s, const std::string&, const char*) { return s.o.undo = true, std::string(); }},
    {"history", 0, nullptr,
     [](State& s, const std::string&, const char*) { return s.o.history = true, std::string(); }},
    {"help", 'h', nullptr,
     [](State& s, const std::string&, const char*) { return s.o.help = true, std::string(); }},
    {"version", 'V', nullptr,
     [](State& s, const std::string&, const char*) { return s.o.version = true, std::string(); }},
};
// Starting at 256 keeps these values clear of every letter and of getopt's '?' and ':', so RowOf
// can tell the two kinds apart. The row with index 3 gets 259.
constexpr int kLongOnly = 256;  // getopt value of row i without a letter: kLongOnly + i

// A lone "-" is not an option and is left as a PATH.
bool IsOptionWord(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0';
}

std::string Quoted(std::string_view text) {
  return "'" + CliText::Display(text) + "'";
}

// "--e" for "--enable" and "--disable" is not unique: the candidates.
std::vector<std::string> LongMatches(std::string_view word) {
  // The part between "--" and any '='. When there is no '=', find returns npos and substr stops at
  // the end, so "--enable=1" gives "enable" and "--en" gives "en".
  std::string_view name = word.substr(2, word.find('=') - 2);
  std::vector<std::string> found;
  for (const Row& row : kRows) {
    // An exact name counts as unique even when it is a prefix of another row's name.
    if (std::string_view(row.name) == name) return {row.name};
    if (std::string_view(row.name).starts_with(name)) found.emplace_back(row.name);
  }
  return found;
}

// getopt_long's two tables, made from the rows.
struct GetoptTables {
  std::string shortOptions = ":";  // ':' reports a missing value apart from an unknown option
  std::vector<option> longOptions;
};

GetoptTables MakeTables() {
  GetoptTables t;
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    // This value is what getopt_long returns for the row under both its long and short spellings.
    const int value = row.letter ? row.letter : kLongOnly + static_cast<int>(i);
    t.longOptions.push_back(
        {row.name, row.needsText ? required_argument : no_argument, nullptr, value});
    if (row.letter) {
      t.shortOptions += row.letter;
      if (row.needsText) t.shortOptions += ':';
    }
  }
  // getopt_long finds the end of the long table by this all-zero entry.
  t.longOptions.push_back({nullptr, 0, nullptr, 0});
  return t;
}

// What getopt's '?' (unknown) or ':' (value missing) means for the argument
// `word` it came from, in words.
std::string GetoptError(int c, const std::string& word, bool isLong) {
  if (isLong) {
    const auto matches = LongMatches(word);
    // More than one prefix match: getopt refused the word as ambiguous, so every candidate is
    // listed.
    if (matches.size() > 1) {
      std::string list;
      for (const std::string& m : matches) list += (list.empty() ? "--" : ", --") + m;
      return "ambiguous option " + Quoted(word) + " (" + list + ")";
    }
    // A single match means the name is known, so getopt complained about its value: either missing
    // (':') or given to an option that takes none.
    if (matches.size() == 1) {
      for (const Row& row : kRows) {
        if (matches[0] != row.name) continue;
        const std::string spelled = std::string("--") + row.name;
        if (c == ':') return "option '" + spelled + "' needs " + row.needsText;
        return "option '" + spelled + "' takes no value";
      }
    }
    return "unknown option " + Quoted(word);
  }
  for (const Row& row : kRows) {
    // For short options getopt puts the offending byte in optopt. With ':', the letter is known
    // and only its value is missing.
    if (c == ':' && row.letter == optopt) {
      return std::string("option '-") + row.letter + "' needs " + row.needsText;
    }
  }
  const unsigned char letter = static_cast<unsigned char>(optopt);
  // A printable ASCII letter inside a longer bundle is named on its own, as in "unknown option
  // '-x' in '-rx'". Any other byte, such as one from a multibyte character, is reported with its
  // whole argument instead.
  if (letter > 0x20 && letter < 0x7F && word.size() > 2) {
    return "unknown option '-" + std::string(1, static_cast<char>(letter)) + "' in " + Quoted(word);
  }
  return "unknown option " + Quoted(word);
}

const Row* RowOf(int c) {
  // Undoes the kLongOnly + i numbering from MakeTables.
  if (c >= kLongOnly) return &kRows[c - kLongOnly];
  for (const Row& r : kRows) {
    if (r.letter == c) return &r;
  }
  // Null for a value that matches no row.
  return nullptr;
}

// --rules, then --enable and --disable in the order given.
void ApplyRuleChoices(const State& state, Options& o) {
  if (state.bits) {
    for (std::size_t row = 0; row < RuleCatalogue::kRuleCount; ++row) {
      // The bits replace the defaults for every row before any edit applies.
      o.checks[row] = (*state.bits)[row] == '1';
    }
  }
  for (const auto& [enable, rows] : state.edits) {
    for (std::size_t row : rows) o.checks[row] = enable;
  }
}

// Options that exclude each other, and what each mode needs. Returns the
// error, empty when the combination is fine; settles --undo's RUN.
std::string CheckCombination(Options& o) {
  // --help and --version skip every other check, so they work alongside any other options.
  if (o.help || o.version) return {};
  if (o.longList && !o.listRules) return "'--long' goes with '--list-rules' only";
  // --list-rules ignores the renaming options, so none of their checks apply.
  if (o.listRules) return {};
  if (o.apply && o.dryRun) return "'--dry-run' and '--apply' exclude each other";
  if (o.noUndo && !o.apply) return "'--no-undo' only applies to '--apply'";
  if (o.undo || o.history) {
    if (o.undo && o.history) return "'--undo' and '--history' cannot be combined";
    if (o.apply || o.names || o.recursive)
      return "'--undo' and '--history' cannot be combined with renaming options";
    if (o.history && !o.paths.empty()) return "'--history' takes no PATH";
    // A RUN already given leaves room for no extra argument. Otherwise at most one PATH is
    // allowed, and it is taken as the RUN.
    if (o.undo && o.paths.size() > (o.undoRun.empty() ? 1u : 0u))
      return "'--undo' takes at most one RUN";
    if (o.undo && o.undoRun.empty() && !o.paths.empty()) o.undoRun = o.paths.front();
    // The undo and history modes read no PATH, so later code sees none.
    o.paths.clear();
    return {};
  }
  if (o.names) {
    if (!o.paths.empty()) return "'--names' reads names from standard input; give no PATH";
    if (o.apply) return "'--names' never touches the disk; it cannot be combined with '--apply'";
    if (o.recursive) return "'--names' cannot be combined with '--recursive'";
  } else {
    if (o.nul) return "'-0' only applies to '--names'";
    if (o.paths.empty()) return "no PATH given";
  }
  return {};
}

}  // namespace

Parsed Parse(const std::vector<std::string>& args) {
  Parsed parsed;
  State state{parsed.options, std::nullopt, {}};
  Options& o = parsed.options;
  // Returns a copy of `parsed` holding the message, so every error path gives back the options
  // gathered so far.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  // getopt_long works on a mutable argv (it moves the paths behind the options).
  std::vector<std::string> storage;
  // argv points into these strings. It is filled only after storage is complete, since growing
  // storage could move the buffers of short strings.
  storage.reserve(args.size() + 1);
  // getopt skips argv[0], so the program name sits in that slot.
  storage.emplace_back("quillane-cli");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());
  const GetoptTables tables = MakeTables();

  // getopt reports one byte of a bundle; the argument it came from is tracked
  // here so that an error names it whole ("-Ａ.txt", not half a character).
  const char* word = nullptr;
  std::size_t bundlePos = 0;  // next letter in a "-abc" bundle, 0 between arguments
  // Zero makes getopt start over completely, including its place inside a bundle, so Parse can be
  // called more than once.
  optind = 0;
  // Keeps getopt from printing its own messages; GetoptError writes them instead.
  opterr = 0;
  while (true) {
    if (bundlePos == 0) {
      word = nullptr;
      // getopt moves paths behind the options, so the next option word is searched for from
      // optind. At least 1, because optind begins at 0 here.
      for (int k = std::max(optind, 1); k < argc; ++k) {
        if (IsOptionWord(argv[k])) {
          word = argv[k];
          break;
        }
      }
    }
    int longIndex = -1;
    const int c = getopt_long(argc, argv.data(), tables.shortOptions.c_str(),
                              tables.longOptions.data(), &longIndex);
    if (c == -1) break;
    // Decided from the tracked word, because getopt returns the same value for "-j" and "--jobs".
    const bool isLong = word != nullptr && word[1] == '-';
    const std::string wordText = word ? word : "";
    if (c == '?' || c == ':') return fail(GetoptError(c, wordText, isLong));

    const Row* row = RowOf(c);
    if (row == nullptr) return fail("unknown option " + Quoted(wordText));
    const std::string spelled =
        isLong ? std::string("--") + row->name : std::string("-") + row->letter;
    // optarg is null for rows without a value, matching what the apply functions expect.
    if (std::string error = row->apply(state, spelled, optarg); !error.empty()) {
      return fail(std::move(error));
    }

    // Where getopt is in a bundle: a letter with a value ends it, as does its last letter.
    if (isLong) {
      bundlePos = 0;
    } else {
      // Moves to the next letter of the bundle. For "-rn", after r bundlePos is 2 ('n'); after n
      // it is 3, where the word ends, so it returns to 0.
      bundlePos = (bundlePos == 0 ? 1 : bundlePos) + 1;
      // A letter that takes a value uses the rest of its word, or the next argument, so the bundle
      // ends there.
      if (row->needsText || word[bundlePos] == '\0') bundlePos = 0;
    }
  }
  // After permuting, optind points to the first argument that is not an option, and everything
  // from there on is a PATH.
  for (int k = optind; k < argc; ++k) o.paths.emplace_back(argv[k]);

  // The rule choices are applied before the combination checks.
  ApplyRuleChoices(state, o);
  if (std::string error = CheckCombination(o); !error.empty()) return fail(std::move(error));
  return parsed;
}

const char* HelpText() {
  // @DIGITS@ and @ROWS@ stand for what the catalogue's count makes of them.
  static const std::string text = [] {
    std::string t = R"(Usage: quillane-cli [OPTION]... PATH...
       quillane-cli --names [-0] [OPTION]...
       quillane-cli --undo [RUN] | --history [--json]
Repairs the names of files and folders with the rules of Quillane.

For each PATH, prints "current → proposed" for every name that the enabled
rules change, followed by (exists), (duplicate) or (name too long) where
renaming would skip it. Nothing on disk changes without --apply; every
--apply run is first written to a journal in $XDG_STATE_HOME/quillane, for
--undo.

  -n, --dry-run      only show what would change (the default)
  -r, --recursive    also the contents of folders, deepest first; names that
                     begin with "." are skipped with everything inside them,
                     and symbolic links are renamed but never followed
      --apply        rename on disk; an item never replaces another one
      --no-undo      with --apply: rename even where no undo journal can be
                     written (the run then cannot be undone)
      --names        read names from standard input, one per line, and print
                     their proposals without touching the disk
  -0, --null         with --names: names are separated by NUL bytes
      --json         JSON Lines: one object per name, then a summary line
      --rules BITS   @DIGITS@, one per catalogue row, in order
      --enable LIST  switch rules on: rows (@ROWS@), ranges (16-19) or rule
                     ids (Convert_NFKC), separated by commas, or "all"
      --disable LIST switch rules off, likewise
      --list-rules   print each row, whether it is on by default, its id and
                     its label (with --json: a JSON array)
      --long         with --list-rules: each rule's description as well
  -j, --jobs N       simulate with N threads (default: one per processor)
      --undo [RUN]   undo the latest --apply run that is not undone yet (or
                     RUN, as --history shows it); never replaces an item
      --history      list the runs kept for --undo (the last 100)
      --from-encoding ENC
                     names that are not UTF-8 are decoded from ENC and then
                     go through the rules: auto (default; of cp932, euc-jp,
                     cp1252, cp1251, koi8-r and cp866 the one that reads
                     clearly best, else the name is reported as ambiguous;
                     also a UTF-8 name that is clearly such bytes),
                     cp932, euc-jp, cp1252, cp1251, koi8-r, cp866, or none to
                     leave them unchanged (and repair no mojibake)
      --no-repair    leave UTF-8 names that are mojibake of a legacy name
                     (CP932 or CP866 shown as CP437, UTF-8 shown as CP932 or
                     CP1252) as they are; by default they are repaired first
                     (marked "[repaired CP932→CP437]" and the like)
      --ignore-composition
                     leave a decomposed (NFD) name alone when composing it
                     is its only change, as macOS volumes do; by default such
                     a name gets its composed (NFC) form, marked "[NFC]",
                     wherever the folder's volume keeps the two forms apart
  -h, --help         show this help
  -V, --version      show the version

Long options may be shortened to any unambiguous prefix (--rec, --en).

Exit status: 0 when every proposal was applied (or a dry run finished, or
--undo found no run left to undo),
1 when an item was skipped or refused, or a PATH could not be read,
2 for a usage error.
)";
    for (const auto& [mark, value] :
         {std::pair<std::string_view, const std::string&>{"@DIGITS@", kRuleDigits},
          {"@ROWS@", kRows0ToLast}}) {
      // The search resumes past the inserted value, so a value that contained its own mark would
      // not be replaced again.
      for (std::size_t at = t.find(mark); at != std::string::npos; at = t.find(mark, at)) {
        t.replace(at, mark.size(), value);
        at += value.size();
      }
    }
    return t;
  }();
  // The text is built once and stays alive until exit, so the pointer remains valid for every
  // caller.
  return text.c_str();
}

}  // namespace CliOptions
