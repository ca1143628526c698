/*
 * Runs the multiplayer screen from the form through the room to the table. The player's commands
 * go through runCommand, which connects and then sends a message; the server's answers come in
 * through onMessage, which updates state_, creates the table when a game starts and hands messages
 * on to it. The view is derived from table_, inRoom and busy, so code that changes them calls
 * changed() afterwards. closed_ ends the controller for good, while raising commandNumber_ merely
 * outdates a pending connection attempt.
 */
#include "ui/online/lobby_controller.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "base/log.h"

namespace tamrik::ui {
namespace {

using i18n::Text;
using online::ConnStatus;

// Lists the six ASCII blanks by hand, so the result does not depend on the locale, and a char with
// a negative value is simply not blank.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only a to z change; other bytes, such as those of UTF-8 letters, stay as they are.
std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string computerName(i18n::Language language, int number) {
  return i18n::format(language, i18n::Message::mpComputerName, {std::int64_t{number}});
}

// The stored strength, when it is one of the four.
std::optional<int> parseStrength(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number from 0 to 3: "2" gives 2, while "2x" stops before the end and
  // "4" is out of range, so both give nullopt. An empty text already fails in from_chars.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 3) return std::nullopt;
  return value;
}

}  // namespace

std::string trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::vector<SeatRow> seatRows(const LobbyState& state, i18n::Language language) {
  std::vector<SeatRow> rows;
  for (const online::SeatInfo& seat : state.seats) {
    SeatRow row;
    // Seat 0 is shown as number 1, and a computer in it carries that number in its name.
    row.number = seat.seat + 1;
    row.computer = seat.isAi;
    row.name = seat.isAi ? computerName(language, row.number) : seat.name;
    row.you = seat.seat == state.mySeat;
    if (row.you) row.name += i18n::text(language, Text::mpYouSuffix);
    row.host = seat.seat == state.hostSeat;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Turns the table's seats into the player's view: index 0 is the player, then come the following
// seats, wrapping at 3. With mySeat 2, the indexes 0, 1, 2 stand for the table seats 2, 0, 1.
SeatNames matchSeatNames(const std::vector<online::SeatInfo>& seats, int mySeat, i18n::Language language) {
  SeatNames names;
  for (int local = 0; local < 3; ++local) {
    const int tableSeat = (local + mySeat) % 3;
    const auto found = std::find_if(seats.begin(), seats.end(),
                                    [tableSeat](const online::SeatInfo& seat) { return seat.seat == tableSeat; });
    // A seat missing from the list is named like a computer. The number follows the local index,
    // not the table seat: with mySeat 2, a computer in table seat 0 is number 2 here.
    names[local] = found != seats.end() && !found->isAi ? found->name : computerName(language, local + 1);
  }
  return names;
}

LobbyController::LobbyController(LobbyServices services)
    : services_(std::move(services)), language_(services_.language) {
  state_.aiSkill = static_cast<int>(services_.settings->aiDifficulty());
  // Until a stored name arrives (or the player types), the default name in the screen's language.
  state_.nameField = text(Text::mpDefaultName);
  // Both listeners capture this, so close() has to stop them before the controller goes.
  services_.connection->listen([this](ConnStatus status) { onStatus(status); },
                               [this](const online::ServerMessage& message) { onMessage(message); });
  // The stored values come after the screen is up, as from a store read in the background: a name the
  // player has begun to type by then stays.
  const StopToken open = closed_.get_token();
  // The posted task may run after the controller is gone, so it carries its own copy of the token
  // and asks that before touching any member.
  services_.loop->post([this, open] {
    if (!open.stop_requested()) readStoredValues();
  });
}

// close() comes first because it still uses the table and the connection. The table then goes
// before the connection, which its send callback leads to.
LobbyController::~LobbyController() {
  close();
  table_.reset();
  services_.connection.reset();
}

void LobbyController::readStoredValues() {
  PreferenceStore& store = services_.settings->store();
  bool redraw = false;
  if (const auto name = store.getString(prefkeys::kDisplayName)) {
    std::string stored = trimmed(*name);
    if (!stored.empty() && !state_.nameEdited) {
      state_.nameField = std::move(stored);
      redraw = true;
    }
  }
  if (const auto skill = store.getString(prefkeys::kOnlineAiSkill)) {
    // A stored text that does not parse leaves the strength already in state_.
    if (const auto value = parseStrength(*skill)) {
      state_.aiSkill = *value;
      redraw = true;
    }
  }
  if (redraw) changed();
}

// The order of the tests matters: inRoom stays true while a match is shown, so the table has to be
// asked about first.
LobbyView LobbyController::view() const {
  if (table_) return LobbyView::table;
  if (state_.inRoom) return LobbyView::room;
  return state_.busy ? LobbyView::connecting : LobbyView::form;
}

// Marks the name as the player's own, even when the field was emptied, so that readStoredValues
// does not overwrite it.
void LobbyController::editName(std::string text) {
  state_.nameField = std::move(text);
  state_.nameEdited = true;
}

void LobbyController::editCode(std::string text) { state_.codeField = std::move(text); }

// A blank field sends the default name in the current language; the field itself stays as typed.
std::string LobbyController::nameToSend() const {
  std::string name = trimmed(state_.nameField);
  return name.empty() ? text(Text::mpDefaultName) : name;
}

online::ClientMessage LobbyController::createRoom() const {
  return online::CreateRoom{nameToSend(), state_.aiSkill, services_.settings->rules()};
}

online::ClientMessage LobbyController::quickMatchMessage() const {
  return online::QuickMatch{nameToSend(), state_.aiSkill, services_.settings->rules()};
}

// Accepted from the form alone, so a second tap while connecting, in a room or at the table does
// nothing.
void LobbyController::openTable() {
  if (closed() || view() != LobbyView::form) return;
  runCommand([this] { return createRoom(); }).detach();
}

void LobbyController::quickMatch() {
  if (closed() || view() != LobbyView::form) return;
  runCommand([this] { return quickMatchMessage(); }).detach();
}

void LobbyController::join() {
  if (closed() || view() != LobbyView::form) return;
  // A blank code is answered at once, without opening a connection.
  if (upperCase(trimmed(state_.codeField)).empty()) {
    note(Text::mpEnterCode);
    return;
  }
  // Built when the connection is open, from the fields as they are then.
  runCommand([this] { return online::JoinRoom{upperCase(trimmed(state_.codeField)), nameToSend()}; }).detach();
}

// Each command takes the next number and compares it after the wait. If command 1 is still
// connecting when cancel() raises the number to 2, command 1 finds the difference and ends without
// a message or a note.
Task<void> LobbyController::runCommand(std::function<online::ClientMessage()> build) {
  const StopToken open = closed_.get_token();
  const int command = ++commandNumber_;
  // 1. The name as typed is kept for the next visit; an emptied field keeps the stored one.
  if (std::string name = trimmed(state_.nameField); !name.empty()) {
    services_.settings->store().setString(prefkeys::kDisplayName, std::move(name));
  }
  // 2. Busy until a "roomState", an error or a cancel.
  state_.busy = true;
  changed();
  // 3. Connect and wait for the attempt to end.
  Task<void> connecting = services_.connection->connect();
  // An exception does not decide the outcome: control goes on to the status test below, which
  // treats a thrown failure and a plain one alike.
  try {
    co_await std::move(connecting);
  } catch (const std::exception& error) {
    if (open.stop_requested()) co_return;
    log::debug(std::string("Multiplayer: the connection attempt failed: ") + error.what());
  }
  // The token is a copy held by the coroutine and can be asked even when the controller is gone.
  // It must be tested before commandNumber_, which is a member.
  if (open.stop_requested() || command != commandNumber_) co_return;
  // 4. Open: the message from the fields as they are now.
  if (services_.connection->status() != ConnStatus::disconnected) {
    send(build());
    co_return;
  }
  // 5. Not reached.
  state_.busy = false;
  note(services_.connection->lastOpenFailure() == OpenFailure::certificate ? Text::mpErrCertificate
                                                                           : Text::mpErrUnreachable);
  changed();
}

void LobbyController::chooseStrength(int aiSkill) {
  if (closed() || aiSkill < 0 || aiSkill > 3) return;
  state_.aiSkill = aiSkill;
  // Written as text, the form that parseStrength reads back on the next visit.
  services_.settings->store().setString(prefkeys::kOnlineAiSkill, std::to_string(aiSkill));
  changed();
}

void LobbyController::cancel() {
  if (closed()) return;
  // After close() the status is idle, not disconnected. Without the new number, a waiting
  // runCommand would take the connection for open and send its message.
  ++commandNumber_;
  services_.connection->close();
  state_.busy = false;
  state_.inRoom = false;
  changed();
}

// Only the host can start, and only while no table is up. The table itself appears when the server
// answers with GameStarted.
void LobbyController::deal() {
  if (closed() || !state_.inRoom || table_ || state_.mySeat != state_.hostSeat) return;
  send(online::StartGame{});
}

void LobbyController::copyCode() {
  if (closed() || state_.code.empty()) return;
  if (services_.copyToClipboard) services_.copyToClipboard(state_.code);
  note(Text::mpCodeCopied);
}

void LobbyController::leaveTable() {
  if (closed()) return;
  // Has to go out before reset(), which closes the connection.
  if (state_.inRoom) send(online::LeaveRoom{});
  reset();
}

void LobbyController::back() {
  if (closed()) return;
  switch (view()) {
    case LobbyView::table: table_->openMenu(); break;
    case LobbyView::room: leaveTable(); break;
    case LobbyView::form:
    case LobbyView::connecting:
      if (services_.closeScreen) services_.closeScreen();
      break;
  }
}

// The language is kept even without a table, for later texts and names. A shown table also gets
// its seat names again, because the computers' names are translated.
void LobbyController::setLanguage(i18n::Language language) {
  language_ = language;
  if (closed() || !table_) return;
  table_->setLanguage(language);
  table_->renameSeats(matchSeatNames(state_.seats, state_.mySeat, language));
}

// The stop is requested first, so send() and changed() do nothing from here on; that is why
// LeaveRoom goes to the connection directly. The listeners stop before the connection closes, so
// the resulting status change does not come back here. A second call does nothing.
void LobbyController::close() {
  if (closed()) return;
  closed_.request_stop();
  if (table_) table_->stopFastForward();
  services_.connection->stopListening();
  if (state_.inRoom) services_.connection->send(online::LeaveRoom{});
  setMatchFlag(false);
  services_.connection->close();
}

void LobbyController::onStatus(ConnStatus status) {
  if (closed()) return;
  if (table_) table_->setConnectionStatus(status);
  // A command pending before any table: the connection it waited on is gone.
  if (!table_ && !state_.inRoom && state_.busy && status == ConnStatus::disconnected) {
    // This also covers a drop after the message went out: runCommand has finished by then and
    // would not end the busy state.
    state_.busy = false;
    note(Text::mpErrDisconnected);
  }
  changed();
}

void LobbyController::onMessage(const online::ServerMessage& message) {
  if (closed()) return;
  if (const auto* room = std::get_if<online::RoomState>(&message)) {
    state_.inRoom = true;
    state_.busy = false;
    state_.code = room->code;
    state_.mySeat = room->yourSeat;
    state_.hostSeat = room->hostSeat;
    state_.seats = room->seats;
    changed();
  } else if (const auto* token = std::get_if<online::SessionToken>(&message)) {
    // startMatch takes the names and the seed check from mySeat, so the seat must be known before
    // GameStarted is handled.
    state_.mySeat = token->seat;
  } else if (const auto* started = std::get_if<online::GameStarted>(&message)) {
    // A repeated "gameStarted" (after a rejoin) finds the table there already.
    if (!table_) startMatch(*started);
  } else if (const auto* event = std::get_if<online::EventMessage>(&message)) {
    if (std::holds_alternative<online::MatchFinishedEvent>(event->event)) {
      // From here on onError ignores errors, until reset() clears the flag.
      state_.matchFinished = true;
      // A drop after the end must not bring the player back to a table the server is ending.
      services_.connection->forgetTable();
    } else if (const auto* deal = std::get_if<online::DealEvent>(&event->event); deal && seedCheck_) {
      seedCheck_->sawDeal(*deal);
    }
  } else if (const auto* reveal = std::get_if<online::SeedReveal>(&message)) {
    checkSeed(*reveal);
  } else if (const auto* error = std::get_if<online::ErrorMessage>(&message)) {
    onError(*error);
  }
  // table_ is tested afresh because the branches above may have changed it: a table just created
  // receives its own GameStarted, and after a reset() there is none left to tell.
  if (table_ && !closed()) table_->enqueue(message);
}

void LobbyController::onError(const online::ErrorMessage& error) {
  namespace errors = online::errors;
  if (state_.matchFinished) return;
  const std::string_view code = error.code;
  if (code == errors::kRoomNotFound || code == errors::kNotInRoom) {
    // Read before reset() destroys the table. It separates a match that has ended from a code that
    // led to no room.
    const bool matchShown = table_ != nullptr;
    reset();
    note(matchShown ? Text::mpGameEnded : Text::mpErrRoomNotFound);
  } else if (code == errors::kTableStuck) {
    reset();
    note(Text::mpTableStuck);
  } else if (code == errors::kRoomFull) {
    // The connection stays: the player may try another code on it.
    state_.busy = false;
    note(Text::mpErrRoomFull);
    changed();
  } else if (code == errors::kInvalidToken) {
    reset();
    note(Text::mpErrRejoin);
  } else if (code == errors::kIllegalMove || code == errors::kNotYourTurn) {
    // The table's driver asks again; the screen has nothing to say.
  } else {
    // Any other code gets a general note on the screen; the code and the server's text go to the
    // log.
    log::info("Multiplayer: " + error.code + " " + error.message);
    // The command it answered is over.
    state_.busy = false;
    note(Text::mpErrGeneric);
    changed();
  }
}

void LobbyController::startMatch(const online::GameStarted& started) {
  // 1. The seat names as the player sees them: the player first.
  LobbyTable::Setup setup;
  setup.rules = started.rules;
  setup.names = matchSeatNames(state_.seats, state_.mySeat, language_);
  setup.mySeat = state_.mySeat;
  setup.send = [this](const online::ClientMessage& message) { send(message); };
  setup.leave = [this] {
    // The table is given this callback, so it must survive the call: close() leaves table_ in
    // place, whereas reset() would destroy it.
    close();
    if (services_.closeScreen) services_.closeScreen();
  };
  // 2. The table, with its session and driver.
  table_ = services_.createTable(std::move(setup));
  // A new table has not seen the earlier status changes, so it is given the present status; later
  // ones reach it through onStatus.
  table_->setConnectionStatus(services_.connection->status());
  seedCheck_.emplace(started.seedCommitment, state_.mySeat);
  seedMismatchTold_ = false;
  // 3. Shown in place of the room. The saved local match stays: online play does not touch it.
  state_.busy = false;
  setMatchFlag(true);
  changed();
}

// The check holds the commitment from GameStarted and has been told of the deals since. A good
// result is silent; a mismatch is logged and told to the player once per table, and nothing here
// stops the match.
void LobbyController::checkSeed(const online::SeedReveal& reveal) {
  if (!seedCheck_ || !table_ || seedMismatchTold_) return;
  const online::SeedFinding finding = seedCheck_->check(reveal);
  if (finding.ok()) return;
  seedMismatchTold_ = true;
  log::info(online::describe(finding));
  table_->showNote(text(Text::mpSeedMismatch));
}

// Returns to the form with the controller still usable: the typed name, the code field and the
// strength are kept. The raised number outdates a pending command, as in cancel().
void LobbyController::reset() {
  if (table_) table_->stopFastForward();
  ++commandNumber_;
  services_.connection->close();
  if (closed()) return;
  state_.busy = false;
  state_.inRoom = false;
  state_.code.clear();
  state_.seats.clear();
  state_.matchFinished = false;
  seedCheck_.reset();
  table_.reset();
  setMatchFlag(false);
  // Comes last, when busy, inRoom and table_ are all cleared, so a redraw finds view() at the
  // form.
  changed();
}

// The flag belongs to the caller and may be null. The callback runs only when the value really
// changes, so close() after reset() does not announce the end twice.
void LobbyController::setMatchFlag(bool on) {
  if (services_.onlineMatchInProgress == nullptr || *services_.onlineMatchInProgress == on) return;
  *services_.onlineMatchInProgress = on;
  if (services_.onlineMatchChanged) services_.onlineMatchChanged();
}

// The table's messages come through here too, so a table still present after close() can send
// nothing more.
void LobbyController::send(const online::ClientMessage& message) {
  if (!closed()) services_.connection->send(message);
}

void LobbyController::note(Text key) {
  if (services_.note) services_.note(text(key));
}

void LobbyController::changed() {
  if (services_.changed && !closed()) services_.changed();
}

std::string LobbyController::text(Text key) const { return std::string(i18n::text(language_, key)); }

}  // namespace tamrik::ui
