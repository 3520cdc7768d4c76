// tonestaff-cli: the engine and its tables on the command line.
//
//   show TEXT...            the six slots after typing TEXT and pressing Enter
//   annotate [FILE...]      a reading for every character of every line
//   build-tables [DIR]      the table builder on DIR
//   render TEXT... [-o F]   the window as a PNG picture (runs the window program)
//   worksheet FILE -o F     a PDF worksheet for a whole text (runs the window program)
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "engine/annotate.h"
#include "engine/builder.h"
#include "engine/cp950.h"
#include "engine/display.h"
#include "engine/lookup.h"
#include "engine/tables.h"
#include "engine/text.h"

namespace {

using namespace tonestaff;

constexpr const char* kUsage =
    R"(Usage: tonestaff-cli COMMAND [OPTIONS] [ARGS...]

Mandarin readings for Traditional Chinese text, from the tables compiled into
the program. All text in and out is UTF-8.

Commands:
  show TEXT...           Show the six slots of the window after TEXT (the
                         arguments joined by spaces) is typed and Enter pressed:
                         the line is trimmed and only characters of code page
                         950 (Big5) other than ASCII are kept. Prints six lines,
                         one per slot, tab-separated:
                           slot (0-5), staff picture (0-4), character, pinyin
                           as the strip shows it, tone code (-1..4)
                         A blank slot: picture 0, the ideographic space, empty
                         pinyin, tone -1.
  annotate [FILE...]     For every input line (standard input when no FILE is
                         given) print one line with one space-separated token
                         per character: pinyin and tone digit 1-4, 5 for the
                         neutral tone ("hang2", "nv3"), or "-" for a character
                         without a reading or that is not Chinese. Words are
                         found as the window finds them, over the whole line.
  build-tables [DIR]     Run the table builder on DIR (default: the current
                         directory): reads cizu.txt and danzi.txt (Big5), writes
                         single.txt, sl_danzi.txt, multi_sort.txt, czlists.txt.
  render TEXT... [-o FILE.png]
                         Draw the whole window after TEXT is entered into a PNG
                         picture (default tonestaff.png), without a display.

  worksheet FILE|- -o OUT.pdf [--practice] [--title T] [--paper a4|letter]
                         A worksheet for the whole text of FILE (standard input
                         for -) as a PDF: every line in rows of six slots drawn
                         as the window draws them, a title line (the file name
                         or T), the date and page numbers. Characters that are
                         not read (punctuation, Latin letters) stay in place as
                         small marks. --practice leaves the pinyin and staffs
                         empty and adds an answer key at the end. Paper: a4
                         (default) or letter, portrait.

Options:
  --tables DIR           (show, annotate) Use sl_danzi.txt, czlists.txt and
                         multi_sort.txt of DIR instead of the compiled-in tables.
  --marks                (annotate) Print tone-marked pinyin ("bú shì shí wù").
  -o FILE                (render) The picture's file name.
  -h, --help             This text.

Exit status: 0 on success, 1 on an error (the message goes to standard error),
2 on a usage error.
)";

// main catches this before the general std::exception handler: it exits with 2 and a hint to use
// --help, while other errors exit with 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ParseArguments fills every field whatever the command is, and each command reads only the fields
// it uses. A repeated option keeps its last value.
struct Options {
  std::string command;
  std::vector<std::string> args;
  std::optional<std::string> tablesDir;
  std::optional<std::string> output;
  bool marks = false;
  bool practice = false;
  std::optional<std::string> title;
  std::optional<std::string> paper;
};

// The first word that is not an option becomes the command and later ones become args. After "--"
// every word is literal. -h or --help before "--" stops parsing at once, even if an error would
// follow. Options that take a value consume the next word.
Options ParseArguments(int argc, char** argv) {
  Options o;
  bool literal = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (!literal && (a == "-h" || a == "--help")) {
      o.command = "help";
      return o;
    }
    if (!literal && a == "--") {
      literal = true;
    } else if (!literal && a == "--tables") {
      if (++i >= argc) throw UsageError("--tables needs a directory");
      o.tablesDir = argv[i];
    } else if (!literal && a == "--marks") {
      o.marks = true;
    } else if (!literal && a == "--practice") {
      o.practice = true;
    } else if (!literal && a == "--title") {
      if (++i >= argc) throw UsageError("--title needs a text");
      o.title = argv[i];
    } else if (!literal && a == "--paper") {
      if (++i >= argc) throw UsageError("--paper needs a4 or letter");
      o.paper = argv[i];
      if (o.paper != "a4" && o.paper != "letter") throw UsageError("--paper takes a4 or letter");
    } else if (!literal && a == "-o") {
      if (++i >= argc) throw UsageError("-o needs a file name");
      o.output = argv[i];
    } else if (!literal && a.size() > 1 && a[0] == '-' && o.command != "show" && o.command != "render") {
      throw UsageError("unknown option " + std::string(a));
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.args.emplace_back(a);
    }
  }
  if (o.command.empty()) throw UsageError("no command given");
  return o;
}

// Without --tables the embedded tables are returned. Otherwise the directory is read once into a
// function-local static, so the returned reference stays valid for the rest of the run.
const Tables& LoadTables(const Options& o) {
  if (!o.tablesDir) return EmbeddedTables();
  static const Tables tables = Tables::FromDirectory(*o.tablesDir);
  if (tables.RejectedCizuRows() > 0) {
    std::cerr << "tonestaff-cli: warning: " << tables.RejectedCizuRows()
              << " word rows without two \",\" separators are ignored\n";
  }
  return tables;
}

// Joins with single spaces and no leading or trailing space. No args give an empty line.
std::string JoinArguments(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    if (!line.empty()) line += ' ';
    line += a;
  }
  return line;
}

// The arguments are converted to Big5, trimmed of control characters and reduced to double-byte
// characters. They are then fed to ProcessInput through SlotRuns over a RecordingCanvas, which
// records drawing without a display. Afterwards the kSlotCount slots are read back and printed in
// one write.
int Show(const Options& o) {
  // Utf8ToCp950 refuses text that is not valid UTF-8.
  const Cp950Result big5 = Utf8ToCp950(JoinArguments(o.args));
  if (big5.dropped > 0) {
    std::cerr << "tonestaff-cli: note: " << big5.dropped
              << " character(s) without a Big5 form were left out\n";
  }
  const Tables& tables = LoadTables(o);
  RecordingCanvas canvas;
  SlotRuns runs(tables, canvas);
  ProcessInput(tables, KeepDoubleByte(TrimControl(big5.big5)), runs);
  std::string out;
  for (int k = 0; k < kSlotCount; ++k) {
    const SlotView& s = runs.Slots()[static_cast<std::size_t>(k)];
    out += std::to_string(k) + '\t' + std::to_string(s.picture) + '\t' + Cp950ToUtf8(s.ch) + '\t' +
           DisplayPinyin(s.pinyin) + '\t' + std::to_string(s.tone) + '\n';
  }
  std::cout << out;
  return 0;
}

int AnnotateStream(std::istream& in, const std::string& name, LineAnnotator& annotator) {
  std::string line;
  std::size_t number = 0;
  std::string out;
  while (std::getline(in, line)) {
    ++number;
    // Strips the CR of CRLF line endings so it is not annotated as a character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      out += annotator.AnnotateLine(line);  // validates the line once
    } catch (const EncodingError&) {
      // Lines that were annotated before the bad line are written first, so output lines still
      // match input lines up to the error.
      std::cout << out << std::flush;
      std::cerr << "tonestaff-cli: " << name << ":" << number << ": not valid UTF-8\n";
      return 1;
    }
    out += '\n';
    // Output is buffered and written whenever it passes 65536 bytes, which keeps memory bounded on
    // large inputs.
    if (out.size() > (1u << 16)) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out << std::flush;
  // End of file also stops getline, so only bad() marks a real read failure.
  if (in.bad()) {
    std::cerr << "tonestaff-cli: " << name << ": read error\n";
    return 1;
  }
  return 0;
}

int Annotate(const Options& o) {
  // One annotator serves every file. Processing stops at the first file that cannot be opened or
  // annotated, and its status is returned.
  LineAnnotator annotator(LoadTables(o), o.marks);
  if (o.args.empty()) return AnnotateStream(std::cin, "standard input", annotator);
  for (const auto& file : o.args) {
    std::ifstream in(file, std::ios::binary);
    if (!in || std::filesystem::is_directory(file)) {
      std::cerr << "tonestaff-cli: cannot open " << file << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    if (const int rc = AnnotateStream(in, file, annotator); rc != 0) return rc;
  }
  return 0;
}

// The success message goes to standard error, so standard output stays empty.
int BuildTablesCommand(const Options& o) {
  if (o.args.size() > 1) throw UsageError("build-tables takes at most one directory");
  const std::filesystem::path dir = o.args.empty() ? "." : o.args.front();
  BuildTables(dir);
  std::cerr << "tonestaff-cli: wrote single.txt, sl_danzi.txt, multi_sort.txt and czlists.txt in "
            << dir.string() << "\n";
  return 0;
}

// The window program lies beside this one; it draws pictures and pages
// itself, so this tool needs no GUI library. Runs it with `args` in place of
// this process.
[[noreturn]] void RunWindowProgram(const std::vector<std::string>& windowArgs, const char* argv0) {
  std::error_code ec;
  // The path of the running executable comes from /proc/self/exe. If that cannot be read, argv[0]
  // is used instead, and a relative argv[0] is then resolved against the working directory.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  std::vector<std::filesystem::path> candidates = {self.parent_path() / "tonestaff",
                                                   self.parent_path().parent_path() / "src/mcmain/tonestaff"};
  std::filesystem::path window;
  // The first candidate that the process may execute wins: first the one beside this tool, then
  // the one one level up under src/mcmain.
  for (const auto& c : candidates) {
    if (::access(c.c_str(), X_OK) == 0) {
      window = c;
      break;
    }
  }
  if (window.empty()) throw std::runtime_error("cannot find the window program tonestaff beside " + self.string());
  std::vector<std::string> args = {window.string()};
  args.insert(args.end(), windowArgs.begin(), windowArgs.end());
  // execv needs mutable char pointers ending in a null entry. They point into args, which lives
  // until execv replaces the process.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Sets the offscreen platform only when the caller has not chosen one, so pictures and PDFs are
  // drawn without a display.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::execv(window.c_str(), argv.data());
  // execv returns only on failure, and errno still holds its reason here.
  throw std::runtime_error("cannot run " + window.string() + ": " + std::strerror(errno));
}

int Render(const Options& o, const char* argv0) {
  // The window program gets "--render FILE" followed by the text words, and the picture defaults
  // to tonestaff.png. Control never comes back, because RunWindowProgram either replaces the
  // process or throws.
  std::vector<std::string> args = {"--render", o.output.value_or("tonestaff.png")};
  args.insert(args.end(), o.args.begin(), o.args.end());
  RunWindowProgram(args, argv0);
}

int Worksheet(const Options& o, const char* argv0) {
  // Exactly one input is required. "-" is passed through unchanged and means standard input.
  if (o.args.size() != 1) throw UsageError("worksheet takes one input file (or - for standard input)");
  if (!o.output) throw UsageError("worksheet needs -o OUT.pdf");
  std::vector<std::string> args = {"--worksheet", *o.output};
  if (o.practice) args.push_back("--practice");
  if (o.title) args.insert(args.end(), {"--title", *o.title});
  if (o.paper) args.insert(args.end(), {"--paper", *o.paper});
  // Options always come first and the input comes last after "--", whatever order the user typed
  // them in.
  args.insert(args.end(), {"--", o.args.front()});
  RunWindowProgram(args, argv0);
}

}  // namespace

int main(int argc, char** argv) {
  // Unsyncing from C stdio speeds up stream output; all output here goes through iostreams.
  std::ios::sync_with_stdio(false);
  try {
    const Options o = ParseArguments(argc, argv);
    if (o.command == "help") {
      std::cout << kUsage;
      return 0;
    }
    if (o.command == "show") return Show(o);
    if (o.command == "annotate") return Annotate(o);
    if (o.command == "build-tables") return BuildTablesCommand(o);
    if (o.command == "render") return Render(o, argv[0]);
    if (o.command == "worksheet") return Worksheet(o, argv[0]);
    // Any command other than the five above is a usage error and exits with 2.
    throw UsageError("unknown command " + o.command);
  } catch (const UsageError& e) {
    std::cerr << "tonestaff-cli: " << e.what() << "\nTry 'tonestaff-cli --help'.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tonestaff-cli: " << e.what() << "\n";
    return 1;
  }
}
