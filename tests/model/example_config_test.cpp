// The example configuration that is installed for sysops reads as the model
// its comments describe.
#include <gtest/gtest.h>

#include "tests/support/config_fixture.h"
#include "tests/support/testsupport.h"

namespace {

// Feeds the example configuration from the source tree through the fixture's reader and compares a
// text dump of the resulting model with the one expected here. An empty text or a failed read ends
// the test at once, as there would be no model worth comparing. A changed value in the example
// needs the same change in the expected dump.
TEST_F(ConfigTest, InstalledExampleReadsAsItsCommentsSay) {
  std::string example = ReadFile(std::string(ZOVEK_SOURCE_DIR) + "/doc/zovek.cfg.example");
  ASSERT_FALSE(example.empty());
  ASSERT_EQ(Read(example), 1);
  // The whole dump is one string, so the order of areas, nodes and links counts as much as their
  // values. Adjacent literals join: an area's line spans two of them, and only the second ends it
  // with a line feed.
  EXPECT_EQ(DescribeModel(&config),
            "WILDCAT=/srv/bbs\n"
            "WC3\n"
            "INFILES=/srv/fido/in\n"
            "OUTFILES=/srv/fido/out\n"
            "MAIL=/srv/fido/netmail\n"
            "MAINADDRESS=2:240/1\n"
            "main=2:240/1.0\n"
            "NEWFILESLIST=/srv/bbs/newfiles.lst\n"
            "SYSOP=Jane Q. Sysop\n"
            "REPORT=newfiles.rpt\n"
            "LOGO=/srv/bbs/logo.txt\n"
            "BSO=/srv/fido/outbound\n"
            "DUPEDAYS=30\n"
            "announce dir=/srv/fido/netmail to=Jane_Q._Sysop@2:240/1 area= groups=\n"
            "aka 2:240/1.0\n"
            "aka 2:240/100.0\n"
            "link 2:240/5.0 pw=UPLINKPW groups=@AB\n"
            "link 2:240/6.0 pw=DOWNPW groups=A\n"
            "link 2:240/7.1 pw= groups=\n"
            "uplink 2:240/5.0 robot=FileFix pw=ROBOTPW list=/srv/fido/lists/FILEBONE.NA groups=A leave\n"
            "area UTILS dir=/srv/bbs/files/utils number=3 flags=0 groups=A aka=2:240/1.0 "
            "report=newfiles.rpt desc=Utilities for the sysop\n"
            "  node 2:240/5.0 pw=UPLINKPW flags=*&\n"
            "  node 2:240/6.0 pw=DOWNPW flags=\n"
            "  node 2:240/7.1 pw=POINTPW flags=H\n"
            "area NODELIST dir=/srv/bbs/files/nodelist number=12 flags=14 groups=B aka=2:240/1.0 "
            "report=nodelist.rpt desc=Weekly nodelist of the zone\n"
            "  node 2:240/5.0 pw=UPLINKPW flags=*&\n"
            "  node 2:240/6.0 pw=DOWNPW flags=C\n"
            "area FILEBONE dir=/srv/fido/out number=0 flags=1 groups=AB aka=2:240/100.0 "
            "report=newfiles.rpt desc=Passed on to the links, not imported\n"
            "  node 2:240/5.0 pw=UPLINKPW flags=*\n"
            "  node 2:240/6.0 pw=DOWNPW flags=T\n");
  // Checked even when the dump differs, since EXPECT goes on after a failure; a message left here
  // fails the test although the model matches.
  EXPECT_TRUE(messages.empty());
}

}  // namespace
