/*
 * Runs readRegularFile on real files, links and a FIFO in a temporary folder, which the fixture
 * makes before each test and deletes afterwards. One test walks a table of paths under a limit of
 * 8 bytes. The other reaches the check made while reading.
 */
#include "base/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tamrik {
namespace {

namespace fs = std::filesystem;

class ReadRegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tamrik-files-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  // remove_all deletes links themselves without following them, so /dev/zero is untouched.
  void TearDown() override { fs::remove_all(folder_); }
  fs::path file(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return folder_ / name;
  }
  fs::path folder_;
};

TEST_F(ReadRegularFileTest, ReadsARegularFileUpToItsLimitAndRefusesTheRestUnread) {
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_ / "zero");
  // A link to itself: open fails with ELOOP, which counts as refused, not failed.
  fs::create_symlink(folder_ / "loop", folder_ / "loop");
  struct Case {
    fs::path path;
    FileRead::Status status;
    std::string bytesOrProblem;
  };
  const std::vector<Case> cases{
      {file("exact", "12345678"), FileRead::Status::ok, "12345678"},
      {file("empty", ""), FileRead::Status::ok, ""},
      {file("over", "123456789"), FileRead::Status::refused, "is larger than 8 bytes"},
      {folder_ / "absent", FileRead::Status::missing, ""},
      {folder_, FileRead::Status::refused, "is not a regular file"},
      {fifo, FileRead::Status::refused, "is not a regular file"},  // would block a plain open
      {folder_ / "zero", FileRead::Status::refused, "is not a regular file"},
      {folder_ / "loop", FileRead::Status::refused, "is not a regular file"},
  };
  for (const Case& c : cases) {
    const FileRead read = readRegularFile(c.path, 8);
    EXPECT_EQ(read.status, c.status) << c.path;
    // A missing file leaves `problem` empty, hence the "" expected for "absent".
    EXPECT_EQ(read.status == FileRead::Status::ok ? read.bytes : read.problem, c.bytesOrProblem) << c.path;
  }
}

// A file whose size the system reports as zero may still hold more than the limit.
TEST_F(ReadRegularFileTest, CountsWhatItReadsAgainstTheLimit) {
  // A reported size of 0 passes the fstat check; the first read then returns more than the 16
  // bytes left.
  const FileRead status = readRegularFile("/proc/self/status", 16);
  EXPECT_EQ(status.status, FileRead::Status::refused);
  EXPECT_EQ(status.problem, "is larger than 16 bytes");
}

}  // namespace
}  // namespace tamrik
