// Feeds arbitrary text to both readers of TableRules. A finding is a crash, a sanitizer report, an
// exception other than the reader's FormatError, a failure message outside the fixed set, or an
// accepted value that breaks the reader's guarantees or does not survive its own JSON form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/log.h"
#include "core/table_rules.h"
#include "fuzz/table_rules_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});  // the lenient reader's log lines would only slow the run down
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tamrik::Json;
  using tamrik::TableRules;
  using tamrik::fuzzing::check;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The lenient reader never fails, and whatever it gives is a value the strict reader accepts.
  const TableRules lenient = TableRules::fromStoredText(text);
  tamrik::fuzzing::checkAcceptedRules(lenient);

  const Json parsed = tamrik::parseJson(text, /*allowExceptions=*/false);
  if (!parsed.is_object()) return 0;
  std::optional<TableRules> strict;
  try {
    strict = TableRules::fromJson(parsed);
  } catch (const tamrik::FormatError& error) {
    check(tamrik::fuzzing::isRulesMessage(error.what()));
    check(lenient == tamrik::kDefaultRules);
    return 0;
  }
  tamrik::fuzzing::checkAcceptedRules(*strict);
  check(lenient == *strict);
  return 0;
}
