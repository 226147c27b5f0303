// The command line of the programs: options before the first word, "--", the
// values of -C, and what is refused.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolbox/cmdline.h"

namespace {

struct LineCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  std::string read;               // what ReadCommandLine made of them
};
// GoogleTest finds this by the argument's type and prints the name for a failed case instead of
// the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The positions matter: flags[0] in Describe is dry-run, and flags[1] and values[1] are to. The
// third member marks a flag that takes a value and supplies the words of its error, as in "option
// '-t' needs an address".
const ProgramFlag kFlags[] = {{'n', "dry-run"}, {'t', "to", "an address"}};

// The line as text: help, version, directory, the flag, the words, or the error.
std::string Describe(const CommandLine& line) {
  // An error hides everything else, so "-nx" is expected as the error alone, without the n read
  // before it.
  if (!line.error.empty()) return "error: " + line.error;
  // The q and t parts appear only when given, which spares the other rows from naming them; the
  // rest is always shown, with "-" for no directory.
  std::string text = std::string("h=") + std::to_string(line.help) + " V=" + std::to_string(line.version) +
                     (line.quiet ? " q=1" : "") + " n=" + std::to_string(line.flags[0]) + " C=" + (line.directory ? line.directory : "-");
  if (line.flags[1]) text += std::string(" t=") + line.values[1];
  for (const char* word : line.words) text += std::string(" [") + word + "]";
  return text;
}

// A letter that takes a value ends its bundle: in "-nt2:240/5" n is set and the remaining
// "2:240/5" is the value, while in "-nC" nothing remains and the next argument is taken. Given
// twice, the later value counts. An empty "--directory=" is reported under the name '-C', but an
// empty "--to=" under its own.
const LineCase kCases[] = {
    {"Nothing", {}, "h=0 V=0 n=0 C=-"},
    {"Words", {"amgr", "x"}, "h=0 V=0 n=0 C=- [amgr] [x]"},
    {"LongOptions", {"--help", "--version", "--dry-run"}, "h=1 V=1 n=1 C=-"},
    {"ShortOptionsBundled", {"-hVn"}, "h=1 V=1 n=1 C=-"},
    {"DirectoryInTheNextArgument", {"-C", "/srv/fido", "amgr"}, "h=0 V=0 n=0 C=/srv/fido [amgr]"},
    {"DirectoryInTheSameArgument", {"-C/srv/fido"}, "h=0 V=0 n=0 C=/srv/fido"},
    {"DirectoryAfterAFlag", {"-nC", "dir"}, "h=0 V=0 n=1 C=dir"},
    {"LongDirectory", {"--directory", "dir", "-n"}, "h=0 V=0 n=1 C=dir"},
    {"LongDirectoryWithEquals", {"--directory=dir"}, "h=0 V=0 n=0 C=dir"},
    {"DashesEndTheOptions", {"--", "-n", "--help"}, "h=0 V=0 n=0 C=- [-n] [--help]"},
    {"NoOptionAfterTheFirstWord", {"FILE.ZIP", "AREA", "-n", "--beta"}, "h=0 V=0 n=0 C=- [FILE.ZIP] [AREA] [-n] [--beta]"},
    {"ALoneDashIsAWord", {"-"}, "h=0 V=0 n=0 C=- [-]"},
    {"UnknownShort", {"-x"}, "error: unknown option '-x'"},
    {"UnknownInABundle", {"-nx"}, "error: unknown option '-x'"},
    {"QuietShortAndLong", {"-qn", "--quiet"}, "h=0 V=0 q=1 n=1 C=-"},
    {"QuietWithAValue", {"--quiet=1"}, "error: option '--quiet' takes no value"},
    {"UnknownLong", {"--dry"}, "error: unknown option '--dry'"},
    {"FlagWithAValue", {"--dry-run=yes"}, "error: option '--dry-run' takes no value"},
    {"HelpWithAValue", {"--help=x"}, "error: option '--help' takes no value"},
    {"DirectoryMissing", {"-C"}, "error: option '-C' needs a directory"},
    {"LongDirectoryMissing", {"--directory"}, "error: option '--directory' needs a directory"},
    {"DirectoryEmpty", {"--directory="}, "error: option '-C' needs a directory"},
    {"ValueInTheNextArgument", {"-t", "2:240/5", "F"}, "h=0 V=0 n=0 C=- t=2:240/5 [F]"},
    {"ValueInTheSameArgumentAfterAFlag", {"-nt2:240/5"}, "h=0 V=0 n=1 C=- t=2:240/5"},
    {"LongValueBothWays", {"--to=1:2/3", "--to", "2:240/5"}, "h=0 V=0 n=0 C=- t=2:240/5"},
    {"ValueMissing", {"-t"}, "error: option '-t' needs an address"},
    {"LongValueMissing", {"--to"}, "error: option '--to' needs an address"},
    {"LongValueEmpty", {"--to="}, "error: option '--to' needs an address"},
};

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, Reads) {
  // The program name stands first, as in main, and must not turn up among the words.
  std::vector<const char*> argv = {"prog"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  // The 2 is the number of entries in kFlags and must change with it.
  CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), kFlags, 2);
  EXPECT_EQ(Describe(line), GetParam().read);
}

// The case name becomes part of the test's name, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
