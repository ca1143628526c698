// Feeds arbitrary bytes to both readers of protocol frames, the server's reading of client frames and
// the client's reading of server frames. A finding is a crash, a sanitizer report, an exception other
// than ProtocolException or the rules reader's FormatError, a message outside the fixed set, or an
// accepted frame whose value does not survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "fuzz/checks.h"
#include "fuzz/table_rules_checks.h"
#include "online/protocol/codec.h"

namespace {

using tamrik::fuzzing::check;

// The decoders' messages, written out here apart from the codec so that a change there shows up.
bool isProtocolMessage(std::string_view message) {
  static constexpr std::string_view kExact[] = {
      "frame too large", "frame is not a JSON object", "expected an object", "expected an int",
  };
  static constexpr std::string_view kPrefixes[] = {
      "invalid JSON: ",
      "unsupported protocol version: ",
      "unknown server message type: ",
      "unknown client message type: ",
      "unknown event kind: ",
      "unknown request kind: ",
      "card number out of range: ",
      "seat number out of range: ",
      "expected string at \"",
      "expected int at \"",
      "expected bool at \"",
      "expected list at \"",
      "expected card list? at \"",
      "expected int? at \"",
      "expected 3 entries at \"",
      "too many cards at \"",
  };
  for (std::string_view exact : kExact) {
    if (message == exact) return true;
  }
  for (std::string_view prefix : kPrefixes) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// Reads `text` with `decode`; an accepted value must be written by `encode` to a frame that reads back
// as the same value and is written again as the same text. Written keys that the input left out (the
// rules' defaults, a null widow) can take the frame over the size limit; it is then refused as such.
template <typename Decode, typename Encode>
void checkReader(const std::string& text, Decode decode, Encode encode) {
  try {
    const auto message = decode(text);
    const std::string written = encode(message);
    if (characterCount(written) > tamrik::online::kMaxFrameCharacters) {
      try {
        decode(written);
        check(false);
      } catch (const tamrik::ProtocolException& error) {
        check(error.message() == "frame too large");
      }
      return;
    }
    check(decode(written) == message);
    check(encode(decode(written)) == written);
  } catch (const tamrik::ProtocolException& error) {
    check(isProtocolMessage(error.message()));
  } catch (const tamrik::FormatError& error) {
    check(tamrik::fuzzing::isRulesMessage(error.what()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkReader(text, tamrik::online::decodeClientMessage, tamrik::online::encodeClientMessage);
  checkReader(text, tamrik::online::decodeServerMessage, tamrik::online::encodeServerMessage);
  return 0;
}
