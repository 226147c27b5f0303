// One release number everywhere: the build's project version, the programs'
// own (their logs, banners, messages and --version), every manual page and
// the Debian changelog name the same release, in the form N.NN the banners
// print.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/testsupport.h"
#include "toolbox/notice.h"

namespace {

TEST(Release, TheBuildThePagesAndThePackageNameTheProgramsRelease) {
  const std::string release = kVersionText;
  EXPECT_TRUE(std::regex_match(release, std::regex("[0-9]\\.[0-9]{2}"))) << release;
  EXPECT_EQ(release, ZOVEK_PROJECT_VERSION);

  const std::string source = ZOVEK_SOURCE_DIR;
  std::string changelog = ReadFile(source + "/debian/changelog");
  EXPECT_EQ(changelog.rfind("zovek (" + release + "-", 0), 0u) << changelog.substr(0, changelog.find('\n'));

  int pages = 0;
  for (const std::string& name : ListDir(source + "/man")) {
    std::string page = ReadFile(source + "/man/" + name);
    std::smatch th;
    ASSERT_TRUE(std::regex_search(page, th, std::regex("^\\.TH [^\\n]*\"Zovek ([^\"]*)\"")))
        << name << " has no .TH line naming the release";
    EXPECT_EQ(th[1].str(), release) << name;
    ++pages;
  }
  EXPECT_GE(pages, 5);
}

}  // namespace
