/*
 * Builds model sets from net files held in memory, sound and faulty, and compares the exact
 * exception text to pin down which check fires first. The files come from serializing generated
 * nets of chosen widths, so a single wrong width can be planted in any role. A second test
 * evaluates the world net twice and shows that both results occupy the same storage.
 */
#include "players/nn/model_set.h"

#include <gtest/gtest.h>

#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

ModelBytes netBytes(std::vector<std::uint32_t> widths) { return serializeNet(randomNet(widths, 3, true)); }

std::string buildError(const ModelBytes& play, const ModelBytes& world, const ModelBytes& hand) {
  try {
    ModelSet models(play, world, hand);
  } catch (const ModelFormatException& error) {
    return error.what();
  }
  return "(built)";
}

TEST(ModelSet, ChecksEachRoleInOrderInputsBeforeOutputs) {
  const ModelBytes play = netBytes({241, 16, 27});
  const ModelBytes world = netBytes({197, 16, 3});
  const ModelBytes hand = netBytes({120, 16, 7});
  const ModelBytes garbage{1, 2, 3};
  EXPECT_EQ(buildError(play, world, hand), "(built)");
  // Both widths of this play net are wrong, so getting the input message shows that inputs are
  // compared first. The garbage files would fail as too short if either were parsed before the
  // play net.
  EXPECT_EQ(buildError(netBytes({240, 8, 26}), garbage, garbage),
            "play net takes 240 inputs, but the encoder produces 241");
  EXPECT_EQ(buildError(netBytes({241, 8, 26}), garbage, garbage), "play net has 26 outputs, expected 27");
  EXPECT_EQ(buildError(play, garbage, hand), "model file is too short to be a net");
  // The hand file is not read once the world net fails.
  EXPECT_EQ(buildError(play, netBytes({197, 8, 2}), garbage), "world net has 2 outputs, expected 3");
  EXPECT_EQ(buildError(play, netBytes({196, 8, 3}), hand),
            "world net takes 196 inputs, but the encoder produces 197");
  EXPECT_EQ(buildError(play, world, netBytes({121, 8, 7})),
            "hand net takes 121 inputs, but the encoder produces 120");
  EXPECT_EQ(buildError(play, world, netBytes({120, 8, 6})), "hand net has 6 outputs, expected 7");
}

TEST(ModelSet, EvaluationReusesOneOutputVectorPerNet) {
  ModelSet models(netBytes({241, 16, 27}), netBytes({197, 16, 3}), netBytes({120, 16, 7}));
  std::vector<float> input(197, 0.0f);
  input[5] = 1.0f;
  const std::span<const float> first = models.world().evaluate(input);
  ASSERT_EQ(first.size(), 3u);
  // The values must be copied out here, because the next evaluation writes over the memory that
  // `first` views.
  const std::vector<float> firstValues(first.begin(), first.end());
  input[5] = 0.0f;
  input[100] = 1.0f;
  const std::span<const float> second = models.world().evaluate(input);
  EXPECT_EQ(first.data(), second.data());
  EXPECT_NE(std::vector<float>(second.begin(), second.end()), firstValues);
}

}  // namespace
}  // namespace tamrik::players
