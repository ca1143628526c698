/*
 * Checks the relay text in both directions against literal strings, so a change of the format
 * between instances shows even if writing and reading still agree with each other.
 */
#include "server/cluster/relay_envelope.h"

#include <gtest/gtest.h>

namespace tamrik::server::cluster {
namespace {

using Kind = RelayEnvelope::Kind;

TEST(RelayEnvelope, EveryKindReadsBackAsItWasWritten) {
  struct Case {
    RelayEnvelope envelope;
    std::string_view text;
  };
  // Includes the edges: the largest 64-bit connection id, id 0, a body with leading, double and
  // trailing spaces and a line break, and an empty body, whose text ends in a space.
  const Case cases[] = {
      {{Kind::open, "a1b2", 7, "::1"}, "open a1b2 7 ::1"},
      {{Kind::frame, "a1b2", 18446744073709551615u, R"({"v":2,"type":"startGame"})"},
       R"(frame a1b2 18446744073709551615 {"v":2,"type":"startGame"})"},
      {{Kind::frame, "a1b2", 3, " two  spaces \n and a line "}, "frame a1b2 3  two  spaces \n and a line "},
      {{Kind::frame, "a1b2", 3, ""}, "frame a1b2 3 "},
      {{Kind::close, "c3", 0, {}}, "close c3 0"},
      {{Kind::send, "c3", 12, "{}"}, "send c3 12 {}"},
      {{Kind::end, "c3", 12, {}, CloseReason::policy}, "end c3 12 policy"},
      {{Kind::end, "c3", 12, {}, CloseReason::goingAway}, "end c3 12 goingAway"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(envelopeText(c.envelope), c.text);
    EXPECT_EQ(envelopeFromText(c.text), c.envelope) << c.text;
  }
}

TEST(RelayEnvelope, TextsThatAreNoEnvelopeAreRefused) {
  // A leading space makes the kind empty and a double space the sender; "open a1 7" lacks the
  // space that would begin a body.
  for (std::string_view text :
       {"", "open", "open a1", "open a1 7", "frame a1 7", "hello a1 7 x", " open a1 7 x", "open  7 x", "close a1 -1",
        "close a1 +1", "close a1 x1", "close a1 18446744073709551616", "close a1 7 extra", "end a1 7", "end a1 7 later",
        "send a1 7"}) {
    EXPECT_EQ(envelopeFromText(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace tamrik::server::cluster
