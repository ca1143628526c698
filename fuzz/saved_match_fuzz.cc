// Feeds arbitrary text to the saved-match reader, once as the stored record and once wrapped as the
// text of its "match" member, so that the inner checks are reached without the fuzzer having to
// learn the double encoding. A finding is a crash, a sanitizer report, an escaping exception, or an
// accepted record that breaks the reader's guarantees or does not survive being written again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/saved_match.h"
#include "base/json.h"
#include "base/log.h"
#include "fuzz/saved_match_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tamrik::fuzzing::checkSavedMatch(tamrik::decodeSavedMatch(text));

  // Invalid UTF-8 is replaced, as a writer of this system would store it.
  const tamrik::Json wrapped = {{"difficulty", "hard"}, {"match", text}};
  const std::string stored = wrapped.dump(-1, ' ', false, tamrik::Json::error_handler_t::replace);
  tamrik::fuzzing::checkSavedMatch(tamrik::decodeSavedMatch(stored));
  return 0;
}
