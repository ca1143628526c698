// The wire name of every message type, event kind and request kind, by value type, and the reading
// of a variant by name. Internal to the protocol library: one list for writing and reading.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json.h"
#include "online/protocol/messages.h"

namespace tamrik::online::wire {

// An empty value that carries only a type, so a wireName overload can be chosen without building a
// message. Tags of different types do not convert into each other, so a type that has no overload
// fails to compile instead of borrowing another's name.
template <typename T>
using Tag = std::type_identity<T>;

// Client messages ("type").
constexpr std::string_view wireName(Tag<CreateRoom>) { return "createRoom"; }
constexpr std::string_view wireName(Tag<QuickMatch>) { return "quickMatch"; }
constexpr std::string_view wireName(Tag<JoinRoom>) { return "joinRoom"; }
constexpr std::string_view wireName(Tag<Rejoin>) { return "rejoin"; }
constexpr std::string_view wireName(Tag<StartGame>) { return "startGame"; }
constexpr std::string_view wireName(Tag<LeaveRoom>) { return "leaveRoom"; }
constexpr std::string_view wireName(Tag<TakeWidowAnswer>) { return "takeWidowAnswer"; }
constexpr std::string_view wireName(Tag<DiscardAnswer>) { return "discardAnswer"; }
constexpr std::string_view wireName(Tag<PlayAnswer>) { return "playAnswer"; }

// Server messages ("type").
constexpr std::string_view wireName(Tag<RoomState>) { return "roomState"; }
constexpr std::string_view wireName(Tag<SessionToken>) { return "sessionToken"; }
constexpr std::string_view wireName(Tag<GameStarted>) { return "gameStarted"; }
// This name says only that the frame holds an event; which event it is comes from the "kind" names
// below. The same goes for "request".
constexpr std::string_view wireName(Tag<EventMessage>) { return "event"; }
constexpr std::string_view wireName(Tag<RequestMessage>) { return "request"; }
constexpr std::string_view wireName(Tag<ResyncStart>) { return "resyncStart"; }
constexpr std::string_view wireName(Tag<ResyncEnd>) { return "resyncEnd"; }
constexpr std::string_view wireName(Tag<SeedReveal>) { return "seedReveal"; }
constexpr std::string_view wireName(Tag<ErrorMessage>) { return "error"; }
constexpr std::string_view wireName(Tag<Pong>) { return "pong"; }

// Match events ("kind").
constexpr std::string_view wireName(Tag<DealEvent>) { return "deal"; }
constexpr std::string_view wireName(Tag<WidowOwnerEvent>) { return "widowOwner"; }
constexpr std::string_view wireName(Tag<WidowDecisionEvent>) { return "widowDecision"; }
constexpr std::string_view wireName(Tag<DiscardEvent>) { return "discard"; }
constexpr std::string_view wireName(Tag<RolesEvent>) { return "roles"; }
constexpr std::string_view wireName(Tag<TrickStartEvent>) { return "trickStart"; }
constexpr std::string_view wireName(Tag<CardPlayedEvent>) { return "cardPlayed"; }
constexpr std::string_view wireName(Tag<TrickWonEvent>) { return "trickWon"; }
constexpr std::string_view wireName(Tag<RoundFinishedEvent>) { return "roundFinished"; }
constexpr std::string_view wireName(Tag<RoundScoredEvent>) { return "roundScored"; }
constexpr std::string_view wireName(Tag<MatchFinishedEvent>) { return "matchFinished"; }
constexpr std::string_view wireName(Tag<TurnEvent>) { return "turn"; }

// Decision requests ("kind").
constexpr std::string_view wireName(Tag<TakeWidowAsk>) { return "takeWidow"; }
// Also the name of DiscardEvent. Names need to differ only within one variant, since readNamed
// searches just the variant it is given.
constexpr std::string_view wireName(Tag<DiscardAsk>) { return "discard"; }
constexpr std::string_view wireName(Tag<PlayAsk>) { return "play"; }

// The returned view refers to a string literal, so it stays valid after the value is gone.
template <typename Variant>
std::string_view wireNameOf(const Variant& value) {
  // The visitor sees each alternative as a const reference; without decay_t the tag would be of
  // the reference type, which has no wireName.
  return std::visit([](const auto& alternative) { return wireName(Tag<std::decay_t<decltype(alternative)>>{}); },
                    value);
}

// The alternative of `Variant` named `name`, as `read(Tag<T>{}, object)` gives it; none for a name that
// no alternative has.
template <typename Variant, typename Reader>
std::optional<Variant> readNamed(std::string_view name, const Json& object, const Reader& read) {
  // Starts empty, so Variant needs no default-constructible alternative.
  std::optional<Variant> result;
  // Called on the spot, just to turn the variant's size into a pack of indices: three alternatives
  // give 0, 1, 2, and the fold below tries them in that order.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto tryAlternative = [&]<typename T>(Tag<T> tag) {
      // Only the matching alternative reaches read: "discard" in ServerRequest calls it with
      // Tag<DiscardAsk> alone. Once result is set the remaining names are not compared, so read
      // runs at most once, and whatever it throws passes to the caller.
      if (!result && wireName(tag) == name) result.emplace(read(tag, object));
    };
    (tryAlternative(Tag<std::variant_alternative_t<I, Variant>>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<Variant>>{});
  // Empty means only that the name is unknown.
  return result;
}

}  // namespace tamrik::online::wire
