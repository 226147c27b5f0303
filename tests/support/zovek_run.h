// The fixture of the end-to-end runs of this folder: a fresh BBS tree with a
// stand-in WCFILE on the PATH, one run of zovek in it and its result.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/bbs_tree.h"

class ZovekRun : public ::testing::Test {
 protected:
  BbsTree tree;
  std::string path = tree.InstallWcfile();
  RunResult result;

  // Runs zovek in the tree; fails the test when it does not exit with status.
  void RunZovek(int status = 0) {
    result = tree.RunBin("zovek", {}, path);
    ASSERT_EQ(result.status, status) << result.out;
  }
  // The same as a user that permission bits hold (nobody when the tests run
  // as root), with every directory of the tree open to it but `closed`, which
  // it may only read.
  void RunZovekHeldOutOf(const std::string& closed, int status) {
    OpenToEveryone(tree.root());
    chmod(At(closed).c_str(), 0555);
    RunSpec spec;
    spec.program = "zovek";
    spec.cwd = tree.root();
    spec.env["PATH"] = path;
    spec.env["WCNODEID"] = "\x01unset";
    spec.asNobody = true;
    result = ::Run(spec);
    chmod(At(closed).c_str(), 0777);
    ASSERT_EQ(result.status, status) << result.out;
  }
  std::string At(const std::string& rel) const { return tree / rel; }
};
