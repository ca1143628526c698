/*
 * Plays the card sound from a pool made in advance, or as a one-off while there is no move pool
 * yet. Both methods read the sound setting at each call, so a switch takes effect with the next
 * card.
 */
#include "ui/sound/card_sounds.h"

#include <stdexcept>
#include <string>

#include "base/log.h"

namespace tamrik::sound {

CardSounds::CardSounds(AudioPlugin* audio, const AppSettings& settings) : audio_(audio), settings_(settings) {}

CardSounds::~CardSounds() = default;

void CardSounds::preload() {
  if (preloaded_ || !settings_.soundOn() || audio_ == nullptr) return;
  try {
    for (std::size_t i = 0; i < std::size(kPools); ++i) {
      const auto& plan = kPools[i];
      auto pool = audio_->createPool(std::string(plan.asset), plan.maxPlayers, plan.advancePlayers);
      (i == 0 ? movePool_ : otherPools_[i - 1]) = std::move(pool);
    }
    // Reached only when every pool was made. After a failure the next call starts again from the
    // first pool and replaces those already made.
    preloaded_ = true;
  } catch (const std::exception& error) {
    log::debug(std::string("Failed to preload audio: ") + error.what());
  }
}

void CardSounds::playCardSound() {
  if (!settings_.soundOn() || audio_ == nullptr) return;
  if (movePool_) {
    try {
      movePool_->play();
    } catch (const std::exception& error) {
      log::debug(std::string("Failed to play pooled sound: ") + error.what());
    }
    // A pooled play that failed also ends here, without trying the one-off play.
    return;
  }
  // The first card after sound was switched on: the one-off play starts at once, the pools load after.
  try {
    audio_->playOnce(std::string(kPools[0].asset));
  } catch (const std::exception& error) {
    log::debug(std::string("Failed to play move.mp3: ") + error.what());
  }
  preload();
}

}  // namespace tamrik::sound
