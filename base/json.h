// The JSON value type of the project: key order is kept as written, integers and floats stay apart.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tamrik {

using Json = nlohmann::ordered_json;

// Json::parse for text from outside, refusing nesting deeper than any record of ours: the ordered
// object type copies its members when it grows, once per level, so a hand-made text of a hundred
// thousand brackets would otherwise exhaust the stack. Text the library cannot read for any reason
// (malformed, too deep, a number beyond the range of a double) throws FormatError with the library's
// message, or with `allowExceptions` false gives a discarded value; no library error escapes.
Json parseJson(std::string_view text, bool allowExceptions = true);

// The text of an offending value for an error message: its JSON text, or, for a value nested deeper
// than any record of ours (writing that out would recurse once per level and could exhaust the stack),
// a short description of it.
std::string sourceText(const Json& value);

}  // namespace tamrik
