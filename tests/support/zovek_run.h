// The fixture of the end-to-end runs of this folder: a fresh BBS tree with a
// stand-in WCFILE on the PATH, one run of zovek in it and its result.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/bbs_tree.h"
#include "tests/support/testsupport.h"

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
  // Runs zovek in the tree under strace, the calls of the comma-separated
  // list syscalls written to calls; fails the test unless it exits with 0.
  void RunZovekUnderStrace(const std::string& calls, const std::string& syscalls) {
    RunSpec run;
    run.program = "/usr/bin/strace";
    run.args = {"-f", "-qq", "-o", calls, "-e", "trace=" + syscalls, BinPath("zovek")};
    run.cwd = tree.root();
    run.env["PATH"] = path;
    run.env["WCNODEID"] = "\x01unset";
    // A sanitized build's leak check cannot run under strace; the other runs check leaks.
    run.env["ASAN_OPTIONS"] = "detect_leaks=0";
    result = ::Run(run);
    ASSERT_EQ(result.status, 0) << result.out;
  }
  std::string At(const std::string& rel) const { return tree / rel; }
};
