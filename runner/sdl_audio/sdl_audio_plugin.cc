#include "runner/sdl_audio/sdl_audio_plugin.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <stdexcept>

namespace tamrik {
namespace {

constexpr int kFrequency = 44100;
constexpr int kBufferFrames = 512;  // about 12 ms: a card's sound starts without a noticeable delay

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + Mix_GetError()); }

// Initialising any SDL subsystem also opens SDL's D-Bus connection, which only SDL_Quit closes; quit
// SDL entirely once nothing else of it is in use, so the connection does not outlive the plugin.
void quitAudioSubsystem() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// alsa-lib writes every failure to stderr itself ("ALSA lib pcm.c:...: Unknown PCM default" and the
// like, several lines on a machine without a sound card) before SDL reports the same failure to us.
// SDL loads the library this process already links, so this handler is the one it calls.
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

class SdlAudioPlugin::ChannelPool final : public AudioPlugin::Pool {
 public:
  ChannelPool(SdlAudioPlugin& plugin, ChunkPtr chunk, int tag, std::vector<int> channels)
      : plugin_(plugin), chunk_(std::move(chunk)), tag_(tag), channels_(std::move(channels)) {}

  ~ChannelPool() override {
    // Silence comes first: chunk_ is freed only after this body, when no channel of the group
    // plays it any more.
    Mix_HaltGroup(tag_);
    for (const int channel : channels_) plugin_.releaseChannel(channel);
  }

  void play() override {
    // With four channels, the first four overlapping plays each find an idle one; the fifth gets
    // -1 here and restarts the one that has played longest.
    int channel = Mix_GroupAvailable(tag_);
    if (channel < 0) channel = Mix_GroupOldest(tag_);
    // The last sound may end between the two queries, leaving no playing channel to be the oldest;
    // by then any channel of the pool will do.
    if (channel < 0) channel = channels_.front();
    if (Mix_PlayChannel(channel, chunk_.get(), 0) < 0) fail("cannot play");
  }

 private:
  SdlAudioPlugin& plugin_;
  ChunkPtr chunk_;
  const int tag_;
  const std::vector<int> channels_;
};

SdlAudioPlugin::SdlAudioPlugin(std::filesystem::path assetRoot) : assetRoot_(std::move(assetRoot)) {
  snd_lib_error_set_handler(dropAlsaMessage);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) throw std::runtime_error(std::string("no audio: ") + SDL_GetError());
  if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
    const std::string error = Mix_GetError();
    quitAudioSubsystem();
    throw std::runtime_error("no MP3 decoder: " + error);
  }
  if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kBufferFrames) < 0) {
    const std::string error = Mix_GetError();
    Mix_Quit();
    quitAudioSubsystem();
    throw std::runtime_error("no audio output: " + error);
  }
  // Channels are handed out by this plugin only, starting from none.
  Mix_AllocateChannels(0);
}

SdlAudioPlugin::~SdlAudioPlugin() {
  Mix_HaltChannel(-1);
  oneOffs_.clear();
  Mix_CloseAudio();
  Mix_Quit();
  quitAudioSubsystem();
}

std::unique_ptr<AudioPlugin::Pool> SdlAudioPlugin::createPool(const std::string& assetPath, int maxPlayers,
                                                              int advancePlayers) {
  if (maxPlayers < 1 || advancePlayers < 0 || advancePlayers > maxPlayers) {
    throw std::runtime_error("bad pool size for " + assetPath);
  }
  // Loaded before a tag or channel is taken, so a missing file uses up neither.
  auto chunk = load(assetPath);
  const int tag = nextTag_++;
  std::vector<int> channels;
  for (int i = 0; i < maxPlayers; ++i) {
    channels.push_back(takeChannel());
    Mix_GroupChannel(channels.back(), tag);
  }
  return std::make_unique<ChannelPool>(*this, std::move(chunk), tag, std::move(channels));
}

void SdlAudioPlugin::playOnce(const std::string& assetPath) {
  // Done first so that this play can reuse a channel that has just fallen idle.
  releaseFinishedOneOffs();
  auto chunk = load(assetPath);
  const int channel = takeChannel();
  if (Mix_PlayChannel(channel, chunk.get(), 0) < 0) {
    releaseChannel(channel);
    fail("cannot play " + assetPath);
  }
  oneOffs_.push_back({channel, std::move(chunk)});
}

SdlAudioPlugin::ChunkPtr SdlAudioPlugin::load(const std::string& assetPath) const {
  ChunkPtr chunk(Mix_LoadWAV((assetRoot_ / assetPath).c_str()));
  if (!chunk) fail("cannot load " + assetPath);
  return chunk;
}

int SdlAudioPlugin::takeChannel() {
  if (!freeChannels_.empty()) {
    const int channel = freeChannels_.back();
    freeChannels_.pop_back();
    return channel;
  }
  // An argument of -1 only asks for the count, which is also the next index: with 11 channels, the
  // new one is number 11 and the count becomes 12.
  const int channel = Mix_AllocateChannels(-1);
  if (Mix_AllocateChannels(channel + 1) != channel + 1) fail("cannot add a mixer channel");
  return channel;
}

void SdlAudioPlugin::releaseChannel(int channel) {
  Mix_HaltChannel(channel);
  // Group -1 clears the tag, so a search of the old group no longer finds this channel.
  Mix_GroupChannel(channel, -1);
  freeChannels_.push_back(channel);
}

void SdlAudioPlugin::releaseFinishedOneOffs() {
  std::erase_if(oneOffs_, [this](OneOff& oneOff) {
    if (Mix_Playing(oneOff.channel) != 0) return false;
    releaseChannel(oneOff.channel);
    return true;
  });
}

}  // namespace tamrik
