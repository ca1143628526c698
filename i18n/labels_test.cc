/*
 * Holds the decoded label set against its plain wording and checks that the scrambling does its
 * job. The first test walks allLabels() and looks each name from keyName() up in kExpected, so a
 * label added to the set needs an entry there too. The others check that decoding again leaves
 * handed-out views alone, that scrambleBytes undoes itself, and that the library archive holds
 * none of a sample of labels in readable form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "i18n/catalog.h"
#include "i18n/label_cipher.h"

namespace tamrik::i18n {
namespace {

struct ExpectedLabel {
  std::string_view english;
  std::string_view russian;
};

// The plain wording of the scrambled set.
const std::map<std::string_view, ExpectedLabel> kExpected = {
    {"menuResume", {"Resume", "Продолжить"}},
    {"menuNewGame", {"New game", "Новая игра"}},
    {"menuPlayOnline", {"Play online", "Играть по сети"}},
    {"menuSettings", {"Settings", "Настройки"}},
    {"menuLeaveTable", {"Leave the table", "Покинуть стол"}},
    {"tooltipRules", {"Rules", "Правила"}},
    {"tooltipQuit", {"Quit", "Выход"}},
    {"confirmCancel", {"Cancel", "Отмена"}},
    {"noticeDismiss", {"OK", "Хорошо"}},
    {"onlineLeaveTitle", {"Leave the table?", "Покинуть стол?"}},
    {"onlineLeaveBody",
     {"The computer takes your seat and the match goes on without you.",
      "Ваше место займёт компьютер, и партия продолжится без вас."}},
    {"onlineLeaveConfirm", {"Leave", "Уйти"}},
    {"lobbyHeading", {"Play online", "Игра по сети"}},
    {"lobbyOpenTable", {"Open a table", "Открыть стол"}},
    {"lobbyQuickMatch", {"Quick match", "Быстрая игра"}},
    {"lobbyCodeHint", {"Table code", "Код стола"}},
    {"lobbyJoin", {"Join", "Войти"}},
    {"settingsNoteOnline",
     {"The rules and the difficulty cannot be changed during an online game.",
      "Во время сетевой игры правила и сложность менять нельзя."}},
    {"settingsNoteMatch",
     {"Changing the rules or the difficulty ends the current match.",
      "Если изменить правила или сложность, текущая партия закончится."}},
    {"guardNoticeTitle", {"Online game in progress", "Идёт сетевая игра"}},
    {"guardNoticeBody",
     {"The table sets the rules and the difficulty. Change them once you have left it.",
      "Правила и сложность задаёт стол. Изменить их можно, когда вы выйдете из-за стола."}},
    {"guardConfirmTitle", {"End the current match?", "Закончить текущую партию?"}},
    {"guardConfirmBody",
     {"The match was dealt under the current rules. Changing them ends it for good.",
      "Партия сдана по текущим правилам. Если их изменить, она закончится и продолжить её будет нельзя."}},
    {"guardConfirmButton", {"Change and end", "Изменить и закончить"}},
    {"settingsPrivacySection", {"Privacy", "Конфиденциальность"}},
    {"settingsAboutSection", {"About", "О программе"}},
    {"settingsReset", {"Reset all settings", "Сбросить все настройки"}},
    {"resetConfirmTitle", {"Reset all settings?", "Сбросить все настройки?"}},
    {"resetConfirmBody",
     {"Every setting goes back to its default; only take-back keeps its value.",
      "Все настройки вернутся к исходным значениям, кроме отмены хода."}},
    {"resetConfirmButton", {"Reset", "Сбросить"}},
    {"settingsAboutRow", {"About Tamrik", "О «Тамрике»"}},
    {"aboutClose", {"Close", "Закрыть"}},
};

TEST(Labels, DecodeToTheirWordingInBothLanguages) {
  decodeLabels();
  // Counting the matches closes the other direction: find() catches a label without an entry, the
  // count catches an entry without a label. With 32 entries and 31 labels, each label would still
  // match and only the final check would fail.
  std::size_t seen = 0;
  for (Label key : allLabels()) {
    auto expected = kExpected.find(keyName(key));
    // Fatal, because the lines below dereference the iterator.
    ASSERT_NE(expected, kExpected.end()) << "unexpected label " << keyName(key);
    EXPECT_EQ(label(Language::english, key), expected->second.english) << keyName(key);
    EXPECT_EQ(label(Language::russian, key), expected->second.russian) << keyName(key);
    ++seen;
  }
  EXPECT_EQ(seen, kExpected.size()) << "a label of the set is missing";
}

TEST(Labels, DecodingAgainChangesNothing) {
  std::string_view before = label(Language::russian, Label::lobbyQuickMatch);
  decodeLabels();
  // Comparing the pointers, not only the text, shows that the second call built no new strings;
  // views taken earlier would dangle if it had.
  EXPECT_EQ(label(Language::russian, Label::lobbyQuickMatch).data(), before.data());
  EXPECT_EQ(label(Language::russian, Label::lobbyQuickMatch), "Быстрая игра");
}

TEST(Labels, KeyStreamScramblesAndRestoresText) {
  const std::string plain = "Сбросить все настройки";
  for (Language language : {Language::english, Language::russian}) {
    // Index 0 in English leaves the seed at kLabelKey, as both other terms are 0; 31 is the last
    // index of a set of 32.
    for (std::size_t index : {0u, 1u, 31u}) {
      std::uint32_t seed = detail::labelStreamSeed(index, language);
      std::string scrambled = detail::scrambleBytes(plain, seed);
      // XOR works byte by byte, so the length stays the same, though the result may hold NUL
      // bytes.
      EXPECT_EQ(scrambled.size(), plain.size());
      EXPECT_EQ(scrambled.find("Сбросить"), std::string::npos);
      EXPECT_EQ(detail::scrambleBytes(scrambled, seed), plain);
    }
  }
  // Equal texts scramble differently in different places of the set.
  EXPECT_NE(detail::scrambleBytes("OK", detail::labelStreamSeed(3, Language::english)),
            detail::scrambleBytes("OK", detail::labelStreamSeed(4, Language::english)));
}

TEST(Labels, LibraryHoldsNoLabelAsPlainText) {
  // Binary mode keeps the bytes as stored, with no newline translation on platforms that do it.
  std::ifstream archive(TAMRIK_I18N_ARCHIVE, std::ios::binary);
  ASSERT_TRUE(archive) << TAMRIK_I18N_ARCHIVE;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(archive)), std::istreambuf_iterator<char>());
  // A plain catalogue text, as a check that the search itself finds text in the archive.
  ASSERT_NE(bytes.find(text(Language::english, Text::mpModes).substr(0, 40)), std::string::npos);
  // The sample leaves out very short labels: one such as "OK" could occur in the archive by chance
  // and fail the test for no reason.
  for (Label key : {Label::lobbyQuickMatch, Label::settingsReset, Label::guardConfirmBody, Label::resetConfirmBody,
                    Label::settingsNoteOnline, Label::onlineLeaveBody}) {
    for (Language language : {Language::english, Language::russian}) {
      EXPECT_EQ(bytes.find(label(language, key)), std::string::npos) << keyName(key);
    }
  }
}

}  // namespace
}  // namespace tamrik::i18n
