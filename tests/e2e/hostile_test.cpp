// Hostile input at program level: TIC File values that try to leave their
// directory, areas with odd bytes, damaged TIC files and stored messages. The
// programs refuse or skip them, keep running and write nothing outside their
// tree, which here lies in a fence directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/hub.h"

namespace {

// A hub made inside a directory that nothing but the test writes to.
struct Fenced {
  TempDir outer;
  std::unique_ptr<Hub> hub;
  Fenced() {
    std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", outer.path.c_str(), 1);
    hub = std::make_unique<Hub>();
    if (old.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", old.c_str(), 1);
    }
  }
  ~Fenced() { hub.reset(); }
  // Files of the fence outside the hub's tree (relative to the fence).
  std::vector<std::string> Outside() const {
    std::string tree = hub->tree.root().substr(outer.path.size() + 1) + "/";
    std::vector<std::string> files;
    for (const std::string& f : FilesBelow(outer.path)) {
      if (f.rfind(tree, 0) != 0) files.push_back(f);
    }
    return files;
  }
};

Received Tic(const std::string& tic, const std::string& area, const std::string& file, const std::string& content) {
  Received r;
  r.tic = tic;
  r.spec.area = area;
  r.spec.file = file;
  r.spec.content = content;
  return r;
}

TEST(HostileInput, FileValuesThatLeaveTheInboundDirectoryAreRefused) {
  Fenced fence;
  Hub& hub = *fence.hub;
  const std::string bait = "bait that a careless processor would take\n";
  struct Row {
    std::string value;
    std::string baitAt;  // where the value points to, "" for none
  };
  const std::vector<Row> rows = {
      {"../X.ZIP", hub.tree / "X.ZIP"},
      {"../../bait/X.ZIP", fence.outer / "bait/X.ZIP"},
      {fence.outer / "bait/Y.ZIP", fence.outer / "bait/Y.ZIP"},
      {"sub\\Z.ZIP", hub.tree / "in/sub/Z.ZIP"},
      {"C:W.ZIP", hub.tree / "in/C:W.ZIP"},
      {".", ""},
      {"..", ""},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].baitAt.empty()) {
      MakeDirs(rows[i].baitAt.substr(0, rows[i].baitAt.rfind('/')));
      WriteFile(rows[i].baitAt, bait);
    }
    Received r = Tic("H" + std::to_string(i) + ".TIC", "ONEAREA", rows[i].value, bait);
    hub.tree.PutTic("in", r.tic, StandardTicLines(r.spec));
  }
  hub.Receive({Tic("GOOD.TIC", "ONEAREA", "GOOD.ZIP", "a good file\n")});
  hub.received.back().places = {"areas/one/GOOD.ZIP"};
  std::vector<std::string> outsideBefore = fence.Outside();

  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  auto log = hub.tree.LogMessages();
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string tic = hub.tree / ("in/H" + std::to_string(i));
    EXPECT_TRUE(InOrder(log, {"ERROR: File name '" + rows[i].value + "' is not a plain file name",
                              "ERROR processing '" + tic + ".TIC'", "-> Renaming to '" + tic + ".BIC'"}))
        << rows[i].value << "\n" << ReadFile(hub.tree / "zovek.log");
    EXPECT_TRUE(rows[i].baitAt.empty() || ReadFile(rows[i].baitAt) == bait) << rows[i].value;
  }
  EXPECT_TRUE(hub.FileFaults(false).empty());
  EXPECT_EQ(hub.tree.Names("areas/one"), std::vector<std::string>{"GOOD.ZIP"});
  EXPECT_EQ(fence.Outside(), outsideBefore);
}

TEST(HostileInput, AreaTagsWithOddBytesMakeAConfigurationThatReadsBack) {
  Fenced fence;
  Hub& hub = *fence.hub;
  std::string before = hub.ConfigModel();
  const std::vector<std::string> tags = {"\x01\x02" "CTRL", "\xff\xfe" "HIGH", "../../ESCAPE", "%s%n%x",
                                         "AREA;X", std::string(60, 'L')};
  for (size_t i = 0; i < tags.size(); ++i) {
    Received r = Tic("A" + std::to_string(i) + ".TIC", tags[i], "ODD" + std::to_string(i) + ".ZIP",
                     "odd area file " + std::to_string(i) + "\n");
    r.spec.pw = "LINKPW";  // a created area takes the password of the LINK
    r.places = {"out/" + r.spec.file};
    hub.Receive({r});
  }
  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Faults(hub, false, {hub.ConfigModel()}).empty());

  // Every area from before is still there, and every new one once, its tag cut
  // to the width of a tag.
  std::string model = hub.ConfigModel();
  ASSERT_FALSE(model.empty());
  EXPECT_EQ(model.rfind(before.substr(0, before.size() - 1), 0), 0u) << model;
  for (const std::string& tag : tags) {
    std::string upper = tag.substr(0, 31);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // A control byte never reaches zovek.cfg: it is masked when read.
    for (char& c : upper) c = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    EXPECT_NE(model.find("area " + upper + " dir=C:\\NOT\\IMPORT.ANT"), std::string::npos) << upper;
  }
  // The rewritten file serves the next run as well.
  RunResult again = hub.RunWith("zovek");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out.find("ERROR reading configuration"), std::string::npos) << again.out;
  EXPECT_EQ(hub.ConfigModel(), model);
  EXPECT_TRUE(fence.Outside().empty());
}

TEST(HostileInput, DamagedTicFilesAreSkippedAndTheRunGoesOn) {
  Fenced fence;
  Hub& hub = *fence.hub;
  Received longLines = Tic("L.TIC", "ONEAREA", "LONG.ZIP", "a file with a long description\n");
  longLines.spec.desc = std::string(100000, 'd');
  longLines.places = {"areas/one/LONG.ZIP"};
  hub.Receive({longLines});

  std::string cut;
  for (const std::string& line : StandardTicLines(Tic("", "ONEAREA", "CUT.ZIP", "cut\n").spec)) cut += line + "\r\n";
  hub.tree.Put("in/CUT.ZIP", "cut\n");
  hub.tree.Put("in/C.TIC", cut.substr(0, cut.size() - 5));  // "Pw SEC": the password fails
  hub.tree.Put("in/E.TIC", "");
  hub.tree.Put("in/B.TIC", std::string("Area ONEAREA\r\nFile ") + std::string("\0\xff\x01", 3) + ".ZIP\r\n" + std::string(5000, '\0'));
  hub.tree.Put("in/N.TIC", std::string(300000, 'x'));  // one line, no line end

  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("TIC files processed: 5"), std::string::npos) << r.out;
  EXPECT_TRUE(hub.FileFaults(false).empty()) << r.out;
  auto log = hub.tree.LogMessages();
  // The long line is cut, its rest never read as lines of its own.
  std::vector<std::string> listed = DosLines(ReadFile(hub.tree / "wildcat/files.bbs"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].rfind("LONG.ZIP     ddd", 0), 0u);
  EXPECT_LE(listed[0].size(), 13u + 251u);
  EXPECT_EQ(listed[0].find_first_not_of('d', 13), std::string::npos);
  for (const char* bic : {"C.BIC", "E.BIC", "B.BIC", "N.BIC"}) {
    EXPECT_TRUE(FileExists(hub.tree / (std::string("in/") + bic))) << bic;
  }
  EXPECT_EQ(ReadFile(hub.tree / "in/CUT.ZIP"), "cut\n");
  EXPECT_TRUE(fence.Outside().empty());
}

// A stored message: the header fields as given (not cut, no zero byte added
// when a field is full) and the text.
std::string Message(const std::string& from, const std::string& to, const std::string& subject,
                    const std::string& text) {
  std::string bytes(190, '\0');
  bytes.replace(0, std::min<size_t>(from.size(), 36), from.substr(0, 36));
  bytes.replace(36, std::min<size_t>(to.size(), 36), to.substr(0, 36));
  bytes.replace(72, std::min<size_t>(subject.size(), 72), subject.substr(0, 72));
  auto word = [&](size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  word(166, 1);    // destNode
  word(168, 6);    // origNode
  word(172, 240);  // origNet
  word(174, 240);  // destNet
  word(186, 0x0101);
  return bytes + text;
}

TEST(HostileInput, DamagedMessagesAreSkippedAndRequestsStillAnswered) {
  Fenced fence;
  Hub& hub = *fence.hub;
  std::string mail = hub.tree / "mail/";
  const std::string shortHeader = std::string(100, 'S');
  const std::string noZeros = std::string(190, 'A') + "\x01INTL 2:240/1 2:240/6\r";
  const std::string cutKludge = Message("Bob", "Zovek", "SIXPW", "\x01INT");
  WriteFile(mail + "1.msg", shortHeader);
  WriteFile(mail + "2.msg", noZeros);
  WriteFile(mail + "3.msg", "");
  WriteFile(mail + "4.msg", cutKludge);
  // A request whose name fills its field, with a very long line and odd bytes.
  std::string body = "\x01INTL 2:240/1 2:240/6\r" + std::string(100000, 'w') + "\r\xff\x01\x7f\r%QUERY\rONEAREA\r";
  WriteFile(mail + "5.msg", Message(std::string(36, 'N'), "zovek", "SIXPW", body));

  RunResult r = hub.RunWith("zovek", {}, {"amgr"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto log = hub.tree.LogMessages();
  EXPECT_TRUE(InOrder(log, {"AMGR: ERROR reading message header from '" + mail + "1.msg'"}))
      << ReadFile(hub.tree / "zovek.log");
  EXPECT_EQ(CountOf(log, "AMGR: 5 messages scanned"), 1) << ReadFile(hub.tree / "zovek.log");
  // What is no request for us stays exactly as it was.
  EXPECT_EQ(ReadFile(mail + "1.msg"), shortHeader);
  EXPECT_EQ(ReadFile(mail + "2.msg"), noZeros);
  EXPECT_TRUE(FileExists(mail + "3.msg"));
  EXPECT_FALSE(FileExists(mail + "5.msg"));

  // The request was answered to its sender's name, cut to the width of the field.
  int replies = 0;
  for (const std::string& name : hub.Messages()) {
    std::string bytes = ReadFile(mail + name);
    if (bytes.find("End of arealink reply") == std::string::npos) continue;
    ++replies;
    EXPECT_EQ(std::string(bytes.data() + 36), std::string(35, 'N'));
    EXPECT_NE(bytes.find("ONEAREA                           Already linked"), std::string::npos);
  }
  EXPECT_GE(replies, 1);
  // The messages of the run are whole; those the test left are as they were.
  for (const std::string& fault : hub.MessageFaults()) {
    bool ours = fault.rfind("1.msg:", 0) == 0 || fault.rfind("2.msg:", 0) == 0 || fault.rfind("3.msg:", 0) == 0;
    EXPECT_TRUE(ours) << fault;
  }
  EXPECT_FALSE(hub.ConfigModel().empty());
  EXPECT_TRUE(fence.Outside().empty());
}

// The inbound is written by a mailer, and by whoever else can reach it: a
// file that is a symbolic link would publish what it points to, a TIC file
// that is one would be read from anywhere.
TEST(HostileInput, LinksAndSpecialFilesInTheInboundAreRefused) {
  Fenced fence;
  Hub& hub = *fence.hub;
  const std::string secret = "root:x:0:0:secret of the system\n";
  WriteFile(fence.outer / "passwd", secret);
  ASSERT_EQ(symlink((fence.outer / "passwd").c_str(), (hub.tree / "in/PASSWD.TXT").c_str()), 0);
  Received linkedFile = Tic("P1.TIC", "ONEAREA", "PASSWD.TXT", secret);
  hub.tree.PutTic("in", linkedFile.tic, StandardTicLines(linkedFile.spec));
  Received passLinked = Tic("P2.TIC", "PASSAREA", "passwd.txt", secret);
  hub.tree.PutTic("in", passLinked.tic, StandardTicLines(passLinked.spec));
  // A TIC file that is a link to one outside, naming a file that is there.
  Received linkedTic = Tic("L.TIC", "ONEAREA", "LINKED.ZIP", "a file named by a linked TIC file\n");
  hub.tree.PutTic("in", "../linked.tic", StandardTicLines(linkedTic.spec));
  hub.tree.Put("in/LINKED.ZIP", linkedTic.spec.content);
  ASSERT_EQ(symlink((hub.tree / "linked.tic").c_str(), (hub.tree / "in/L.TIC").c_str()), 0);
  // A received file that is a FIFO or a directory.
  Received fifo = Tic("F.TIC", "ONEAREA", "FIFO.ZIP", "");
  hub.tree.PutTic("in", fifo.tic, StandardTicLines(fifo.spec));
  ASSERT_EQ(mkfifo((hub.tree / "in/FIFO.ZIP").c_str(), 0644), 0);
  hub.Receive({Tic("GOOD.TIC", "ONEAREA", "GOOD.ZIP", "a good file\n")});
  hub.received.back().places = {"areas/one/GOOD.ZIP"};

  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  auto log = hub.tree.LogMessages();
  std::string in = hub.tree / "in/";
  for (const char* name : {"PASSWD.TXT", "passwd.txt"}) {
    EXPECT_EQ(CountOf(log, "ERROR opening [r] '" + in + name + "': Not a regular file"), 1)
        << name << "\n" << ReadFile(hub.tree / "zovek.log");
  }
  EXPECT_TRUE(InOrder(log, {"ERROR opening [r] '" + in + "L.TIC': Not a regular file",
                            "ERROR processing '" + in + "L.TIC'", "-> Renaming to '" + in + "L.BIC'"}))
      << ReadFile(hub.tree / "zovek.log");
  EXPECT_TRUE(InOrder(log, {"ERROR: File '" + in + "FIFO.ZIP' missing", "-> Renaming to '" + in + "F.BIC'"}))
      << ReadFile(hub.tree / "zovek.log");
  for (const char* bic : {"P1.BIC", "P2.BIC", "L.BIC", "F.BIC"}) {
    EXPECT_TRUE(FileExists(in + bic)) << bic;
  }
  // Nothing of the secret reached an area, the outbound or a message.
  EXPECT_EQ(hub.tree.Names("areas/one"), std::vector<std::string>{"GOOD.ZIP"});
  for (const std::string& f : FilesBelow(hub.tree.root())) {
    if (f.rfind("in/", 0) == 0 || f.rfind("../", 0) == 0) continue;  // the bait and its link
    EXPECT_EQ(ReadFile(hub.tree / f).find("secret of the system"), std::string::npos) << f;
  }
  EXPECT_EQ(ReadFile(fence.outer / "passwd"), secret);
  EXPECT_EQ(ReadFile(in + "LINKED.ZIP"), linkedTic.spec.content);
}

// A TIC file is a page of text: one of many megabytes is refused before a
// line of it is held, and the run goes on with the next.
TEST(HostileInput, ATicFileLargerThanATicFileMayBeIsRefusedUnread) {
  Fenced fence;
  Hub& hub = *fence.hub;
  Received huge = Tic("HUGE.TIC", "ONEAREA", "HUGE.ZIP", "named by a huge TIC file\n");
  std::vector<std::string> lines = StandardTicLines(huge.spec);
  for (int i = 0; i < 100000; ++i) lines.push_back("Seenby 2:240/" + std::to_string(i));
  hub.tree.PutTic("in", huge.tic, lines);
  hub.tree.Put("in/HUGE.ZIP", huge.spec.content);
  size_t size = ReadFile(hub.tree / "in/HUGE.TIC").size();
  ASSERT_GT(size, 1024u * 1024u);
  hub.Receive({Tic("GOOD.TIC", "ONEAREA", "GOOD.ZIP", "a good file\n")});
  hub.received.back().places = {"areas/one/GOOD.ZIP"};

  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string tic = hub.tree / "in/HUGE";
  EXPECT_TRUE(InOrder(hub.tree.LogMessages(),
                      {"ERROR: TIC file '" + tic + ".TIC' has " + std::to_string(size) +
                           " bytes, more than a TIC file may hold (1048576)",
                       "ERROR: Could not obtain TIC file information", "-> Renaming to '" + tic + ".BIC'"}))
      << ReadFile(hub.tree / "zovek.log");
  EXPECT_EQ(ReadFile(hub.tree / "in/HUGE.ZIP"), huge.spec.content);
  EXPECT_TRUE(hub.FileFaults(false).empty());
}

// What waits in the outbound for a link is never replaced by a file passed
// on: neither an outbound TIC file (whatever the case of the name) nor a file
// that one names. A left-over that no TIC file names is replaced as before.
TEST(HostileInput, FilesPassedOnNeverReplaceWhatWaitsInTheOutbound) {
  Fenced fence;
  Hub& hub = *fence.hub;
  const std::string pending = "File WAITING.ZIP\r\nTo 2:240/7\r\nPw SEVENPW\r\n";
  hub.tree.Put("out/ZV0B9445.TIC", pending);
  hub.tree.Put("out/WAITING.ZIP", "the file the pending TIC file names\n");
  hub.tree.Put("out/LEFTOVER.ZIP", "named by no TIC file\n");
  struct Row {
    std::string tic, area, file;
    bool placed;
  };
  const std::vector<Row> rows = {
      {"T1.TIC", "PASSAREA", "zv0b9445.tic", false},
      {"T2.TIC", "COPYAREA", "NEW.TIC", false},
      {"T3.TIC", "PASSAREA", "waiting.zip", false},
      {"T4.TIC", "COPYAREA", "WAITING.ZIP", false},
      {"T5.TIC", "PASSAREA", "LEFTOVER.ZIP", true},
  };
  for (const Row& row : rows) {
    Received r = Tic(row.tic, row.area, row.file, "sent as " + row.file + " by " + row.tic + "\n");
    if (row.placed) r.places = {"out/" + row.file};
    hub.Receive({r});
    if (!row.placed) hub.received.pop_back();  // checked below: it stays in in/
  }
  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  auto log = hub.tree.LogMessages();
  std::string in = hub.tree / "in/";
  EXPECT_EQ(CountOf(log, "ERROR: File 'zv0b9445.tic' has the name of a TIC file, not put into the outbound"), 1);
  EXPECT_EQ(CountOf(log, "ERROR: File 'NEW.TIC' has the name of a TIC file, not put into the outbound"), 1);
  EXPECT_EQ(CountOf(log, "ERROR: '" + hub.tree / "out/waiting.zip" +
                             "' waits in the outbound for a TIC file there, not replaced"), 1)
      << ReadFile(hub.tree / "zovek.log");
  for (const Row& row : rows) {
    if (row.placed) continue;
    std::string bic = row.tic.substr(0, 2) + ".BIC";
    EXPECT_TRUE(FileExists(in + bic)) << row.file;
    // A file of a TIC name in the inbound is read as a TIC file itself, and
    // fails as one: it stays there as .BIC.
    std::string stays = row.file;
    if (stays.size() > 4 && (stays.substr(stays.size() - 4) == ".TIC" || stays.substr(stays.size() - 4) == ".tic")) {
      stays.replace(stays.size() - 3, 1, stays[stays.size() - 3] == 't' ? "b" : "B");
    }
    EXPECT_EQ(ReadFile(in + stays), "sent as " + row.file + " by " + row.tic + "\n") << row.file;
  }
  EXPECT_EQ(ReadFile(hub.tree / "out/ZV0B9445.TIC"), pending);
  EXPECT_EQ(ReadFile(hub.tree / "out/WAITING.ZIP"), "the file the pending TIC file names\n");
  EXPECT_FALSE(FileExists(hub.tree / "areas/copy/NEW.TIC"));
  EXPECT_FALSE(FileExists(hub.tree / "areas/copy/WAITING.ZIP"));
  EXPECT_TRUE(hub.FileFaults(false).empty()) << ::testing::PrintToString(hub.FileFaults(false));
}

// A request is a few lines: one of megabytes is refused before a line of it
// is read, and a large one is read in blocks (the read that the fault hook
// fails lies far beyond what block reads need, and well within what a read
// per byte would make). Words of a request are echoed masked, so a control
// byte in one never starts a kludge line of the reply.
TEST(HostileInput, RequestsAreReadInBlocksAndHugeOnesRefusedUnread) {
  Fenced fence;
  Hub& hub = *fence.hub;
  std::string mail = hub.tree / "mail/";
  const std::string head = "\x01INTL 2:240/1 2:240/6\r";
  std::string huge = Message("Bob", "Zovek", "WRONG", head + std::string(20 << 20, 'w') + "\r");
  WriteFile(mail + "2.msg", huge);
  RunResult r = hub.RunWith("zovek", {}, {"amgr"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(CountOf(hub.tree.LogMessages(), "AMGR: ERROR request '" + mail + "2.msg' has " +
                                                std::to_string(huge.size()) +
                                                " bytes, more than a request may hold (1048766), not read"),
            1)
      << ReadFile(hub.tree / "zovek.log");
  EXPECT_EQ(hub.Messages(), std::vector<std::string>{"2.msg"});  // no reply, the request kept
  ASSERT_EQ(unlink((mail + "2.msg").c_str()), 0);

  std::string filler;
  while (filler.size() < 900000) filler += "\x01" "FILLER a kludge line the request parser passes over\r";
  WriteFile(mail + "3.msg", Message("Bob", "Zovek", "SIXPW",
                                    head + filler + " \x01" "EVIL kludge\r%QUERY\r"));
  size_t before = hub.tree.LogMessages().size();
  r = hub.RunWith("zovek", {{"ZOVEK_FAIL_CALL", "read:5000"}}, {"amgr"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto log = hub.tree.LogMessages();
  for (size_t i = before; i < log.size(); ++i) EXPECT_EQ(log[i].find("ERROR"), std::string::npos) << log[i];
  std::string reply;
  for (const std::string& name : hub.Messages()) {
    std::string bytes = ReadFile(mail + name);
    if (bytes.find("End of arealink reply") != std::string::npos) reply = bytes;
  }
  ASSERT_FALSE(reply.empty()) << ReadFile(hub.tree / "zovek.log");
  EXPECT_NE(reply.find("List of subscribed areas"), std::string::npos);
  EXPECT_NE(reply.find("?EVIL"), std::string::npos);
  EXPECT_EQ(reply.find("\x01" "EVIL"), std::string::npos);
}

}  // namespace
