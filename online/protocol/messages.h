// The online protocol's messages as values: what a client sends, what the server sends, and the match
// events and decision requests inside them, with seats numbered as the server's table numbers them.
// The same types serve both ends of the connection; codec.h turns them into frames and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "core/card_types.h"
#include "core/match_events.h"
#include "core/table_rules.h"
#include "core/trick_rules.h"

namespace tamrik::online {

inline constexpr int kProtocolVersion = 2;
// The longest frame text either end reads, in characters.
inline constexpr std::size_t kMaxFrameCharacters = 8192;

// ---- Client to server

struct CreateRoom {
  std::string name;
  int aiSkill = 0;  // the order of AiDifficulty: 0 easy .. 3 master
  TableRules rules;
  friend bool operator==(const CreateRoom&, const CreateRoom&) = default;
};
struct QuickMatch {
  std::string name;
  int aiSkill = 0;
  TableRules rules;
  friend bool operator==(const QuickMatch&, const QuickMatch&) = default;
};
struct JoinRoom {
  std::string code;
  std::string name;
  friend bool operator==(const JoinRoom&, const JoinRoom&) = default;
};
struct Rejoin {
  std::string code;
  std::string token;
  friend bool operator==(const Rejoin&, const Rejoin&) = default;
};
struct StartGame {
  friend bool operator==(const StartGame&, const StartGame&) = default;
};
struct LeaveRoom {
  friend bool operator==(const LeaveRoom&, const LeaveRoom&) = default;
};
struct TakeWidowAnswer {
  int id = 0;
  bool take = false;
  friend bool operator==(const TakeWidowAnswer&, const TakeWidowAnswer&) = default;
};
struct DiscardAnswer {
  int id = 0;
  CardList cards;  // in the order chosen
  friend bool operator==(const DiscardAnswer&, const DiscardAnswer&) = default;
};
struct PlayAnswer {
  int id = 0;
  Card card;
  friend bool operator==(const PlayAnswer&, const PlayAnswer&) = default;
};

using ClientMessage = std::variant<CreateRoom, QuickMatch, JoinRoom, Rejoin, StartGame, LeaveRoom,
                                   TakeWidowAnswer, DiscardAnswer, PlayAnswer>;

// "createRoom", "quickMatch", ... as on the wire.
std::string_view typeName(const ClientMessage& message);
// The message's payload keys in their wire order (no "v", no "type").
Json payload(const ClientMessage& message);

// ---- Match events (seats are table seats)

struct DealEvent {
  CardList hand;  // the receiving player's own hand
  int round = 0;
  friend bool operator==(const DealEvent&, const DealEvent&) = default;
};
struct WidowOwnerEvent {
  int seat = 0;
  std::optional<CardList> widow;  // absent when not shown to this player
  friend bool operator==(const WidowOwnerEvent&, const WidowOwnerEvent&) = default;
};
struct WidowDecisionEvent {
  int seat = 0;
  bool taken = false;
  int points = 0;  // the widow's value
  friend bool operator==(const WidowDecisionEvent&, const WidowDecisionEvent&) = default;
};
struct DiscardEvent {
  int seat = 0;
  std::optional<CardList> cards;  // absent when not shown to this player
  int points = 0;                 // their value, shown to everyone
  friend bool operator==(const DiscardEvent&, const DiscardEvent&) = default;
};
struct RolesEvent {
  int soloistSeat = 0;
  std::vector<int> defenderSeats;
  friend bool operator==(const RolesEvent&, const RolesEvent&) = default;
};
struct TrickStartEvent {
  int leader = 0;
  int trickIndex = 0;
  friend bool operator==(const TrickStartEvent&, const TrickStartEvent&) = default;
};
struct CardPlayedEvent {
  int seat = 0;
  Card card;
  friend bool operator==(const CardPlayedEvent&, const CardPlayedEvent&) = default;
};
struct TrickWonEvent {
  int seat = 0;
  int points = 0;
  friend bool operator==(const TrickWonEvent&, const TrickWonEvent&) = default;
};
struct RoundFinishedEvent {
  int soloistSeat = 0;
  bool widowTaken = false;
  SeatPoints pointsPerSeat{};
  friend bool operator==(const RoundFinishedEvent&, const RoundFinishedEvent&) = default;
};
struct RoundScoredEvent {
  RoundRecord record;
  friend bool operator==(const RoundScoredEvent&, const RoundScoredEvent&) = default;
};
struct MatchFinishedEvent {
  std::optional<int> goat;
  SeatMarks marks{};
  friend bool operator==(const MatchFinishedEvent&, const MatchFinishedEvent&) = default;
};
struct TurnEvent {
  int seat = 0;
  bool thinking = false;
  friend bool operator==(const TurnEvent&, const TurnEvent&) = default;
};

using MatchEvent = std::variant<DealEvent, WidowOwnerEvent, WidowDecisionEvent, DiscardEvent, RolesEvent,
                                TrickStartEvent, CardPlayedEvent, TrickWonEvent, RoundFinishedEvent,
                                RoundScoredEvent, MatchFinishedEvent, TurnEvent>;

// ---- Decision requests (every one asks `seat`, under the id its answer repeats)

struct CompletedTrick {
  int leader = 0;
  std::vector<Play> plays;  // in playing order
  friend bool operator==(const CompletedTrick&, const CompletedTrick&) = default;
};

struct TakeWidowAsk {
  int id = 0;
  int seat = 0;
  CardList hand;
  CardList widow;
  SeatMarks marks{};
  friend bool operator==(const TakeWidowAsk&, const TakeWidowAsk&) = default;
};
struct DiscardAsk {
  int id = 0;
  int seat = 0;
  CardList hand;       // the dealt cards followed by the widow's
  CardList dealtHand;  // as dealt
  CardList widow;
  friend bool operator==(const DiscardAsk&, const DiscardAsk&) = default;
};
struct PlayAsk {
  int id = 0;
  int seat = 0;
  CardList hand;
  CardList legalCards;
  int trickLeader = 0;
  std::vector<Play> trickPlays;  // the trick in progress
  std::vector<CompletedTrick> completedTricks;
  int soloistSeat = 0;
  SeatPoints trickPoints{};  // credited so far this round, widow or put-back cards included
  friend bool operator==(const PlayAsk&, const PlayAsk&) = default;
};

using ServerRequest = std::variant<TakeWidowAsk, DiscardAsk, PlayAsk>;

int requestId(const ServerRequest& request);
int requestSeat(const ServerRequest& request);

// ---- Server to client

struct SeatInfo {
  int seat = 0;
  std::string name;
  bool isAi = false;
  bool connected = false;
  friend bool operator==(const SeatInfo&, const SeatInfo&) = default;
};

struct RoomState {
  std::string code;
  std::vector<SeatInfo> seats;
  int hostSeat = 0;
  int yourSeat = 0;
  bool started = false;  // sent and checked; a client keeps nothing of it
  friend bool operator==(const RoomState&, const RoomState&) = default;
};
struct SessionToken {
  std::string token;
  int seat = 0;
  friend bool operator==(const SessionToken&, const SessionToken&) = default;
};
struct GameStarted {
  TableRules rules;
  std::string seedCommitment;  // sent and checked; a client keeps nothing of it
  friend bool operator==(const GameStarted&, const GameStarted&) = default;
};
struct EventMessage {
  MatchEvent event;
  friend bool operator==(const EventMessage&, const EventMessage&) = default;
};
struct RequestMessage {
  ServerRequest request;
  friend bool operator==(const RequestMessage&, const RequestMessage&) = default;
};
struct ResyncStart {
  SeatMarks marks{};
  std::vector<RoundRecord> history;
  friend bool operator==(const ResyncStart&, const ResyncStart&) = default;
};
struct ResyncEnd {
  friend bool operator==(const ResyncEnd&, const ResyncEnd&) = default;
};
struct SeedReveal {
  std::int64_t seed = 0;
  std::string salt;  // empty when the frame carried none
  friend bool operator==(const SeedReveal&, const SeedReveal&) = default;
};
struct ErrorMessage {
  std::string code;
  std::string message;
  friend bool operator==(const ErrorMessage&, const ErrorMessage&) = default;
};
struct Pong {
  friend bool operator==(const Pong&, const Pong&) = default;
};

using ServerMessage = std::variant<RoomState, SessionToken, GameStarted, EventMessage, RequestMessage,
                                   ResyncStart, ResyncEnd, SeedReveal, ErrorMessage, Pong>;

// The error codes a server sends; any other code is a generic failure whose message says what.
namespace errors {
inline constexpr std::string_view kRoomNotFound = "room_not_found";
inline constexpr std::string_view kNotInRoom = "not_in_room";
inline constexpr std::string_view kTableStuck = "table_stuck";
inline constexpr std::string_view kRoomFull = "room_full";
inline constexpr std::string_view kInvalidToken = "invalid_token";
inline constexpr std::string_view kIllegalMove = "illegal_move";
inline constexpr std::string_view kNotYourTurn = "not_your_turn";
inline constexpr std::string_view kBadRequest = "bad_request";
}  // namespace errors

}  // namespace tamrik::online
