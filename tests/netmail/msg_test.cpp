// Stored messages: the header's bytes, the numbering of the netmail directory,
// file attaches as whole files under fresh names, the reply head, and the
// addresses read from a message's control lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "netmail/msg.h"
#include "netmail/msg_numbers.h"
#include "netmail/msg_read.h"
#include "netmail/msg_reply.h"
#include "netmail/msg_store.h"
#include "netmail/route.h"
#include "platform/platform.h"
#include "tests/support/netmail_fixture.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// ------------------------------------------------------------ header layout

TEST(MsgHeaderLayout, PacksEveryFieldAtItsOffsetLittleEndian) {
  MsgHeader h;
  // Clearing the struct first gives the bytes behind the text terminators a known zero, which the
  // comparison of the whole struct at the end relies on.
  memset(&h, 0, sizeof h);
  CopyBounded(h.fromUserName, "From Name", sizeof h.fromUserName);
  CopyBounded(h.toUserName, "To Name", sizeof h.toUserName);
  CopyBounded(h.subject, "The subject", sizeof h.subject);
  CopyBounded(h.dateTime, "05 Feb 95  13:56:16", sizeof h.dateTime);
  // The pointers stand in the order of the packed words, so entry i belongs at offset 164 + 2 * i.
  // A word moved in the list fails the byte checks below.
  uint16_t* words[] = {&h.timesRead, &h.destNode,  &h.origNode, &h.cost,    &h.origNet,
                       &h.destNet,   &h.destZone,  &h.origZone, &h.destPoint, &h.origPoint,
                       &h.replyTo,   &h.attribute, &h.nextReply};
  // The 26 bytes all differ, so a swapped byte pair or a misplaced word shows: i = 0 gives 0x0110,
  // stored as 10 01, and i = 12 gives 0x0D1C, stored as 1C 0D.
  for (int i = 0; i < 13; i++) *words[i] = static_cast<uint16_t>(0x0100 * (i + 1) + 0x10 + i);

  unsigned char raw[kMsgHeaderSize];
  // The filler is not zero, so a byte that PackMsgHeader leaves unwritten stays 0xEE and fails the
  // zero checks at the subject's bytes 11 and 71.
  memset(raw, 0xEE, sizeof raw);
  PackMsgHeader(&h, raw);
  std::string bytes(reinterpret_cast<char*>(raw), sizeof raw);

  EXPECT_EQ(TextAt(bytes, 0, 36), "From Name");
  EXPECT_EQ(TextAt(bytes, 36, 36), "To Name");
  EXPECT_EQ(TextAt(bytes, 72, 72), "The subject");
  EXPECT_EQ(TextAt(bytes, 144, 20), "05 Feb 95  13:56:16");
  EXPECT_EQ(bytes[72 + 11], '\0');  // the rest of a field is zero
  EXPECT_EQ(bytes[143], '\0');
  for (int i = 0; i < 13; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<unsigned char>(bytes[164 + 2 * i]), 0x10 + i);  // low byte first
    EXPECT_EQ(static_cast<unsigned char>(bytes[165 + 2 * i]), i + 1);
  }

  // Left uninitialised on purpose of the check: memcmp covers the whole struct, so UnpackMsgHeader
  // has to set the tails of the text fields too, not just the characters up to the zero byte.
  MsgHeader back;
  UnpackMsgHeader(raw, &back);
  EXPECT_EQ(memcmp(&back, &h, sizeof h), 0);
}

// A field filled to its last byte loses that byte to the terminator: 36 bytes give 35 characters,
// 72 give 71 and 20 give 19. The letter A is 0x41, hence the attribute 0x4141.
TEST(MsgHeaderLayout, UnpackCutsTextFieldsWithoutZeroByte) {
  unsigned char raw[kMsgHeaderSize];
  memset(raw, 'A', sizeof raw);
  MsgHeader h;
  UnpackMsgHeader(raw, &h);
  EXPECT_EQ(std::string(h.fromUserName), std::string(35, 'A'));
  EXPECT_EQ(std::string(h.toUserName), std::string(35, 'A'));
  EXPECT_EQ(std::string(h.subject), std::string(71, 'A'));
  EXPECT_EQ(std::string(h.dateTime), std::string(19, 'A'));
  EXPECT_EQ(h.attribute, 0x4141);

  // Bytes after a zero byte (as another tosser leaves them) are not part of the text.
  memcpy(raw, "Ann\0garbage", 11);
  // The same struct is used again, with its name still full of A from the first call. Index 4 must
  // now be zero, neither that old A nor the g in the raw bytes, so the tail is cleared as well.
  UnpackMsgHeader(raw, &h);
  EXPECT_STREQ(h.fromUserName, "Ann");
  EXPECT_EQ(h.fromUserName[4], '\0');
}

class MsgFileTest : public NetmailTest {};

TEST_F(MsgFileTest, ReadMsgHeaderNeedsAllHeaderBytes) {
  MessageSpec spec;
  spec.to = "Zovek";
  std::string bytes = MessageBytes(spec);
  MsgHeader h;
  // One byte short of a header: the last word lies at offsets 188 and 189, so 190 bytes are
  // needed. A short file and an absent one both give 0.
  WriteFile(mail + "/1.msg", bytes.substr(0, 189));
  EXPECT_EQ(ReadMsgHeader((mail + "/1.msg").c_str(), &h), 0);
  EXPECT_EQ(ReadMsgHeader((mail + "/none.msg").c_str(), &h), 0);
  WriteFile(mail + "/2.msg", bytes);
  ASSERT_EQ(ReadMsgHeader((mail + "/2.msg").c_str(), &h), 1);
  EXPECT_STREQ(h.toUserName, "Zovek");
  EXPECT_EQ(h.origNode, 5);
}

// ------------------------------------------------------------ numbering

TEST_F(MsgFileTest, NextMsgNumberIsAboveEveryMessageNameInAnyCase) {
  // Numbers start at 2 even in an empty directory. Otherwise the result is the highest leading
  // number of a .msg name plus one, compared as a number: 5.MSG and 12.msg give 13. The top value
  // 2147483647 has no successor in an int32_t, so it is ignored and 9.msg decides, giving 10.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int32_t next;
  } cases[] = {
      {"empty", {}, 2},
      {"mixed case and a name without digits", {"5.MSG", "12.msg", "notes.MSG"}, 13},
      {"one to seven", {"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG", "6.MSG", "7.MSG"}, 8},
      {"other extensions do not count", {"3.msg", "99.txt", "50.MSG.bak", "40"}, 4},
      {"leading digits only", {"20abc.Msg", "7.msg"}, 21},
      {"the top of the range is passed over", {"2147483647.msg", "9.msg"}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory per case with the same MessageDir record: what the record learned about one
    // directory must not leak into the next, such as 13 from the second case into the third, which
    // expects 8.
    TempDir dir;
    for (const auto& f : c.files) WriteFile(dir / f, "x");
    EXPECT_EQ(NextMsgNumber(&messages, dir.path.c_str()), c.next);
  }
  // A directory that cannot be read looks like an empty one here. The error comes out later, when
  // the message file is opened.
  EXPECT_EQ(NextMsgNumber(&messages, (tmp / "missing").c_str()), 2);
  // The names alone tell, without a look at each entry: a name that is no
  // message (a directory, a link to nothing) cannot be linked over either.
  TempDir dir;
  WriteFile(dir / "7.msg", "x");
  std::filesystem::create_directory(dir / "40.MSG");
  std::filesystem::create_symlink("gone", dir / "41.msg");
  EXPECT_EQ(NextMsgNumber(&messages, dir.path.c_str()), 42);
}

// A power loss leaves empty messages, linked before their data reached the
// disk: those unchanged for a minute go, a fresh one (a program may be
// writing it) and every message with data stay.
TEST_F(MsgFileTest, EmptyMessagesLeftForAMinuteAreRemoved) {
  auto now = std::filesystem::file_time_type::clock::now();
  // Three conditions must meet before a file goes: a message name, no data and an age of at least
  // a minute. 3.MSG, 4.msg and 5.txt each miss exactly one of them.
  struct Case {
    const char* name;
    std::string bytes;
    int ageSeconds;
    bool stays;
  } cases[] = {{"2.msg", "", 120, false}, {"3.MSG", "", 0, true}, {"4.msg", "x", 120, true},
               {"5.txt", "", 120, true}};
  for (const Case& c : cases) {
    WriteFile(mail + "/" + c.name, c.bytes);
    // The age is set after the write, because writing the file sets its time to now.
    std::filesystem::last_write_time(mail + "/" + c.name, now - std::chrono::seconds(c.ageSeconds));
  }
  // The result is the number of files removed, here 2.msg alone.
  EXPECT_EQ(RemoveEmptyMessages(&log, &messages, mail.c_str()), 1);
  for (const Case& c : cases) EXPECT_EQ(FileExists(mail + "/" + c.name), c.stays) << c.name;
}

// ------------------------------------------------------------ file attaches

// The text of a message, with its MSGID time replaced by "T" (checked to be
// now, or ahead of it by the messages this process wrote within a second).
std::string TextWithoutTime(const std::string& bytes) {
  std::string text = bytes.substr(kMsgHeaderSize);
  size_t at = text.find("\x01MSGID: ");
  if (at == std::string::npos) return text;
  // The prefix with its 0x01 byte is 8 bytes long, so the search starts at the address. The
  // address has no blank in it, so the next one stands right before the stamp.
  size_t space = text.find(' ', at + 8);
  size_t end = text.find('\r', space);
  std::string hex = text.substr(space + 1, end - space - 1);
  EXPECT_EQ(hex.size(), 8u) << hex;
  long stamp = strtol(hex.c_str(), nullptr, 16);
  long now = static_cast<long>(time(nullptr));
  // Five seconds below now leave room for a slow test. The limit above is a whole day, since the
  // serials may run ahead of the clock when many are drawn.
  EXPECT_GE(stamp, now - 5);
  EXPECT_LE(stamp, now + 86400);
  // Only the stamp is replaced, so callers can still compare the rest of the text byte for byte.
  return text.replace(space + 1, end - space - 1, "T");
}

TEST_F(MsgFileTest, FileAttachToPointHasHeaderAndControlLinesInOrder) {
  std::string file = tmp / "FILE.ZIP";
  WriteFile(file, "data");
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5.1");
  ASSERT_EQ(WriteFileAttach(Route(), file.c_str(), &orig, &dest, 0x0191, "DIR"), 1);

  ASSERT_EQ(ListDir(mail), std::vector<std::string>{"2.msg"});
  std::string bytes = ReadFile(mail + "/2.msg");
  ASSERT_GT(bytes.size(), 190u);
  EXPECT_EQ(TextAt(bytes, 0, 36), "Zovek " + std::string(kVersionText));
  EXPECT_EQ(TextAt(bytes, 36, 36), "Sysop");
  EXPECT_EQ(TextAt(bytes, 72, 72), file);
  EXPECT_EQ(TextAt(bytes, 144, 20).size(), 19u);
  EXPECT_EQ(WordAt(bytes, 164), 0);    // timesRead
  EXPECT_EQ(WordAt(bytes, 166), 5);    // destNode
  EXPECT_EQ(WordAt(bytes, 168), 1);    // origNode
  EXPECT_EQ(WordAt(bytes, 170), 0);    // cost
  EXPECT_EQ(WordAt(bytes, 172), 240);  // origNet
  EXPECT_EQ(WordAt(bytes, 174), 240);  // destNet
  EXPECT_EQ(WordAt(bytes, 176), 2);    // destZone
  EXPECT_EQ(WordAt(bytes, 178), 2);    // origZone
  EXPECT_EQ(WordAt(bytes, 180), 1);    // destPoint
  EXPECT_EQ(WordAt(bytes, 182), 0);    // origPoint
  EXPECT_EQ(WordAt(bytes, 184), 0);    // replyTo
  EXPECT_EQ(WordAt(bytes, 186), 0x0191);
  EXPECT_EQ(WordAt(bytes, 188), 0);
  // INTL names the destination before the origin, both without points. A point goes into TOPT or
  // FMPT, and the line is left out for point 0, as for the origin here, while MSGID writes the .0
  // out. The literal is split before FLAGS because F is a hex digit and would otherwise become
  // part of the \x01 escape.
  EXPECT_EQ(TextWithoutTime(bytes),
            "\x01INTL 2:240/5 2:240/1\r\x01TOPT 1\r\x01MSGID: 2:240/1.0 T\r"
            "\x01PID: Zovek " + std::string(kVersionText) + "\r\x01" "FLAGS DIR\r");
  EXPECT_NE(bytes.back(), '\0');
  EXPECT_TRUE(Logged("Creating file attach message '" + mail + "/2.msg'"));
}

TEST_F(MsgFileTest, FileAttachFromPointWithoutFlagsAndNextNumbers) {
  WriteFile(mail + "/7.MSG", "older");
  FidoAddress orig = Addr("2:240/1.3");
  FidoAddress dest = Addr("1:100/2");
  // This file is not created: the attach is written for a path that names nothing on disk.
  std::string file = tmp / "A.TIC";
  // Null flags leave the FLAGS line out altogether, as 8.msg shows beside 9.msg. The destination
  // has no point, so neither message has a TOPT line.
  ASSERT_EQ(WriteFileAttach(Route(), file.c_str(), &orig, &dest, 0x0193, nullptr), 1);
  ASSERT_EQ(WriteFileAttach(Route(), file.c_str(), &orig, &dest, 0x0193, "DIR KFS"), 1);
  EXPECT_EQ(ListDir(mail), (std::vector<std::string>{"7.MSG", "8.msg", "9.msg"}));
  EXPECT_EQ(ReadFile(mail + "/7.MSG"), "older");
  EXPECT_EQ(TextWithoutTime(ReadFile(mail + "/8.msg")),
            "\x01INTL 1:100/2 2:240/1\r\x01" "FMPT 3\r\x01MSGID: 2:240/1.3 T\r\x01PID: Zovek " + std::string(kVersionText) + "\r");
  EXPECT_EQ(TextWithoutTime(ReadFile(mail + "/9.msg")),
            "\x01INTL 1:100/2 2:240/1\r\x01" "FMPT 3\r\x01MSGID: 2:240/1.3 T\r\x01PID: Zovek " + std::string(kVersionText) + "\r"
            "\x01" "FLAGS DIR KFS\r");
}

TEST_F(MsgFileTest, FileAttachNeverReplacesATakenName) {
  // 2.msg is taken by something the number scan does not count (as when another
  // program creates it between scan and create); an old temporary lies around too.
  MakeDirs(mail + "/2.msg");
  WriteFile(mail + "/.zovek0.tmp", "left by a crash");
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5");
  std::string file = tmp / "X.ZIP";
  // The attach goes to 3.msg, and both obstacles stay as they were: the directory is not replaced,
  // and the old temporary is neither reused nor cleaned up.
  ASSERT_EQ(WriteFileAttach(Route(), file.c_str(), &orig, &dest, 0x0191, "DIR"), 1);
  EXPECT_EQ(ListDir(mail), (std::vector<std::string>{".zovek0.tmp", "2.msg", "3.msg"}));
  EXPECT_EQ(TextAt(ReadFile(mail + "/3.msg"), 72, 72), file);
  EXPECT_EQ(ReadFile(mail + "/.zovek0.tmp"), "left by a crash");
}

TEST_F(MsgFileTest, FileAttachSubjectIsThePathOnDisk) {
  // A DOS-form path in other case names the file that exists.
  MakeDirs(tmp / "files");
  WriteFile(tmp / "files/readme.txt", "x");
  // Only the part below the temporary folder is changed in case and separators. The subject must
  // carry the spelling found on disk, since the path is matched there without regard to case.
  std::string dosPath = tmp.path + "\\FILES\\README.TXT";
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5");
  ASSERT_EQ(WriteFileAttach(Route(), dosPath.c_str(), &orig, &dest, 0x0191, "DIR"), 1);
  EXPECT_EQ(TextAt(ReadFile(mail + "/2.msg"), 72, 72), tmp / "files/readme.txt");
}

TEST_F(MsgFileTest, FileAttachRefusesAPathLongerThanTheSubject) {
  std::string dir = tmp.path + "/";
  // The names below are padded to a total of 71 and 72 bytes. A folder path longer than that would
  // make the unsigned subtraction wrap to a huge length; the limit of 60 leaves at least 11 bytes
  // for the name.
  if (dir.size() > 60) GTEST_SKIP() << "temporary folder path too long for this case";
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5");
  std::string fits = dir + std::string(71 - dir.size(), 'f');
  std::string tooLong = dir + std::string(72 - dir.size(), 'g');
  ASSERT_EQ(fits.size(), 71u);

  // A path that does not fit is refused whole, not cut, since a shortened subject would name
  // another file. The log has to show the complete path.
  EXPECT_EQ(WriteFileAttach(Route(), tooLong.c_str(), &orig, &dest, 0x0191, "DIR"), 0);
  EXPECT_TRUE(ListDir(mail).empty());
  EXPECT_TRUE(LoggedAnywhere("ERROR"));
  EXPECT_TRUE(LoggedAnywhere(tooLong));

  // The refused attach used up no number, so this one still becomes 2.msg.
  ASSERT_EQ(WriteFileAttach(Route(), fits.c_str(), &orig, &dest, 0x0191, "DIR"), 1);
  EXPECT_EQ(TextAt(ReadFile(mail + "/2.msg"), 72, 72), fits);
}

TEST_F(MsgFileTest, FileAttachThatCannotBeCreatedFails) {
  CopyBounded(config.mail, (tmp / "no-such-dir").c_str(), sizeof config.mail);
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5");
  std::string file = tmp / "X.ZIP";
  EXPECT_EQ(WriteFileAttach(Route(), file.c_str(), &orig, &dest, 0x0191, "DIR"), 0);
  // The missing directory counts as empty, so number 2 is chosen and the failure shows at the
  // open. The log names the message's final path, not a temporary one.
  EXPECT_TRUE(Logged("ERROR opening [w] '" + tmp / "no-such-dir" + "/2.msg': No such file or directory"));
}

// ------------------------------------------------------------ reply head

TEST_F(MsgFileTest, ReplyHeadNamesTheSysopAndLeavesZonesToTheControlLines) {
  // A name ending in a small s takes the apostrophe alone; the test is for case, so JAMES still
  // gets 's. The field holds 35 characters plus the zero byte, so the long name is cut there and
  // loses the whole suffix.
  struct Case {
    const char* sysop;
    const char* from;
  } cases[] = {
      {"Charles", "Charles' Zovek"},
      {"John", "John's Zovek"},
      {"JAMES", "JAMES's Zovek"},
      {"", "'s Zovek"},
      {"A very long sysop name that does not fit", "A very long sysop name that does no"},
  };
  // The reply runs from our address to the sender of the request, so the sender's net 100 and node
  // 5 land in the destination words and in the first word of INTL.
  FidoAddress ours = Addr("2:240/1.2");
  FidoAddress sender = Addr("1:100/5.3");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sysop);
    std::string bytes = ReplyHeadBytes(&log, &serials, &ours, &sender, c.sysop, "Ann Link", 0x0101);
    EXPECT_EQ(TextAt(bytes, 0, 36), c.from);
    EXPECT_EQ(TextAt(bytes, 36, 36), "Ann Link");
    EXPECT_EQ(TextAt(bytes, 72, 72), "Reply to area control message");
    EXPECT_EQ(WordAt(bytes, 166), 5);
    EXPECT_EQ(WordAt(bytes, 168), 1);
    EXPECT_EQ(WordAt(bytes, 172), 240);
    EXPECT_EQ(WordAt(bytes, 174), 100);
    // Destination zone, origin zone, destination point and origin point, in that order. A file
    // attach fills these words, but a reply head leaves them zero.
    for (size_t offset = 176; offset <= 182; offset += 2) EXPECT_EQ(WordAt(bytes, offset), 0);
    EXPECT_EQ(WordAt(bytes, 186), 0x0101);
    // The head ends right after the PID text, without the carriage return that closes the lines
    // before it.
    EXPECT_EQ(TextWithoutTime(bytes),
              "\x01INTL 1:100/5 2:240/1\r\x01" "FMPT 2\r\x01TOPT 3\r\x01MSGID: 2:240/1.2 T\r"
              "\x01PID: Zovek " + std::string(kVersionText));
  }
}

// ------------------------------------------------------------ addresses

TEST_F(MsgFileTest, AddressesComeFromHeaderAndControlLines) {
  // INTL supplies zones only: "3:1/1" sets the destination zone to 3 while net and node stay 240/1
  // from the header. Words that are no number leave 0. Stray bytes before a control word hide it,
  // so the binary case keeps zone 0 but still finds TOPT on its next line. In the long line, TOPT
  // counts because a new piece starts after 253 bytes.
  struct Case {
    const char* name;
    std::string text;
    const char* orig;
    const char* dest;
  } cases[] = {
      {"CR lines", "\x01INTL 2:240/1 1:100/5\r\x01" "FMPT 3\r\x01TOPT 7\rHello\r", "1:100/5.3",
       "2:240/1.7"},
      {"CR LF lines", "\x01INTL 2:240/1 1:100/5\r\n\x01" "FMPT 3\r\n\x01TOPT 7\r\nHello\r\n",
       "1:100/5.3", "2:240/1.7"},
      {"no control lines", "Hello\r", "0:100/5.0", "0:240/1.0"},
      {"no text at all", "", "0:100/5.0", "0:240/1.0"},
      {"garbage numbers", "\x01INTL\r\x01" "FMPT abc\r\x01TOPT -x\r", "0:100/5.0", "0:240/1.0"},
      {"one word of INTL", "\x01INTL 3:1/1\r", "0:100/5.0", "3:240/1.0"},
      {"kludge words without 0x01 count too", "intl 4 5\rFmPt 9\r", "5:100/5.9", "4:240/1.0"},
      {"the last line wins", "\x01TOPT 1\r\x01TOPT 2\r", "0:100/5.0", "0:240/1.2"},
      {"binary bytes and NUL", std::string("\xff\xfe\x00\x01INTL 2:1/1 2:1/2\r\x01TOPT 6\r\x00", 30),
       "0:100/5.0", "0:240/1.6"},
      {"a long line is read in pieces", std::string(253, 'x') + "TOPT 4\r", "0:100/5.0",
       "0:240/1.4"},
  };
  // Net and node come from these header fields in each case, so differences between the expected
  // addresses stem from the text alone.
  MessageSpec spec;
  spec.origNet = 100;
  spec.origNode = 5;
  spec.destNet = 240;
  spec.destNode = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spec.text = c.text;
    std::string path = mail + "/2.msg";
    WriteFile(path, MessageBytes(spec));
    MsgHeader header;
    ASSERT_EQ(ReadMsgHeader(path.c_str(), &header), 1);
    FidoAddress orig = {0, 0, 0, 0};
    FidoAddress dest = {0, 0, 0, 0};
    ASSERT_EQ(ReadMsgAddresses(path.c_str(), &header, &orig, &dest), 1);
    char text[32];
    FormatAddress(&orig, text);
    EXPECT_STREQ(text, c.orig);
    FormatAddress(&dest, text);
    EXPECT_STREQ(text, c.dest);
  }
  MsgHeader header;
  memset(&header, 0, sizeof header);
  FidoAddress orig = {0, 0, 0, 0};
  FidoAddress dest = {0, 0, 0, 0};
  // The header is passed in ready made, so the 0 here comes from the message text that cannot be
  // read.
  EXPECT_EQ(ReadMsgAddresses((mail + "/missing.msg").c_str(), &header, &orig, &dest), 0);
}

}  // namespace
