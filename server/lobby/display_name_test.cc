/*
 * Checks cleanDisplayName against a table of raw and expected names, covering removed characters,
 * trimming, the length cut and malformed UTF-8.
 */
#include "server/lobby/display_name.h"

#include <gtest/gtest.h>

namespace tamrik::server {
namespace {

struct NameCase {
  const char* what;
  std::string raw;
  std::string shown;
};

TEST(DisplayName, IsCleanedForOtherPlayersAndTheLog) {
  // The length case inserts one two-byte letter before 30 x's: of 31 code points 24 stay, which is
  // 25 bytes, so a cut by bytes would fail it. The NUL case gives its length, 4, because a plain
  // literal would end at the NUL.
  const NameCase cases[] = {
      {"plain", "Ann", "Ann"},
      {"trimmed", "  Ann \t", "Ann"},
      {"trimmed of wide spaces", "\u3000Ann\u00a0", "Ann"},
      {"inner spaces kept", "Ann Lee", "Ann Lee"},
      {"line breaks and escapes removed", "An\nn\r\x1b[31m", "Ann[31m"},
      {"DEL and C1 controls removed", "A\x7fn\u0085n", "Ann"},
      {"bidi override removed", "\u202eAnn\u202c", "Ann"},
      {"zero-width characters removed", "A\u200bn\u200dn\ufeff", "Ann"},
      {"letters of other scripts kept", "Ёжик 🦔", "Ёжик 🦔"},
      {"empty", "", "Player"},
      {"only blanks and controls", " \u200b\n\t ", "Player"},
      {"cut at 24 code points", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
      {"cut counts code points, not bytes", std::string(30, 'x').replace(0, 0, "Ё"),
       "Ё" + std::string(23, 'x')},
      {"blank left by the cut trimmed", std::string(23, 'a') + "  b", std::string(23, 'a')},
      {"invalid byte replaced", "A\xffn", "A\uFFFDn"},
      {"truncated sequence replaced", "Ann\xd0", "Ann\uFFFD"},
      {"overlong encoding replaced", "A\xc0\xafn", "A\uFFFD\uFFFDn"},
      {"encoded surrogate replaced", "A\xed\xa0\x80n", "A\uFFFD\uFFFD\uFFFDn"},
      {"NUL removed", std::string("An\0n", 4), "Ann"},
  };
  // EXPECT lets the remaining cases run after a failure, and `what` names the one that failed.
  for (const NameCase& c : cases) EXPECT_EQ(cleanDisplayName(c.raw), c.shown) << c.what;
}

}  // namespace
}  // namespace tamrik::server
