/*
 * Turns an envelope into its relay text and back. Both directions share the table of kind names
 * and hasBody, so they agree on which kinds carry a body. Reading takes the words off the front
 * one by one, leaves the rest untouched as the body, and gives up at the first part that does not
 * fit.
 */
#include "server/cluster/relay_envelope.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tamrik::server::cluster {
namespace {

// In the order of RelayEnvelope::Kind: writing indexes by the enum's value, and reading casts the
// position found back to it.
constexpr std::array<std::string_view, 5> kKindNames = {"open", "frame", "close", "send", "end"};
constexpr std::string_view kPolicy = "policy";
constexpr std::string_view kGoingAway = "goingAway";

bool hasBody(RelayEnvelope::Kind kind) {
  using Kind = RelayEnvelope::Kind;
  return kind == Kind::open || kind == Kind::frame || kind == Kind::send;
}

// The text up to the next space (all of it when there is none); `text` keeps what follows the space.
std::string_view takeWord(std::string_view& text, bool& spaceFollowed) {
  const std::size_t space = text.find(' ');
  spaceFollowed = space != std::string_view::npos;
  const std::string_view word = text.substr(0, space);
  // Drops one space only, so a body that itself begins with a space keeps it.
  text.remove_prefix(spaceFollowed ? space + 1 : text.size());
  return word;
}

}  // namespace

// The sender is written as it is; to be read back it must be non-empty and free of spaces.
std::string envelopeText(const RelayEnvelope& envelope) {
  std::string text(kKindNames[static_cast<std::size_t>(envelope.kind)]);
  text += ' ';
  text += envelope.sender;
  text += ' ';
  text += std::to_string(envelope.connection);
  if (hasBody(envelope.kind)) {
    text += ' ';
    text += envelope.body;
  } else if (envelope.kind == RelayEnvelope::Kind::end) {
    text += ' ';
    text += envelope.reason == CloseReason::policy ? kPolicy : kGoingAway;
  }
  return text;
}

std::optional<RelayEnvelope> envelopeFromText(std::string_view text) {
  RelayEnvelope envelope;
  bool more = false;
  const std::string_view kind = takeWord(text, more);
  const auto named = std::find(kKindNames.begin(), kKindNames.end(), kind);
  if (named == kKindNames.end() || !more) return std::nullopt;
  envelope.kind = static_cast<RelayEnvelope::Kind>(named - kKindNames.begin());
  envelope.sender = std::string(takeWord(text, more));
  if (envelope.sender.empty() || !more) return std::nullopt;
  const std::string_view connection = takeWord(text, more);
  const auto [end, error] =
      std::from_chars(connection.data(), connection.data() + connection.size(), envelope.connection);
  // The number must fill the whole word: "7x" stops early, and 18446744073709551616 is out of
  // range.
  if (connection.empty() || error != std::errc{} || end != connection.data() + connection.size()) return std::nullopt;
  if (hasBody(envelope.kind)) {
    // A space with nothing after it is an empty body; no space at all is a missing one.
    if (!more) return std::nullopt;
    envelope.body = std::string(text);
  } else if (envelope.kind == RelayEnvelope::Kind::end) {
    if (!more || (text != kPolicy && text != kGoingAway)) return std::nullopt;
    envelope.reason = text == kPolicy ? CloseReason::policy : CloseReason::goingAway;
  } else if (more) {
    // Even a single trailing space after the connection id is refused for close.
    return std::nullopt;
  }
  return envelope;
}

}  // namespace tamrik::server::cluster
