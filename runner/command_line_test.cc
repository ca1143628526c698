/*
 * Runs asksForHelpOrVersion over a table of command lines, giving each row the null terminator the
 * function's loop relies on.
 */
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamrik::runner {
namespace {

TEST(CommandLineTest, OnlyExactHelpAndVersionOptionsBeforeTheEndOfOptionsAreTheRunnersOwn) {
  const struct {
    std::vector<const char*> arguments;
    bool own;
  } cases[] = {
      {{"--version"}, true},
      {{"--help"}, true},
      {{"-h"}, true},
      {{"-?"}, true},
      {{"--help-all"}, true},
      {{"--help-gapplication"}, true},
      {{"saved.json", "--version"}, true},
      {{}, false},
      {{"--versions"}, false},
      {{"--version=2"}, false},
      {{"-version"}, false},
      {{"--help-"}, false},
      {{"-hv"}, false},
      {{"--seed", "42"}, false},
      {{"--", "--version"}, false},  // after "--" it is a plain argument
      {{"--", "--help"}, false},
  };
  for (const auto& c : cases) {
    std::vector<const char*> arguments = c.arguments;
    // The scan ends at a null or "--", so without this it would read past the vector; the empty
    // row becomes a lone null.
    arguments.push_back(nullptr);
    std::string shown;
    // Walks the row, not the terminated copy, since a std::string cannot be built from null.
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    EXPECT_EQ(asksForHelpOrVersion(arguments.data()), c.own) << shown;
  }
  // Unlike the empty row, there is no element to read here: the pointer itself is tested first.
  EXPECT_FALSE(asksForHelpOrVersion(nullptr));
}

}  // namespace
}  // namespace tamrik::runner
