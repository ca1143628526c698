// The JSON value type of the project: key order is kept as written, integers and floats stay apart.
#pragma once

#include <nlohmann/json.hpp>

namespace tamrik {

using Json = nlohmann::ordered_json;

}  // namespace tamrik
