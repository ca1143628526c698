// Feeds arbitrary text to both readers of TableRules. A finding is a crash, a sanitizer report, an
// exception other than the reader's FormatError, a failure message outside the fixed set, or an
// accepted value that breaks the reader's guarantees or does not survive its own JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/log.h"
#include "core/table_rules.h"

namespace {

bool isFixedMessage(std::string_view message) {
  static constexpr std::string_view kMessages[] = {
      "cardsPerHand is not an integer", "widowSize is not an integer",       "drawBand is not an integer",
      "lowPenaltyMax is not an integer", "midPenaltyMax is not an integer",  "lowPenaltyMarks is not an integer",
      "midPenaltyMarks is not an integer", "sweepPoints is not an integer",  "goatMarks is not an integer",
      "mustBeat is not a bool",          "mustTrumpWhenVoid is not a bool",
      "hands and widow do not add up to 24 cards", "a match nobody can lose is not a match",
  };
  for (std::string_view known : kMessages) {
    if (message == known) return true;
  }
  return false;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});  // the lenient reader's log lines would only slow the run down
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tamrik::Json;
  using tamrik::TableRules;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The lenient reader never fails, and whatever it gives is a value the strict reader accepts.
  const TableRules lenient = TableRules::fromStoredText(text);
  check(TableRules::fromJson(lenient.toJson()) == lenient);

  const Json parsed = tamrik::parseJson(text, /*allowExceptions=*/false);
  if (!parsed.is_object()) return 0;
  std::optional<TableRules> strict;
  try {
    strict = TableRules::fromJson(parsed);
  } catch (const tamrik::FormatError& error) {
    check(isFixedMessage(error.what()));
    check(lenient == tamrik::kDefaultRules);
    return 0;
  }
  check(3 * strict->cardsPerHand + strict->widowSize == 24);
  check(strict->goatMarks > 0);
  check(lenient == *strict);
  const Json written = strict->toJson();
  check(written.size() == 11);
  check(TableRules::fromJson(written) == *strict);
  return 0;
}
