// A TCP relay on 127.0.0.1 between clients and one server port, on a thread of its own, that a test
// can cut and freeze: the network between a client and its server, failing on cue.
#pragma once

#include <cstdint>
#include <memory>

namespace tamrik::online::testing {

class TcpRelay {
 public:
  // Listens on a port of 127.0.0.1 the kernel picks and relays each connection to `targetPort`.
  // Throws std::runtime_error when it cannot listen.
  explicit TcpRelay(std::uint16_t targetPort);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  std::uint16_t port() const;
  // How many bytes have been handed on to clients so far; each is in the client's socket once counted.
  std::uint64_t bytesToClients() const;

  // Closes every relayed connection at both ends and, until restore(), closes each new one as soon as
  // it is accepted: the server has gone away and refuses.
  void cut();
  void restore();
  // Stops moving bytes, in both directions and for new connections too, without closing anything: a
  // network that went dead without a word. thaw() moves them on.
  void freeze();
  void thaw();

  class Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

}  // namespace tamrik::online::testing
