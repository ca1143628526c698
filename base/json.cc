#include "base/json.h"

#include "base/errors.h"

#include <utility>
#include <vector>

namespace tamrik {
namespace {

// Far beyond the deepest record the program reads (a saved match nests four levels).
constexpr std::size_t kMaxShownDepth = 64;

// Whether `value` nests no deeper than kMaxShownDepth, found without recursion.
bool shallow(const Json& value) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // The root has depth 0, so 64 nested containers pass and the 65th, at depth 64, fails even
    // when empty. parseJson counts the same way.
    if (depth == kMaxShownDepth) return false;
    for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

}  // namespace

Json parseJson(std::string_view text, bool allowExceptions) {
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    if (depth >= static_cast<int>(kMaxShownDepth) &&
        (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)) {
      throw Json::parse_error::create(114, 0, "nested deeper than " + std::to_string(kMaxShownDepth) + " levels",
                                      nullptr);
    }
    return true;
  };
  try {
    return Json::parse(text, limitDepth);
  } catch (const Json::exception& error) {
    // Not only parse_error: a number too large for a double is an out_of_range error.
    if (allowExceptions) throw FormatError(error.what());
    return Json(Json::value_t::discarded);
  }
}

std::string sourceText(const Json& value) {
  if (shallow(value)) return value.dump();
  return std::string("an ") + value.type_name() + " nested too deeply to show";
}

}  // namespace tamrik
