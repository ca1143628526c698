// Files from outside, opened and read safely: a descriptor closed on scope exit, and a reader that
// reads only a regular file of bounded size, so that whatever stands at the path can neither block the
// caller (a FIFO without a writer) nor fill its memory (a link to /dev/zero, a file still growing).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

namespace tamrik {

// A file descriptor closed on scope exit.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool close();

 private:
  int fd_;
};

struct FileRead {
  enum class Status { ok, missing, refused, failed };
  Status status = Status::ok;
  std::string bytes;    // ok: the whole file
  std::string problem;  // refused: "is not a regular file" or "is larger than <limit> bytes";
                        // failed: "cannot open|read <path>: <system error>"
};

// The whole of the regular file at `path` (a link counts as what it points to) when it holds at most
// `limit` bytes. Anything else is refused before a byte is read: a FIFO, a device, a socket, a folder, a
// loop of links, or a file larger than the limit (counted while reading too, since the size may grow or
// a special file may report none).
FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit);

// "<what> <path>: <strerror(error)>", the form of every system error message about a file.
std::string systemError(const std::string& what, const std::filesystem::path& path, int error);

}  // namespace tamrik
