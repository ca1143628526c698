#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tamrik {

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileHandle::close() { return ::close(std::exchange(fd_, -1)) == 0; }

std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit) {
  const auto refused = [](std::string why) { return FileRead{FileRead::Status::refused, {}, std::move(why)}; };
  const auto failed = [](std::string why) { return FileRead{FileRead::Status::failed, {}, std::move(why)}; };
  const std::string notRegular = "is not a regular file";
  const std::string tooLarge = "is larger than " + std::to_string(limit) + " bytes";

  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. A regular file reads the
  // same either way. Asking the open file what it is leaves no moment in which the path could be
  // swapped for something else.
  FileHandle handle(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!handle.isOpen()) {
    if (errno == ENOENT) return {FileRead::Status::missing, {}, {}};
    // A socket, a device without a driver, or a loop of links: nothing that could be read.
    if (errno == ENXIO || errno == ELOOP) return refused(notRegular);
    return failed(systemError("cannot open", path, errno));
  }
  struct stat info {};
  if (::fstat(handle.get(), &info) != 0) return failed(systemError("cannot read", path, errno));
  if (!S_ISREG(info.st_mode)) return refused(notRegular);
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return refused(tooLarge);
  FileRead result;
  char buffer[16384];
  while (true) {
    const ssize_t count = ::read(handle.get(), buffer, sizeof buffer);
    if (count == 0) return result;
    if (count < 0) {
      if (errno == EINTR) continue;
      return failed(systemError("cannot read", path, errno));
    }
    if (static_cast<std::size_t>(count) > limit - result.bytes.size()) return refused(tooLarge);
    result.bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace tamrik
