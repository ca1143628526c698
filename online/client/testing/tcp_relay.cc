/*
 * Relays TCP connections on one background thread, which polls a listening socket and both ends of
 * every accepted connection and copies what one end sends to the other. Callers steer it by
 * editing flags under the mutex: change() makes the edit, writes to a pipe to wake the poll, and
 * waits until the loop has read the new settings. Connected pairs are added and removed by that
 * thread alone, under the lock, so it may read them without locking while a caller holding the
 * lock may shut them down. Destruction takes the same route, then joins the thread before closing
 * anything.
 */
#include "online/client/testing/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tamrik::online::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Writes all of `size` bytes; false when the connection failed.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would
    // end the process.
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

class TcpRelay::Worker {
 public:
  explicit Worker(std::uint16_t targetPort) : targetPort_(targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Binding port 0 lets the kernel choose, so getsockname() has to read the real port back into
    // address.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_.data(), O_CLOEXEC) != 0) {
      // Read before close(), which may change errno.
      const std::string why = std::strerror(errno);
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("the relay cannot listen: " + why);
    }
    port_ = ntohs(address.sin_port);
    // Started in the body, when every member is built: the loop uses the mutex and condition
    // variable declared after thread_.
    thread_ = std::thread([this] { run(); });
  }

  ~Worker() {
    change([](Worker& self) { self.stopping_ = true; });
    thread_.join();
    for (const Pair& pair : pairs_) {
      ::close(pair.client);
      ::close(pair.server);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  std::uint16_t port() const { return port_; }

  // Applies `edit` to the settings and waits until the thread has taken it in, so that it holds from
  // the moment the call returns.
  template <typename Edit>
  void change(Edit edit) {
    std::unique_lock lock(mutex_);
    edit(*this);
    const std::uint64_t wanted = ++generation_;
    const char nudge = 1;
    (void)::write(wake_[1], &nudge, 1);
    // A stopping loop leaves without taking in the generation, so finished_ ends the wait then.
    // With >=, one pass that sees generation 6 also releases a caller waiting for 5.
    seen_.wait(lock, [&] { return seenGeneration_ >= wanted || finished_; });
  }

  // Under the lock: both ends of every relayed connection shut, so that each peer sees its end now.
  void shutAll() {
    // shutdown() keeps the descriptors open because the thread may be polling them; the thread
    // then reads the end of the stream and closes them itself.
    for (const Pair& pair : pairs_) {
      ::shutdown(pair.client, SHUT_RDWR);
      ::shutdown(pair.server, SHUT_RDWR);
    }
  }

  bool refusing_ = false;
  bool frozen_ = false;
  bool stopping_ = false;
  std::atomic<std::uint64_t> bytesToClients_ = 0;

 private:
  struct Pair {
    int client;
    int server;
  };

  void run() {
    std::vector<char> buffer(16 * 1024);
    for (;;) {
      bool frozen = false;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        frozen = frozen_;
        seenGeneration_ = generation_;
        seen_.notify_all();
      }
      // Slot 0 is the pipe, slot 1 the listener, and pair i has slots 2 + 2i and 3 + 2i, so pair 1
      // has 4 and 5. While frozen only the pipe is polled, and waiting bytes stay in the kernel.
      std::vector<pollfd> polled{{wake_[0], POLLIN, 0}};
      if (!frozen) {
        polled.push_back({listener_, POLLIN, 0});
        for (const Pair& pair : pairs_) {
          polled.push_back({pair.client, POLLIN, 0});
          polled.push_back({pair.server, POLLIN, 0});
        }
      }
      // An interrupted poll leaves every revents at zero, so the pass does nothing.
      if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) break;
      if (polled[0].revents != 0) {
        char drained[64];
        (void)::read(wake_[0], drained, sizeof drained);
        continue;  // the settings may have changed: look again before moving anything
      }
      if (frozen) continue;
      std::vector<std::size_t> ended;
      for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const Pair& pair = pairs_[i];
        for (const auto& [from, to, revents] : {std::tuple{pair.client, pair.server, polled[2 + 2 * i].revents},
                                                std::tuple{pair.server, pair.client, polled[3 + 2 * i].revents}}) {
          if (revents == 0) continue;
          const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
          if (got <= 0 || !writeAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            ended.push_back(i);
            // One entry per pair: a second would erase whichever pair had moved into its index.
            break;
          }
          if (to == pair.client) bytesToClients_ += static_cast<std::uint64_t>(got);
        }
      }
      {
        std::lock_guard lock(mutex_);
        // From the back, so that erasing leaves the smaller indexes right: for 0 and 2, pair 2
        // goes first.
        for (auto i = ended.rbegin(); i != ended.rend(); ++i) {
          ::close(pairs_[*i].client);
          ::close(pairs_[*i].server);
          pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*i));
        }
      }
      // After the relayed pairs, which the poll above was about.
      if (polled[1].revents != 0) accept();
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    seen_.notify_all();
  }

  void accept() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // The lock ends with this if statement, so it is free again for the second check below.
    if (std::lock_guard lock(mutex_); refusing_) {
      ::close(client);
      return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopback(targetPort_);
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      if (server >= 0) ::close(server);
      ::close(client);
      return;
    }
    // Looked at under the lock: a cut() that came meanwhile closes this one too.
    std::lock_guard lock(mutex_);
    if (refusing_) {
      ::close(server);
      ::close(client);
      return;
    }
    pairs_.push_back({client, server});
  }

  const std::uint16_t targetPort_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::array<int, 2> wake_{-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable seen_;
  std::uint64_t generation_ = 0;
  std::uint64_t seenGeneration_ = 0;
  bool finished_ = false;
  std::vector<Pair> pairs_;  // changed by the thread only, under the lock
};

TcpRelay::TcpRelay(std::uint16_t targetPort) : worker_(std::make_unique<Worker>(targetPort)) {}
TcpRelay::~TcpRelay() = default;

std::uint16_t TcpRelay::port() const { return worker_->port(); }
std::uint64_t TcpRelay::bytesToClients() const { return worker_->bytesToClients_; }

void TcpRelay::cut() {
  worker_->change([](Worker& self) {
    // Both in one edit: no connection can join the pairs between the two.
    self.refusing_ = true;
    self.shutAll();
  });
}

void TcpRelay::restore() {
  worker_->change([](Worker& self) { self.refusing_ = false; });
}

void TcpRelay::freeze() {
  // Once this returns the loop has begun a pass with frozen set, so no more bytes move until
  // thaw().
  worker_->change([](Worker& self) { self.frozen_ = true; });
}

void TcpRelay::thaw() {
  worker_->change([](Worker& self) { self.frozen_ = false; });
}

}  // namespace tamrik::online::testing
