#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"

namespace tamrik {
namespace {

// Whatever the library refuses, a reader of outside text sees our format error or a discarded value,
// never one of the library's own exceptions.
TEST(ParseJsonTest, EveryUnreadableTextIsAFormatError) {
  const std::vector<std::string> texts{
      "1e400", "-1e400", R"({"drawBand": 1e400})", "[1, 2e308]", "{", "", "\xff", std::string(100, '['),
  };
  for (const std::string& text : texts) {
    EXPECT_TRUE(parseJson(text, /*allowExceptions=*/false).is_discarded()) << text;
    EXPECT_THROW(parseJson(text), FormatError) << text;
  }
}

TEST(ParseJsonTest, NumbersAtTheEdgesOfTheDoubleRangeStillRead) {
  EXPECT_EQ(parseJson("1.7976931348623157e308").get<double>(), 1.7976931348623157e308);
  EXPECT_EQ(parseJson("4.9e-324").get<double>(), 4.9e-324);
  EXPECT_EQ(parseJson("1e-400").get<double>(), 0.0);
  EXPECT_EQ(parseJson("18446744073709551615").get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_TRUE(parseJson("18446744073709551616").is_number_float());
}

}  // namespace
}  // namespace tamrik
