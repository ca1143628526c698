/*
 * Seats connected players at tables, starts their matches, passes answers in and frames out, and
 * keeps the tables in a shared store when one is given. Lobby posts connection events to the game
 * loop, where Core holds all the state without locks; its other calls enter Core directly and so
 * belong on the loop's thread. A client and its seat point at each other, through tableCode and
 * the seat's connection, and the two must change together. Callbacks given to matches, the timer
 * and the store hold Core weakly, and those about a table find it again by code.
 */
#include "server/lobby/lobby.h"

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "online/protocol/codec.h"
#include "server/lobby/display_name.h"
#include "server/lobby/secrets.h"
#include "server/lobby/table.h"

namespace tamrik::server {
namespace {

// Codes of our own beside those of the protocol.
constexpr std::string_view kServerFull = "server_full";
constexpr std::string_view kServerBusy = "server_busy";
constexpr std::string_view kNotHost = "not_host";
constexpr std::string_view kAlreadyStarted = "already_started";

// open() casts aiSkill straight to AiDifficulty, so this bound is what keeps the cast in range.
// The text in ruleFault spells the bound out and has to change with it.
constexpr int kMaxAiSkill = 3;
constexpr Duration kBadFrameWindow = std::chrono::minutes(1);

// A code without a text of its own is sent as its own message, so a new code still gives the
// client something to read.
std::string errorText(std::string_view code) {
  using namespace online::errors;
  if (code == kRoomNotFound) return "no table has this code";
  if (code == kNotInRoom) return "you are not seated at a table";
  if (code == kTableStuck) return "the table stopped responding and was ended";
  if (code == kRoomFull) return "the table has no free seat";
  if (code == kInvalidToken) return "the session token was not accepted";
  if (code == kIllegalMove) return "the answer is not a legal move";
  if (code == kNotYourTurn) return "no decision is asked of you now";
  if (code == kServerFull) return "the server has no room for another table";
  if (code == kServerBusy) return "the server cannot open a table just now; try again shortly";
  if (code == kNotHost) return "only the host can start the game";
  if (code == kAlreadyStarted) return "the game has already started";
  return std::string(code);
}

// What the decoder leaves to the server: a readable frame that breaks a rule of the game.
std::optional<std::string> ruleFault(const online::ClientMessage& message) {
  // Stays null for messages that carry no aiSkill, and those pass. For the two that do, 3 is
  // accepted, while 4 and -1 are refused.
  const int* aiSkill = nullptr;
  if (const auto* create = std::get_if<online::CreateRoom>(&message)) aiSkill = &create->aiSkill;
  if (const auto* quick = std::get_if<online::QuickMatch>(&message)) aiSkill = &quick->aiSkill;
  if (aiSkill != nullptr && (*aiSkill < 0 || *aiSkill > kMaxAiSkill)) return "aiSkill must be from 0 to 3";
  return std::nullopt;
}

std::string seatLine(const Table& table, int seat, std::string_view what) {
  return "table " + table.code() + ": seat " + std::to_string(seat) + " " + std::string(what);
}

// Whether quick-match players may be seated at the table now.
bool openForQuickMatch(const Table& table) {
  // Decides whether the store lists a table. waitingQuickTable applies the same conditions to the
  // local tables, plus equal rules, so a change here belongs there too.
  return table.settings().kind == TableKind::quickMatch && table.state() == TableState::waiting &&
         table.hasFreeSeat();
}

// The journal of one table's match: its decisions go to the store under the table's code.
class StoredJournal final : public DecisionJournal {
 public:
  // Keeps a reference to the store, which must therefore outlive the journal, but its own copy of
  // the code.
  StoredJournal(TableStore& store, std::string code) : store_(store), code_(std::move(code)) {}
  Task<bool> append(int index, int round, LoggedDecision decision) override {
    return store_.appendDecision(code_, index, round, std::move(decision));
  }

 private:
  TableStore& store_;
  const std::string code_;
};

}  // namespace

class Lobby::Core : public std::enable_shared_from_this<Core> {
 public:
  Core(EventLoop& loop, Metrics& metrics, MatchLauncher launch, LobbyLimits limits, LobbyStorage storage)
      : loop_(loop), metrics_(metrics), launch_(std::move(launch)), limits_(limits), storage_(std::move(storage)) {
    // With no tables yet, this sets the count of each state to zero.
    countTables();
  }

  // Called by Lobby after construction, because weak_from_this() yields nothing inside Core's
  // constructor. The timer fires once, so each sweep arms the next; if sweep() threw, no further
  // one would be armed.
  void startSweeping() {
    sweepTimer_ = loop_.startTimer(limits_.sweepEvery, [weak = weak_from_this()] {
      if (auto core = weak.lock()) {
        core->sweep();
        core->startSweeping();
      }
    });
  }

  // The network side logs each connection's opening and end; the lobby logs what it does with them.
  void opened(std::shared_ptr<ClientLink> link) {
    const ConnectionId id = link->id();
    clients_[id].link = std::move(link);
  }

  void received(ConnectionId id, const std::string& frame) {
    auto found = clients_.find(id);
    // A client told to close keeps its entry until closed() arrives, and frames that come in
    // between are ignored.
    if (found == clients_.end() || found->second.closing) return;
    online::ClientMessage message;
    try {
      message = online::decodeClientMessage(frame);
    } catch (const ProtocolException& error) {
      badFrame(id, error.message());
      return;
    } catch (const FormatError& error) {  // rules that the rules reader refused
      badFrame(id, error.what());
      return;
    }
    if (const auto fault = ruleFault(message)) {
      badFrame(id, *fault);
      return;
    }
    // Reset only after the frame has decoded and passed ruleFault. badTimes is left alone, so a
    // client that mixes good frames with bad ones can still reach the per-minute limit.
    clients_[id].badInARow = 0;
    std::visit([&](const auto& m) { handle(id, m); }, message);
  }

  void closed(ConnectionId id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    if (TableEntry* entry = tableOf(id)) {
      const int seat = *entry->table.seatOf(id);
      entry->table.drop(seat);
      // Without this the unattended time would count from the last sweep that saw a connection,
      // which may be well before the drop.
      entry->lastAttended = loop_.now();
      log::info(seatLine(entry->table, seat, "dropped"));
      // A table can be in play without a match while the deal waits for the store; launch() then
      // tells the new match who is away.
      if (entry->match && entry->table.state() == TableState::playing) entry->match->seatDropped(seat);
      sendRoomState(*entry);
    }
    // Erased last, because tableOf() above finds the table through this entry.
    clients_.erase(id);
  }

  // Takes over a table read from the store. It returns false, and leaves the store as it is, when
  // the table is already here or its match cannot be rebuilt.
  bool adopt(StoredTable stored) {
    const std::string code = stored.code;
    if (tables_.contains(code)) {
      log::warning("table " + code + " was not taken on: it is here already");
      return false;
    }
    const std::optional<TableRecord> dealt = std::move(stored.match);
    TableEntry& entry = addTable(Table::fromStored(stored));
    // Set without calling the store, whose listing is taken to agree with the table already;
    // store() then sends only a later change.
    entry.quickListed = openForQuickMatch(entry.table);
    // The time of the real end is not used: the table is kept for the full keepFinished period
    // again, counted from now.
    if (entry.table.state() == TableState::finished) entry.finishedAt = loop_.now();
    if (entry.table.state() == TableState::playing) {
      try {
        // Thrown inside the try so that a missing record gets the same clean-up as a failed
        // rebuild.
        if (!dealt) throw StateError("a table in play without its match's record");
        entry.dealt = *dealt;
        entry.match = storage_.rebuild(*dealt, code, seatSender(code), matchEnder(code), entry.journal.get());
      } catch (const std::exception& error) {
        log::error("table " + code + " was not taken on: " + error.what());
        // Erased from this lobby only, not through removeTable(), which would delete the store's
        // copy as well.
        tables_.erase(code);
        countTables();
        return false;
      }
    }
    log::info("table " + code + " taken on from the store");
    countTables();
    return true;
  }

  void tableLost(const std::string& code) {
    TableEntry* entry = findTable(code);
    if (entry == nullptr) return;
    for (int seat = 0; seat < kSeatCount; ++seat) {
      if (const auto& connection = entry->table.seat(seat).connection) {
        Client& client = clients_.at(*connection);
        // Set before the table is dropped, so that frames still on their way are not answered with
        // errors about a table the client no longer has. When closed() comes, tableCode is empty
        // and no seat is touched.
        client.closing = true;
        client.link->close(CloseReason::goingAway);
      }
    }
    dropTable(code, "another server holds it now");
  }

  bool hasTable(const std::string& code) const { return tables_.contains(code); }

  // Tables are neither dropped nor removed from the store here; only the timer and the connections
  // end.
  void shutdown() {
    sweepTimer_.cancel();
    for (auto& [id, client] : clients_) {
      client.closing = true;
      client.link->close(CloseReason::goingAway);
    }
    log::info("lobby stopped: every connection closed");
  }

 private:
  struct Client {
    std::shared_ptr<ClientLink> link;
    std::string tableCode;  // empty while seated nowhere
    int badInARow = 0;
    std::deque<Duration> badTimes;  // within the last minute
    bool closing = false;
  };

  struct TableEntry {
    explicit TableEntry(Table t) : table(std::move(t)) {}
    Table table;
    std::uint64_t serial = 0;  // the order tables were opened in: quick match seats at the oldest
    // Cluster mode: the match's header from the deal on (seats as at the deal; the match's own record
    // once it runs), whether the store lists the table for quick match, and the match's journal.
    std::optional<TableRecord> dealt;
    bool quickListed = false;
    std::unique_ptr<DecisionJournal> journal;  // before the match, which uses it
    std::unique_ptr<MatchAtTable> match;
    // Set when the table is added, when a player drops, and by each sweep that finds someone
    // connected. finishedAt below has a meaning only once the table is finished.
    Duration lastAttended{0};
    Duration finishedAt{0};
    // When the last answer that the match took came in, until the table's next frame goes out.
    std::optional<std::chrono::steady_clock::time_point> answeredAt;
  };

  // ---- Frames out

  void send(ClientLink& link, const online::ServerMessage& message) {
    link.send(online::encodeServerMessage(message));
  }

  // The connection must still be in clients_, since at() throws for an unknown id.
  void sendError(ConnectionId id, std::string_view code, std::string message) {
    metrics_.error(code);
    send(*clients_.at(id).link, online::ErrorMessage{std::string(code), std::move(message)});
  }
  void sendError(ConnectionId id, std::string_view code) { sendError(id, code, errorText(code)); }

  void sendToSeat(TableEntry& entry, int seat, std::string frame) {
    // The first frame to any seat after an answer ends the measurement, even if that seat has no
    // connection. Further frames caused by the same answer are not measured.
    if (entry.answeredAt) {
      metrics_.answerToEvent(std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - *entry.answeredAt));
      entry.answeredAt.reset();
    }
    const auto& connection = entry.table.seat(seat).connection;
    if (!connection) return;
    clients_.at(*connection).link->send(std::move(frame));
  }

  void sendRoomState(TableEntry& entry) {
    for (int seat = 0; seat < kSeatCount; ++seat) {
      if (const auto& connection = entry.table.seat(seat).connection) {
        send(*clients_.at(*connection).link, entry.table.roomState(seat));
      }
    }
  }

  // ---- Bad input

  void badFrame(ConnectionId id, std::string message) {
    sendError(id, online::errors::kBadRequest, std::move(message));
    Client& client = clients_.at(id);
    const Duration now = loop_.now();
    client.badInARow += 1;
    // Pushed before the loop below, which relies on it: the new entry has age 0 and is never
    // popped, so front() exists. Bad frames at 0, 30 and 60 seconds leave two at the last one,
    // because an age of exactly one minute is dropped.
    client.badTimes.push_back(now);
    while (now - client.badTimes.front() >= kBadFrameWindow) client.badTimes.pop_front();
    // Reaching a limit is enough to close. The client stays in clients_, and its seat is given up
    // to the computer or kept only as closed() decides later.
    if (client.badInARow >= limits_.badFramesInARow ||
        static_cast<int>(client.badTimes.size()) >= limits_.badFramesPerMinute) {
      log::info("connection " + std::to_string(id) + " closed: too many bad frames");
      client.closing = true;
      client.link->close(CloseReason::policy);
    }
  }

  // ---- Tables

  TableEntry* findTable(const std::string& code) {
    auto found = tables_.find(code);
    return found == tables_.end() ? nullptr : found->second.get();
  }

  // Null for an unknown connection, an unseated one, or a table that is gone. Callers dereference
  // seatOf(id) on a non-null result, which holds only as long as tableCode is set and cleared
  // together with the seat.
  TableEntry* tableOf(ConnectionId id) {
    auto found = clients_.find(id);
    if (found == clients_.end() || found->second.tableCode.empty()) return nullptr;
    return findTable(found->second.tableCode);
  }

  // On null the client has already been sent the error, so the caller just returns. The limit
  // counts finished tables too, until a sweep removes them.
  TableEntry* openTable(ConnectionId id, TableSettings settings) {
    if (tables_.size() >= limits_.maxTables) {
      sendError(id, kServerFull);
      return nullptr;
    }
    // With a store the code comes from there, since tables_ knows only this server's tables;
    // standalone, checking tables_ is enough.
    std::optional<std::string> code =
        storage_.store != nullptr
            ? storage_.store->newCode()
            : newTableCode([&](std::string_view c) { return tables_.contains(std::string(c)); });
    if (!code) {
      sendError(id, kServerBusy);
      return nullptr;
    }
    TableEntry& entry = addTable(Table(*code, settings));
    log::info("table " + *code + " opened by " + clients_.at(id).link->address() +
              (settings.kind == TableKind::quickMatch ? " (quick match)" : ""));
    return &entry;
  }

  TableEntry& addTable(Table table) {
    // Copied before the table is moved away. The code must be new to tables_: emplace keeps an
    // existing entry and would return that one instead of the new table.
    const std::string code = table.code();
    auto entry = std::make_unique<TableEntry>(std::move(table));
    // A table taken on from the store is numbered on arrival, so its place in the quick-match
    // order is that of this lobby.
    entry->serial = nextSerial_++;
    entry->lastAttended = loop_.now();
    if (storage_.store != nullptr) entry->journal = std::make_unique<StoredJournal>(*storage_.store, code);
    return *tables_.emplace(code, std::move(entry)).first->second;
  }

  // ---- The store (cluster mode)

  // After a change of the table's seats, host or state: the table as it stands now goes to the store,
  // and the store's quick-match listing follows.
  void store(TableEntry& entry) {
    if (storage_.store == nullptr) return;
    StoredTable stored = entry.table.stored();
    // A running match knows which seats the computer has taken over since the deal, so its record
    // replaces the header. The rounds are cleared from the saved copy only, as the journal stores
    // the decisions one by one.
    if (entry.match) entry.dealt = entry.match->record();
    stored.match = entry.dealt;
    if (stored.match) stored.match->rounds.clear();
    storage_.store->save(stored);
    listForQuickMatch(entry, openForQuickMatch(entry.table));
  }

  void listForQuickMatch(TableEntry& entry, bool open) {
    // Only changes reach the store, so callers may repeat the current state freely. They must
    // check that there is a store first.
    if (entry.quickListed == open) return;
    entry.quickListed = open;
    storage_.store->quickTable(entry.table.code(), entry.table.settings().rules, open);
  }

  // Runs `then` once what the store holds of the table is durable (at once standalone), while the
  // lobby and the table still stand.
  void whenStored(const std::string& code, std::function<void(Core&, TableEntry&)> then) {
    // The table is looked up again when this runs, because it may have been removed while the save
    // was under way.
    auto run = [weak = weak_from_this(), code, then = std::move(then)] {
      auto core = weak.lock();
      TableEntry* entry = core ? core->findTable(code) : nullptr;
      if (entry != nullptr) then(*core, *entry);
    };
    // Standalone, `run` is executed before whenStored returns, so callers make it their last step.
    if (storage_.store == nullptr) {
      run();
    } else {
      storage_.store->afterSaved(code, std::move(run));
    }
  }

  // The table is gone for good: from the store too.
  void removeTable(const std::string& code, std::string_view why) {
    TableEntry* entry = findTable(code);
    if (entry == nullptr) return;
    if (storage_.store != nullptr) {
      // Taken off the listing while the entry still exists, since the listing call needs the
      // table's rules.
      listForQuickMatch(*entry, false);
      storage_.store->remove(code);
    }
    dropTable(code, why);
  }

  // The table leaves this lobby; its clients are seated nowhere from now on.
  void dropTable(const std::string& code, std::string_view why) {
    auto found = tables_.find(code);
    if (found == tables_.end()) return;
    // Held until the function returns: the seats are still read below, and a `code` that refers
    // into the table stays valid. The match is destroyed only after the table has left the map, so
    // a late callback from it finds nothing.
    std::unique_ptr<TableEntry> entry = std::move(found->second);
    tables_.erase(found);
    for (int seat = 0; seat < kSeatCount; ++seat) {
      if (const auto& connection = entry->table.seat(seat).connection)
        clients_.at(*connection).tableCode.clear();
    }
    log::info("table " + code + " removed: " + std::string(why));
    countTables();
  }

  void countTables() {
    // Starting from zero makes a state without tables report 0 instead of its former count. The
    // states' values index the array, so they must stay within 0 to 2.
    std::array<std::int64_t, 3> counts{};
    for (const auto& [code, entry] : tables_) counts[static_cast<int>(entry->table.state())] += 1;
    for (TableState state : {TableState::waiting, TableState::playing, TableState::finished}) {
      metrics_.setTables(state, counts[static_cast<int>(state)]);
    }
  }

  // Both callers run leaveSeat() first, so a client refused here because the table is full sits
  // nowhere afterwards.
  void seat(ConnectionId id, TableEntry& entry, const std::string& name) {
    std::string token = newSessionToken();
    const std::optional<int> seat = entry.table.join(name, token, id);
    if (!seat) {
      sendError(id, online::errors::kRoomFull);
      return;
    }
    clients_.at(id).tableCode = entry.table.code();
    log::info(seatLine(entry.table, *seat, "joined"));
    store(entry);
    // The token goes out once a server that takes the table on could check it; meanwhile the player
    // may have left the seat.
    whenStored(entry.table.code(), [id, seat = *seat, token = std::move(token)](Core& core, TableEntry& at) {
      if (at.table.seatOf(id) != seat) return;
      core.send(*core.clients_.at(id).link, online::SessionToken{token, seat});
      core.sendRoomState(at);
    });
  }

  // The client gives up its seat, wherever it sits.
  void leaveSeat(ConnectionId id) {
    TableEntry* entry = tableOf(id);
    if (entry == nullptr) return;
    Table& table = entry->table;
    const int seat = *table.seatOf(id);
    const bool playing = table.state() == TableState::playing;
    table.leave(seat);
    clients_.at(id).tableCode.clear();
    log::info(seatLine(table, seat, playing ? "left; the computer plays it" : "left"));
    if (!table.anyPlayerSeated()) {
      // Destroys the table that `table` and `entry` refer to, hence the immediate return.
      removeTable(table.code(), "no player left");
      return;
    }
    if (playing && entry->match) entry->match->seatLeft(seat);
    // The deal is still waiting for the store, so no match can note the departure. Marking the
    // seat as the computer's from decision 0 puts it in the header that is saved next.
    if (playing && !entry->match && entry->dealt) entry->dealt->seats[seat].computerFrom = 0;
    store(*entry);
    sendRoomState(*entry);
  }

  void matchEnded(const std::string& code, MatchEnd outcome) {
    TableEntry* entry = findTable(code);
    // A repeated report, or one for a table that has been removed, ends here.
    if (entry == nullptr || entry->table.state() != TableState::playing) return;
    // The match object is kept until the table goes: it may be the caller, and store() below still
    // reads its record.
    entry->table.finish();
    entry->finishedAt = loop_.now();
    store(*entry);
    if (outcome == MatchEnd::stuck) {
      log::warning("table " + code + ": the match stopped making progress and was ended");
      for (int seat = 0; seat < kSeatCount; ++seat) {
        if (const auto& connection = entry->table.seat(seat).connection) {
          sendError(*connection, online::errors::kTableStuck);
        }
      }
    } else {
      metrics_.matchFinished();  // the match logs its end, with the goat
    }
    countTables();
  }

  void sweep() {
    const Duration now = loop_.now();
    // Collected first, with copies of the codes, because removeTable() erases from the map being
    // walked.
    std::vector<std::pair<std::string, std::string_view>> gone;
    for (auto& [code, entry] : tables_) {
      if (entry->table.anyoneConnected()) entry->lastAttended = now;
      // A finished table goes after keepFinished even if players are still connected; they stay
      // connected but unseated. A table in any other state goes only when nobody has been
      // connected for keepUnattended.
      if (entry->table.state() == TableState::finished && now - entry->finishedAt >= limits_.keepFinished) {
        gone.emplace_back(code, "finished a while ago");
      } else if (now - entry->lastAttended >= limits_.keepUnattended) {
        gone.emplace_back(code, "nobody connected for a long time");
      }
    }
    for (const auto& [code, why] : gone) removeTable(code, why);
  }

  // ---- Messages

  void handle(ConnectionId id, const online::CreateRoom& m) {
    open(id, m.name, m.aiSkill, m.rules, TableKind::byCode);
  }
  void handle(ConnectionId id, const online::QuickMatch& m) {
    open(id, m.name, m.aiSkill, m.rules, TableKind::quickMatch);
  }

  void open(ConnectionId id, const std::string& rawName, int aiSkill, const TableRules& rules,
            TableKind kind) {
    const std::string name = cleanDisplayName(rawName);
    // Done before the search and the table limit. A player who was alone frees the old table's
    // place for the new one, and the search cannot return a table that leaving then removes. If no
    // table can be opened, the old seat is gone all the same.
    leaveSeat(id);
    const TableSettings settings{rules, static_cast<AiDifficulty>(aiSkill), kind};
    // At a waiting table that is found, the table's own settings stand, and the aiSkill asked for
    // here goes unused.
    TableEntry* entry = kind == TableKind::quickMatch ? waitingQuickTable(rules) : nullptr;
    if (entry == nullptr) entry = openTable(id, settings);
    if (entry == nullptr) return;
    seat(id, *entry, name);
    // addTable() does not count, so a table opened above enters the metrics here.
    countTables();
  }

  TableEntry* waitingQuickTable(const TableRules& rules) {
    TableEntry* oldest = nullptr;
    for (auto& [code, entry] : tables_) {
      const Table& table = entry->table;
      if (table.settings().kind != TableKind::quickMatch || table.state() != TableState::waiting ||
          !table.hasFreeSeat() || !(table.settings().rules == rules)) {
        continue;
      }
      // The map is ordered by code, not by age, so the serials are compared: of 7, 3 and 5, the
      // table with 3 is taken.
      if (oldest == nullptr || entry->serial < oldest->serial) oldest = entry.get();
    }
    return oldest;
  }

  void handle(ConnectionId id, const online::JoinRoom& m) {
    const std::string code = normaliseCode(m.code);
    // Joining one's own table again only resends its state. Going on to leaveSeat() would give up
    // the seat, and remove the table if nobody else sat there.
    if (TableEntry* current = tableOf(id); current != nullptr && current->table.code() == code) {
      sendRoomState(*current);
      return;
    }
    leaveSeat(id);
    TableEntry* entry = findTable(code);
    if (entry == nullptr) {
      sendError(id, online::errors::kRoomNotFound);
      return;
    }
    seat(id, *entry, cleanDisplayName(m.name));
  }

  void handle(ConnectionId id, const online::Rejoin& m) {
    TableEntry* entry = findTable(normaliseCode(m.code));
    if (entry == nullptr) {
      sendError(id, online::errors::kRoomNotFound);
      return;
    }
    Table& table = entry->table;
    const auto checked = table.checkToken(m.token);
    if (const auto* refusal = std::get_if<RejoinRefusal>(&checked)) {
      log::info("table " + table.code() + ": a rejoin was refused");
      sendError(id, *refusal == RejoinRefusal::invalidToken ? online::errors::kInvalidToken
                                                            : online::errors::kNotInRoom);
      return;
    }
    const int seat = std::get<int>(checked);
    // A client already in the seat its token names skips the reseating and is just sent everything
    // again.
    if (table.seatOf(id) != seat) {
      leaveSeat(id);
      // An older connection of the same player that is still open loses the seat to this one.
      if (const auto& previous = table.seat(seat).connection) clients_.at(*previous).tableCode.clear();
      // The previous connection's tableCode was cleared above, so when it closes, closed() finds
      // no table and cannot drop the seat that now belongs to `id`.
      table.reconnect(seat, id);
      clients_.at(id).tableCode = table.code();
    }
    log::info(seatLine(table, seat, "rejoined"));
    // The token matched, so it is the player's: the table keeps only its hash.
    send(*clients_.at(id).link, online::SessionToken{m.token, seat});
    sendRoomState(*entry);
    // Comes after the token and the room state, so the client knows its seat before the match's
    // frames arrive.
    if (entry->match && table.state() == TableState::playing) entry->match->seatReturned(seat);
  }

  void handle(ConnectionId id, const online::StartGame&) {
    TableEntry* entry = tableOf(id);
    if (entry == nullptr) {
      sendError(id, online::errors::kNotInRoom);
      return;
    }
    Table& table = entry->table;
    if (table.state() != TableState::waiting) {
      sendError(id, kAlreadyStarted);
      return;
    }
    if (table.seatOf(id) != table.hostSeat()) {
      sendError(id, kNotHost);
      return;
    }
    MatchSetup setup{table.settings().rules,
                     table.settings().computers,
                     newMatchSeed(),
                     newMatchSalt(),
                     {},
                     {},
                     table.code()};
    std::vector<std::string> computerNames;
    for (const i18n::OpponentName& name : i18n::opponentsForSeed(setup.seed)) {
      computerNames.emplace_back(name.english);
    }
    // Read before start(), while only players hold seats; the names are read after it, once the
    // computers' names have been handed over.
    for (int seat = 0; seat < kSeatCount; ++seat) setup.human[seat] = table.seat(seat).taken;
    table.start(computerNames);
    for (int seat = 0; seat < kSeatCount; ++seat) setup.names[seat] = table.seat(seat).name;
    metrics_.matchStarted();  // the match logs its start, with the seats
    countTables();
    // The header without decisions: its seed, salt and seats are enough to deal the same match
    // again.
    entry->dealt = TableRecord{setup.rules, setup.computers, setup.seed, setup.salt, {}, {}};
    for (int seat = 0; seat < kSeatCount; ++seat) {
      entry->dealt->seats[seat] = SeatRecord{setup.names[seat], setup.human[seat], std::nullopt};
    }
    store(*entry);
    // The deal only once its seed and salt are stored, so that a server that takes the table on deals
    // the same; answers meanwhile are not asked for.
    whenStored(table.code(), [setup = std::move(setup)](Core& core, TableEntry& at) mutable {
      // Until this runs the table is in play without a match, and an answer sent early is refused
      // as out of turn.
      if (at.table.state() == TableState::playing && !at.match) core.launch(at, std::move(setup));
    });
  }

  void launch(TableEntry& entry, MatchSetup setup) {
    sendRoomState(entry);
    const std::string code = entry.table.code();
    // A match that cannot even start is ended like one that stopped making progress.
    try {
      entry.match = launch_(std::move(setup), seatSender(code), matchEnder(code), entry.journal.get());
    } catch (const std::exception& error) {
      log::error("table " + code + ": the match could not start: " + error.what());
      // entry.match is still null here, so the end is stored with the header from the deal.
      matchEnded(code, MatchEnd::stuck);
      return;
    }
    // Players who left since the deal are the computer's; those whose connection is gone now are away
    // from the first decision on.
    bool anyoneLeft = false;
    for (int seat = 0; seat < kSeatCount; ++seat) {
      const Table::Seat& s = entry.table.seat(seat);
      if (!entry.match) return;
      // `human` is as dealt and `computer` is as now, so both hold only for a player who left in
      // between.
      if (entry.dealt->seats[seat].human && s.computer) {
        entry.match->seatLeft(seat);
        anyoneLeft = true;
      }
      if (s.taken && !s.computer && !s.connection) entry.match->seatDropped(seat);
    }
    // The match knows now from which decision on the computer plays their seats.
    if (anyoneLeft) store(entry);
  }

  SeatSender seatSender(const std::string& code) {
    // A strong reference would form a cycle, from Core through the table and its match back to
    // Core, and neither would ever be freed.
    return [weak = weak_from_this(), code](int seat, std::string frame) {
      auto core = weak.lock();
      TableEntry* at = core ? core->findTable(code) : nullptr;
      if (at != nullptr) core->sendToSeat(*at, seat, std::move(frame));
    };
  }

  std::function<void(MatchEnd)> matchEnder(const std::string& code) {
    return [weak = weak_from_this(), code](MatchEnd outcome) {
      if (auto core = weak.lock()) core->matchEnded(code, outcome);
    };
  }

  void handle(ConnectionId id, const online::LeaveRoom&) {
    if (tableOf(id) == nullptr) {
      sendError(id, online::errors::kNotInRoom);
      return;
    }
    leaveSeat(id);
  }

  // Takes each message type without an overload of its own, as an exact non-template overload is
  // preferred. A new message that is not an answer needs its own handle(), or it ends up in
  // match->answer().
  template <typename Answer>
  void handle(ConnectionId id, const Answer& answer) {
    TableEntry* entry = tableOf(id);
    if (entry == nullptr) {
      sendError(id, online::errors::kNotInRoom);
      return;
    }
    if (!entry->match || entry->table.state() != TableState::playing) {
      sendError(id, online::errors::kNotYourTurn);
      return;
    }
    // The answer's time is set first: the match may send its next frame before answer() returns.
    entry->answeredAt = std::chrono::steady_clock::now();
    if (const auto refused = entry->match->answer(*entry->table.seatOf(id), answer)) {
      // A refused answer leads to no event, so its time must not be charged to the next frame.
      entry->answeredAt.reset();
      sendError(id, *refused);
    }
  }

  EventLoop& loop_;
  Metrics& metrics_;
  const MatchLauncher launch_;
  const LobbyLimits limits_;
  const LobbyStorage storage_;
  // An entry lives from opened() to closed(), clients being closed included, which is why a
  // connection noted in a seat is looked up with at().
  std::unordered_map<ConnectionId, Client> clients_;
  std::map<std::string, std::unique_ptr<TableEntry>> tables_;
  std::uint64_t nextSerial_ = 0;
  Timer sweepTimer_;
};

Lobby::Lobby(EventLoop& loop, Metrics& metrics, MatchLauncher launch, LobbyLimits limits, LobbyStorage storage)
    : core_(std::make_shared<Core>(loop, metrics, std::move(launch), limits, std::move(storage))),
      poster_(loop.poster()) {
  core_->startSweeping();
}

// Releases the lasting reference to Core; work already posted then fails to lock its weak pointer
// and does nothing.
Lobby::~Lobby() = default;

void Lobby::opened(std::shared_ptr<ClientLink> link) {
  poster_.post([weak = std::weak_ptr<Core>(core_), link = std::move(link)]() mutable {
    if (auto core = weak.lock())
      log::runCatching("a connection could not be opened", [&] { core->opened(std::move(link)); });
  });
}

void Lobby::received(ConnectionId id, std::string frame) {
  // An exception while one frame is handled is caught and logged inside the posted task, so it
  // does not reach the loop that serves the other tables.
  poster_.post([weak = std::weak_ptr<Core>(core_), id, frame = std::move(frame)] {
    if (auto core = weak.lock())
      log::runCatching("a frame could not be handled", [&] { core->received(id, frame); });
  });
}

void Lobby::closed(ConnectionId id) {
  poster_.post([weak = std::weak_ptr<Core>(core_), id] {
    if (auto core = weak.lock())
      log::runCatching("a closed connection could not be handled", [&] { core->closed(id); });
  });
}

void Lobby::shutdown() { core_->shutdown(); }

bool Lobby::adopt(StoredTable table) { return core_->adopt(std::move(table)); }

void Lobby::tableLost(const std::string& code) { core_->tableLost(code); }

bool Lobby::hasTable(const std::string& code) const { return core_->hasTable(code); }

}  // namespace tamrik::server
