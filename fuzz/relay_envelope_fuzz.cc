// Feeds arbitrary bytes to the reader of the relay's envelopes, the messages that reach an instance on
// its Redis channel. A finding is a crash, a sanitizer report, an exception, or an accepted envelope
// that does not read back as itself once written: an accepted text is written in one form only, so
// writing it must give back the very text (with its number in canonical form).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/checks.h"
#include "server/cluster/relay_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tamrik::server::cluster;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto envelope = envelopeFromText(text);
  if (!envelope) return 0;
  const std::string written = envelopeText(*envelope);
  tamrik::fuzzing::check(envelopeFromText(written) == envelope);
  tamrik::fuzzing::check(written.size() <= text.size());
  return 0;
}
