// Feeds arbitrary text to the saved-match reader, once as the stored record and once wrapped as the
// text of its "match" member, so that the inner checks are reached without the fuzzer having to
// learn the double encoding. A finding is a crash, a sanitizer report, an escaping exception, or an
// accepted record that breaks the reader's guarantees or does not survive being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/saved_match.h"
#include "base/json.h"
#include "base/log.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkAccepted(const std::optional<tamrik::SavedMatch>& saved) {
  if (!saved) return;
  const tamrik::MatchState& state = saved->state;
  check(state.round >= 0);
  check(3 * state.rules.cardsPerHand + state.rules.widowSize == 24);
  for (int mark : state.marks) check(mark >= 0 && mark < state.rules.goatMarks);
  check(tamrik::decodeSavedMatch(tamrik::encodeSavedMatch(*saved)) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkAccepted(tamrik::decodeSavedMatch(text));

  // Invalid UTF-8 is replaced, as a writer of this system would store it.
  const tamrik::Json wrapped = {{"difficulty", "hard"}, {"match", text}};
  checkAccepted(tamrik::decodeSavedMatch(wrapped.dump(-1, ' ', false, tamrik::Json::error_handler_t::replace)));
  return 0;
}
