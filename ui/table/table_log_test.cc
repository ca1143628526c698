/*
 * Checks TableLog's sentences in English and Russian against literal strings, which ties these
 * tests to the wording of the i18n catalog. The first three tests call the text builders directly.
 * The last one puts a line and badges on show, changes language and names, and reads them back,
 * which works only if the meaning is stored and not a finished string.
 */
#include "ui/table/table_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tamrik::table {
namespace {

using i18n::Language;

TEST(TableLogTest, SeatZeroGetsTheYouFormAndOthersTheirName) {
  const TableLog log(Language::english, {"You", "Athos", "Porthos"});
  const RoundRecord soloYou{0, true, 71, 49, {}, {}};
  const RoundRecord soloPorthos{2, false, 33, 87, {}, {}};
  struct Case {
    const char* moment;
    // Takes the seat alone, so calls with different further arguments fit one table. The lambdas
    // capture the log and the records by reference; both outlive the table.
    std::function<std::string(int seat)> line;
    std::string you;
    std::string porthos;
  };
  const Case cases[] = {
      {"widow owner", [&](int s) { return log.widowOwner(s); }, "You hold the Jack of clubs",
       "Porthos holds the Jack of clubs"},
      {"widow taken", [&](int s) { return log.widowDecision(s, true); }, "You take the widow",
       "Porthos takes the widow"},
      {"widow refused", [&](int s) { return log.widowDecision(s, false); }, "You refuse the widow",
       "Porthos refuses the widow"},
      {"put back", [&](int s) { return log.putBack(s); }, "You put three back", "Porthos puts three back"},
      {"trick won", [&](int s) { return log.trickWon(s, 21); }, "You take 21", "Porthos takes 21"},
      {"round scored", [&](int s) { return log.roundScored(s == 0 ? soloYou : soloPorthos); },
       "You alone: 71 — pair: 49", "Porthos alone: 33 — pair: 87"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line(0), c.you) << c.moment;
    EXPECT_EQ(c.line(2), c.porthos) << c.moment;
  }
}

TEST(TableLogTest, RussianFormsAndSeatsWithoutANameOrOutsideTheTable) {
  TableLog log(Language::russian, {"Вы", "Атос", ""});
  EXPECT_EQ(log.widowOwner(0), "Крестовый валет у вас");
  EXPECT_EQ(log.widowOwner(1), "Крестовый валет у игрока Атос");
  EXPECT_EQ(log.trickWon(1, 14), "Атос забирает 14");
  // The empty name leaves the template's space at the front, because text() does not trim its
  // result.
  EXPECT_EQ(log.widowDecision(2, true), " берёт прикуп");
  log.setName(2, "Портос");
  // Dropped by the range check, so putBack(7) below still gets an empty name and not "nobody".
  log.setName(7, "nobody");
  EXPECT_EQ(log.putBack(2), "Портос сносит три карты");
  EXPECT_EQ(log.putBack(7), " сносит три карты");
}

TEST(TableLogTest, WidowBadgeReadsTakeOrRefuse) {
  const TableLog english(Language::english, {"You", "Athos", "Porthos"});
  EXPECT_EQ(english.widowBadge(true), (SeatBadgeText{"Take", false}));
  EXPECT_EQ(english.widowBadge(false), (SeatBadgeText{"Refuse", true}));
  const TableLog russian(Language::russian, {"Вы", "Атос", "Портос"});
  EXPECT_EQ(russian.widowBadge(false), (SeatBadgeText{"Отказ", true}));
}

// What the table shows is written again in the language and names of the moment, not as first written.
TEST(TableLogTest, TheShownLineAndBadgesAreWrittenAgainInANewLanguageAndNames) {
  TableLog log(Language::english, {"You", "Athos", "Porthos"});
  EXPECT_EQ(log.shownText(), std::nullopt);
  log.show(LogLine{LogLine::Message::roundScored, 2, 33, 87});
  log.showBadge(1, true);
  log.showBadge(2, false);
  log.showBadge(0, true);  // seat 0 has no badge
  EXPECT_EQ(log.shownText(), "Porthos alone: 33 — pair: 87");
  EXPECT_EQ(log.badge(1), (SeatBadgeText{"Take", false}));

  log.setLanguage(Language::russian);
  log.setName(0, "Вы");
  log.setName(2, "Портос");
  EXPECT_EQ(log.shownText(), "Портос один: 33 — пара: 87");
  EXPECT_EQ(log.badge(1), (SeatBadgeText{"Беру", false}));
  EXPECT_EQ(log.badge(2), (SeatBadgeText{"Отказ", true}));
  EXPECT_EQ(log.badge(0), std::nullopt);

  // Members left out of a line keep LogLine's default of 0, such as the points of the widow lines.
  const struct {
    LogLine line;
    const char* english;
    const char* russian;
  } lines[] = {
      {{LogLine::Message::widowOwner, 0}, "You hold the Jack of clubs", "Крестовый валет у вас"},
      {{LogLine::Message::widowTaken, 2}, "Porthos takes the widow", "Портос берёт прикуп"},
      {{LogLine::Message::trickWon, 0, 14}, "You take 14", "Вы забираете 14"},
  };
  // Each pass starts and ends in Russian with the Russian name of seat 2. The line is stored once
  // and read twice, so the English text can come only from composing it anew.
  for (const auto& l : lines) {
    log.show(l.line);
    EXPECT_EQ(log.shownText(), l.russian);
    log.setLanguage(Language::english);
    log.setName(2, "Porthos");
    EXPECT_EQ(log.shownText(), l.english);
    log.setLanguage(Language::russian);
    log.setName(2, "Портос");
  }
  log.show(std::nullopt);
  log.clearBadges();
  EXPECT_EQ(log.shownText(), std::nullopt);
  EXPECT_EQ(log.badge(2), std::nullopt);
}

}  // namespace
}  // namespace tamrik::table
