// ANSI rendering of the cell buffer: only changed cells, cursor moves only
// where the next cell is not where the cursor stands, colours, UTF-8 glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

struct Screen {
  std::vector<ConsoleCell> cells = std::vector<ConsoleCell>(kConsoleCells, ConsoleCell{' ', 0x07});
  std::vector<ConsoleCell> shown = cells;
  ConsoleCell& At(int col, int row) { return cells[(row - 1) * kConsoleCols + (col - 1)]; }
  std::string Render(int shownValid = 1, size_t size = kConsoleRenderMax) {
    std::vector<char> out(kConsoleRenderMax);
    size_t n = ConsoleRender(cells.data(), shown.data(), shownValid, out.data(), size);
    EXPECT_LE(n, size);
    return std::string(out.data(), n);
  }
};

TEST(ConsoleRender, SendsOnlyTheChangedCells) {
  Screen s;
  EXPECT_EQ(s.Render(), "");
  s.At(3, 2) = {201, 0x1E};
  s.At(4, 2) = {205, 0x1E};
  s.At(80, 2) = {'x', 0x1E};
  s.At(1, 3) = {'y', 0x1E};
  s.At(5, 25) = {'z', 0x08};
  EXPECT_EQ(s.Render(),
            "\x1b[2;3H\x1b[93;44m\u2554\u2550"
            "\x1b[2;80Hx\x1b[3;1Hy"
            "\x1b[25;5H\x1b[90;40mz");
  // What was sent is now known to be shown.
  EXPECT_EQ(s.Render(), "");
  EXPECT_EQ(std::memcmp(s.cells.data(), s.shown.data(), sizeof(ConsoleCell) * kConsoleCells), 0);
}

TEST(ConsoleRender, TurnsCodePage437IntoUnicodeAndColoursIntoAnsi) {
  Screen s;
  const unsigned char chars[] = {176, 178, 186, 187, 188, 200, 201, 205, 'A', '~', 0x1B, 0, 0x81};
  for (size_t i = 0; i < sizeof chars; ++i) s.At(1 + i, 1) = {chars[i], 0x31};
  EXPECT_EQ(s.Render(),
            "\x1b[1;1H\x1b[34;46m\u2591\u2593\u2551\u2557\u255D\u255A\u2554\u2550A~? \u00FC");
  struct Case {
    unsigned char attr;
    const char* sgr;
  } cases[] = {{0x07, "\x1b[37;40m"}, {0x0F, "\x1b[97;40m"}, {0x12, "\x1b[32;44m"},
               {0x21, "\x1b[34;42m"}, {0x1F, "\x1b[97;44m"}, {0x84, "\x1b[31;100m"}};
  for (const Case& c : cases) {
    s.At(10, 10) = {'c', c.attr};
    EXPECT_EQ(s.Render(), std::string("\x1b[10;10H") + c.sgr + "c") << int(c.attr);
  }
}

TEST(ConsoleRender, UnknownTerminalGetsClearedAndEveryCell) {
  Screen s;
  s.At(80, 25) = {'E', 0x07};
  std::string out = s.Render(0);
  ASSERT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[37;40m", 0), 0u);
  // One cursor move per row, one colour, every cell once.
  std::string body = out.substr(std::strlen("\x1b[0m\x1b[H\x1b[2J"));
  size_t moves = 0;
  for (size_t p = 0; (p = body.find("H", p)) != std::string::npos; ++p) ++moves;
  EXPECT_EQ(moves, 25u);
  EXPECT_EQ(out.substr(out.size() - 2), " E");
  // A buffer too short for everything is filled only with whole pieces.
  Screen t;
  std::string cut = t.Render(0, 40);
  EXPECT_LE(cut.size(), 40u);
  EXPECT_EQ(cut.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[37;40m", 0), 0u);
}

}  // namespace
