// RelayEnvelope: one message of the relay between the instances of a cluster, on the pub/sub channel
// of the instance it is for. A connection's origin (the instance the client is connected to) tells the
// table's owner that the connection opens, sends a frame or closes; the owner sends frames back or
// ends the connection. As text: "<kind> <sender id> <connection id>" and, for open, frame and send,
// one space and the body (the peer's address, or the frame exactly as it is); for end, " policy" or
// " goingAway".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/client_link.h"

namespace tamrik::server::cluster {

struct RelayEnvelope {
  enum class Kind : std::uint8_t {
    open,   // origin to owner: body is the peer's address
    frame,  // origin to owner: body is the client's frame
    close,  // origin to owner: the connection is gone (or routed elsewhere)
    send,   // owner to origin: body is a frame for the client
    end,    // owner to origin: close the client's connection for `reason`
  };
  Kind kind = Kind::frame;
  std::string sender;  // the instance id of the sender
  ConnectionId connection = 0;  // the connection's id at its origin
  std::string body;
  CloseReason reason = CloseReason::goingAway;  // for end

  friend bool operator==(const RelayEnvelope&, const RelayEnvelope&) = default;
};

std::string envelopeText(const RelayEnvelope& envelope);
// None for a text that is not an envelope.
std::optional<RelayEnvelope> envelopeFromText(std::string_view text);

}  // namespace tamrik::server::cluster
