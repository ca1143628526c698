/*
 * Checks the reader against short texts with their full expected result, and against the English
 * and Russian documents in the source tree. Each case table is run by one loop with EXPECT_EQ, so
 * a failing case is reported and the rest still run. The tests on real documents load them through
 * shippedDocument and find tables with tableAfter; the English one fixes titles, table sizes and
 * some rows, and the Russian one must have the same kinds of block in the same order. Changing
 * headings or tables in the rules can therefore mean changing these expectations.
 */
#include "ui/rules/rules_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tamrik::rules {
namespace {

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<Section> expected;
};

// Texts carry a title line because blocks in front of one are dropped, and tables carry a row such
// as "|h|h|" because the first row kept is erased as the header. "| --- | Ace | 11 |" is no
// alignment row, since Ace is not a marker, so its row is "---" and "Ace". Around a removed inline
// comment the blank on each side stays, hence the two blanks between before and after.
const ParseCase kParseCases[] = {
    {"a section with a paragraph, then one without blocks",
     "# A\ntext\n\n# B\n",
     {{"A", {Paragraph{"text"}}}, {"B", {}}}},
    {"a table loses its header and alignment rows",
     "# S\n| Card | Points |\n|---|---|\n| Ace | 11 |\n",
     {{"S", {Table{{{"Ace", "11"}}}}}}},
    {"alignment markers with colons add no row; extra columns are dropped",
     "# S\n|h|h|\n| :-- | :-: | --: |\n| a | b | c |\n",
     {{"S", {Table{{{"a", "b"}}}}}}},
    {"a table line with one cell adds nothing, a bar-only line neither",
     "# S\n|h|h|\n| lonely |\n||\n| a | b |\n",
     {{"S", {Table{{{"a", "b"}}}}}}},
    {"a line mixing a marker and text keeps its first two cells",
     "# S\n|h|h|\n| --- | Ace | 11 |\n",
     {{"S", {Table{{{"---", "Ace"}}}}}}},
    {"a table of a header alone is kept empty",
     "# S\n| h | h |\n",
     {{"S", {Table{}}}}},
    {"two list items, then a text line",
     "# S\n- one\n* two\nafter\n",
     {{"S", {BulletList{{"one", "two"}}, Paragraph{"after"}}}}},
    {"consecutive text lines join with one blank, trimmed",
     "# S\n  first  \n\tsecond\n",
     {{"S", {Paragraph{"first second"}}}}},
    {"an empty line splits paragraphs; blanks only count as empty",
     "# S\nfirst\n   \nsecond\n",
     {{"S", {Paragraph{"first"}, Paragraph{"second"}}}}},
    {"a comment over several lines disappears with everything inside",
     "<!--\n# Hidden\n- gone\n-->\n# S\nbefore <!-- inline --> after\n",
     {{"S", {Paragraph{"before  after"}}}}},
    {"an unclosed comment is ordinary text",
     "# S\n<!-- open\n",
     {{"S", {Paragraph{"<!-- open"}}}}},
    {"text before the first section is dropped",
     "intro\n- item\n| a | b |\n| c | d |\n# S\n",
     {{"S", {}}}},
    {"second-level headings, a lone hash and indented bullets are text",
     "# S\n## Two\n#\n  - indented\n",
     {{"S", {Paragraph{"## Two # - indented"}}}}},
    {"a subheading ends the paragraph and keeps its order",
     "# S\ntext\n### Sub\n- item\n",
     {{"S", {Paragraph{"text"}, Subheading{"Sub"}, BulletList{{"item"}}}}}},
    {"a table line ends a list, a list line ends a table",
     "# S\n- a\n| h | h |\n| x | y |\n- b\n",
     {{"S", {BulletList{{"a"}}, Table{{{"x", "y"}}}, BulletList{{"b"}}}}}},
    {"a text line ends a table, which still loses its header",
     "# S\n| h | h |\n| x | y |\nafter\n",
     {{"S", {Table{{{"x", "y"}}}, Paragraph{"after"}}}}},
    {"carriage returns and trailing blanks are removed",
     "# Title  \r\n- item \r\ntext\r\n",
     {{"Title", {BulletList{{"item"}}, Paragraph{"text"}}}}},
    {"the heading keeps the text after its first two characters",
     "#  Spaced\n###  Sub\n",
     {{" Spaced", {Subheading{" Sub"}}}}},
    {"a last line without a line break counts",
     "# S\nend",
     {{"S", {Paragraph{"end"}}}}},
    {"no heading gives no sections", "just text\n- and a list\n", {}},
    {"the empty document gives no sections", "", {}},
};

TEST(RulesDocument, ParsesEachCaseOfTheSubset) {
  for (const auto& c : kParseCases) {
    // Equality covers the kind, order and text of the blocks, since Block is a variant and the
    // structs compare member by member.
    EXPECT_EQ(parseDocument(c.text), c.expected) << c.name;
  }
}

TEST(RulesDocument, TablesAreSplitWhereverTheyStandInASection) {
  // The empty line ends the first table, so each loses its own header. Without it the four rows
  // would form one table, and the second "h" row would stay in the middle.
  const auto sections = parseDocument("# S\n| h | h |\n| a | 1 |\n\n| h | h |\n| b | 2 |\n");
  ASSERT_EQ(sections.size(), 1u);
  const std::vector<Block> expected{Table{{{"a", "1"}}}, Table{{{"b", "2"}}}};
  EXPECT_EQ(sections[0].blocks, expected);
}

struct InlineCase {
  const char* text;
  std::vector<InlineSpan> expected;
};

// In "2 * 3 *" the asterisks at 2 and 6 pair up, blanks beside them or not, so " 3 " is italic. In
// "*a**b*" the first span closes at 2 and the next opens at 3. In the last case the line break
// rules out bold; the scan moves on by one, pairs the asterisk at 1 with the one at 5, and leaves
// a plain asterisk at each end.
const InlineCase kInlineCases[] = {
    {"**bold** plain words *italic*", {{true, false, "bold"}, {false, false, " plain words "}, {false, true, "italic"}}},
    {"a * b", {{false, false, "a * b"}}},
    {"2 * 3 *", {{false, false, "2 "}, {false, true, " 3 "}}},
    {"", {{false, false, ""}}},
    {"plain", {{false, false, "plain"}}},
    {"**unclosed bold", {{false, false, "**unclosed bold"}}},
    {"**a** **b**", {{true, false, "a"}, {false, false, " "}, {true, false, "b"}}},
    {"**a*b**", {{true, false, "a*b"}}},
    {"***x***", {{true, false, "*x"}, {false, false, "*"}}},
    {"****", {{false, false, "****"}}},
    {"**", {{false, false, "**"}}},
    {"*a**b*", {{false, true, "a"}, {false, true, "b"}}},
    {"**Туз** — *одиннадцать*", {{true, false, "Туз"}, {false, false, " — "}, {false, true, "одиннадцать"}}},
    {"**a\nb**", {{false, false, "*"}, {false, true, "a\nb"}, {false, false, "*"}}},
};

TEST(RulesDocument, SplitsTextIntoBoldItalicAndPlainSpans) {
  for (const auto& c : kInlineCases) {
    EXPECT_EQ(inlineSpans(c.text), c.expected) << c.text;
  }
}

TEST(RulesDocument, PathFollowsTheLanguage) {
  EXPECT_EQ(documentPath(i18n::Language::english), "assets/rules/rules_en.md");
  EXPECT_EQ(documentPath(i18n::Language::russian), "assets/rules/rules_ru.md");
}

std::vector<Section> shippedDocument(i18n::Language language) {
  // A file that cannot be opened leaves the text empty, which parses to no sections; the tests
  // then fail on the titles or the count rather than here.
  std::ifstream file(std::string(TAMRIK_SOURCE_DIR) + "/" + documentPath(language));
  std::stringstream text;
  text << file.rdbuf();
  return parseDocument(text.str());
}

// The kind of each block, section by section: both languages tell the same rules in the same shape.
std::vector<std::vector<std::size_t>> shape(const std::vector<Section>& sections) {
  std::vector<std::vector<std::size_t>> result;
  for (const auto& section : sections) {
    // Added even for a section without blocks, so the entries keep step with the sections.
    auto& kinds = result.emplace_back();
    // The index is the place in Block: 0 subheading, 1 paragraph, 2 list, 3 table.
    for (const auto& block : section.blocks) kinds.push_back(block.index());
  }
  return result;
}

// Finds a table of the section by its number, counted from 0, or gives null when there are too
// few. The pointer leads into the section, so the caller must keep the sections alive while using
// it.
const Table* tableAfter(const Section& section, std::size_t index) {
  std::size_t seen = 0;
  for (const auto& block : section.blocks) {
    if (const auto* table = std::get_if<Table>(&block); table && seen++ == index) return table;
  }
  return nullptr;
}

TEST(RulesDocument, ShippedEnglishDocumentHasItsSectionsAndTables) {
  const auto sections = shippedDocument(i18n::Language::english);
  std::vector<std::string> titles;
  for (const auto& section : sections) titles.push_back(section.title);
  const std::vector<std::string> expected{"The game in brief", "The deck and card points", "Twelve trumps, one suit",
                                          "The deal", "The widow and the put-back", "Playing the tricks",
                                          "Scoring", "The goat", "Advice for beginners"};
  // Ends the test on a mismatch, because the reads of sections 1, 2 and 6 below depend on this
  // list.
  ASSERT_EQ(titles, expected);
  for (const auto& section : sections) EXPECT_FALSE(section.blocks.empty()) << section.title;

  const auto* points = tableAfter(sections[1], 0);
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(points->rows.size(), 6u);
  // Ace in front also shows that the header row is gone.
  EXPECT_EQ(points->rows.front(), (TableRow{"Ace", "11"}));
  EXPECT_EQ(points->rows.back(), (TableRow{"Six", "0"}));

  const auto* trumps = tableAfter(sections[2], 0);
  ASSERT_NE(trumps, nullptr);
  ASSERT_EQ(trumps->rows.size(), 12u);
  EXPECT_EQ(trumps->rows.front(), (TableRow{"Six of clubs ♣", "1"}));
  EXPECT_EQ(trumps->rows.back(), (TableRow{"King of clubs ♣", "12"}));

  const auto* bands = tableAfter(sections[6], 0);
  ASSERT_NE(bands, nullptr);
  EXPECT_EQ(bands->rows.size(), 6u);
}

TEST(RulesDocument, ShippedRussianDocumentHasTheSameShapeAsTheEnglishOne) {
  const auto russian = shippedDocument(i18n::Language::russian);
  ASSERT_EQ(russian.size(), 9u);
  EXPECT_EQ(russian[0].title, "Коротко об игре");
  // Compares kinds only, so wording and the number of rows or items may differ between the
  // languages.
  EXPECT_EQ(shape(russian), shape(shippedDocument(i18n::Language::english)));
  const auto* points = tableAfter(russian[1], 0);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->rows.front(), (TableRow{"Туз", "11"}));
}

}  // namespace
}  // namespace tamrik::rules
