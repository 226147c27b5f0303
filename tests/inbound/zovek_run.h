// The fixture of the end-to-end runs of this folder: a fresh BBS tree with a
// stand-in WCFILE on the PATH, one run of zovek in it and its result.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bbs_tree.h"

class ZovekRun : public ::testing::Test {
 protected:
  BbsTree tree;
  std::string path = tree.InstallWcfile();
  RunResult result;

  // Runs zovek in the tree; fails the test when it does not exit with 0.
  void RunZovek() {
    result = tree.RunBin("zovek", {}, path);
    ASSERT_EQ(result.status, 0) << result.out;
  }
  std::string At(const std::string& rel) const { return tree / rel; }
};
