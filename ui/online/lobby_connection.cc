/*
 * Adapts online::GameClient to the LobbyConnection interface. Commands and the status pass
 * straight through to the client, its optional open failure is folded into the screen's own enum,
 * and its two subscriptions are kept here so that listening can end while the client lives on.
 * Callers get the class only through the factory function, as a LobbyConnection.
 */
#include "ui/online/lobby_connection.h"

#include <optional>
#include <utility>

namespace tamrik::ui {
namespace {

class GameClientConnection final : public LobbyConnection {
 public:
  GameClientConnection(EventLoop& loop, std::string serverUrl) : client_(loop, std::move(serverUrl)) {}

  Task<void> connect() override { return client_.connect(); }
  void send(const online::ClientMessage& message) override { client_.send(message); }
  void close() override { client_.close(); }
  void forgetTable() override { client_.forgetTable(); }
  online::ConnStatus status() const override { return client_.status(); }
  OpenFailure lastOpenFailure() const override {
    // Only the untrusted certificate keeps a value of its own. Any other failure the client
    // reports becomes unreachable, so a kind added to the client later would be shown that way
    // too.
    const std::optional<online::OpenFailure> failure = client_.lastOpenFailure();
    if (!failure) return OpenFailure::none;
    return *failure == online::OpenFailure::untrustedCertificate ? OpenFailure::certificate : OpenFailure::unreachable;
  }
  void listen(StatusListener onStatus, MessageListener onMessage) override {
    statusSubscription_ = client_.onStatus(std::move(onStatus));
    messageSubscription_ = client_.onMessage(std::move(onMessage));
  }
  void stopListening() override {
    statusSubscription_.reset();
    messageSubscription_.reset();
  }

 private:
  online::GameClient client_;
  // After the client: they unsubscribe from it before it goes.
  online::GameClient::Subscription statusSubscription_;
  online::GameClient::Subscription messageSubscription_;
};

}  // namespace

std::unique_ptr<LobbyConnection> createGameClientConnection(EventLoop& loop, std::string serverUrl) {
  return std::make_unique<GameClientConnection>(loop, std::move(serverUrl));
}

}  // namespace tamrik::ui
