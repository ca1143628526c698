#include "players/heuristic_play.h"

#include <iterator>
#include <optional>

#include "players/heuristic_cards.h"

namespace tamrik::heuristic {
namespace {

// The Jacks and the Queens below the Queen of clubs: the trumps from the Jack of diamonds to the Queen
// of spades.
constexpr CardSet kJacksAndLowQueens = kJacks | kLowQueens;

// What the rules look at, derived once from the request.
struct Situation {
  CardSet legal;  // L
  CardSet hand;
  std::optional<Card> f;        // the trick's first card
  std::optional<Card> g;        // its second card
  std::optional<Card> winning;  // the card winning the trick so far
  bool plainLead = false;       // f is a plain card (false while the trick is empty)
  bool trumpLead = false;       // f is a trump (false while the trick is empty)
  CardSet aboveLead;            // every card above f (none while the trick is empty)
  int pos = 1;                  // this player's place in the trick, 1-3
  int d = 0;                    // cards of the hand in f's suit group, 0 when the trick is empty
  bool soloist = false;
  bool holdsQ = false;    // the Queen of clubs
  bool holdsSix = false;  // the six of clubs
  bool lastCard = false;
  bool soloistWinning = false;
  bool soloistHigher = false;  // defenders after a lead only: the soloist holds a card above f
  bool partnerHigher = false;  // defenders after a lead only: the other defender holds a card above f
  bool sixOfClubsSeen = false;

  // The lowest and the highest card of L among `among`; absent when L holds none of them.
  std::optional<Card> lowest(CardSet among = CardSet::all()) const { return (legal & among).lowest(); }
  std::optional<Card> highest(CardSet among = CardSet::all()) const { return (legal & among).highest(); }
};

// "A, else B, else C": the first card that is present; absent when none is.
std::optional<Card> either(std::optional<Card> last) { return last; }
template <typename... Rest>
std::optional<Card> either(std::optional<Card> first, Rest... rest) {
  return first ? first : either(rest...);
}

// The points of f and g. REQUIRES: two cards lie in the trick.
int pointsOfBoth(const Situation& s) { return s.f->points() + s.g->points(); }

// Every card above both f and g. REQUIRES: two cards lie in the trick.
CardSet aboveBoth(const Situation& s) { return s.aboveLead & CardSet::above(*s.g); }

// The cards of L that would take the trick from its winning card. REQUIRES: the trick is not empty.
CardSet beatingCards(const Situation& s) { return s.legal & beatersOf(*s.winning, s.f->effectiveSuit()); }

// Lead: a plain ace with at most one other card of its suit, else a plain six, a Jack, a low Queen.
std::optional<Card> leadRule(const Situation& s) {
  for (Card ace : s.legal & kPlainAces) {
    if ((s.legal & CardSet::ofSuitGroup(ace.suitGroup())).size() <= 2) return ace;
  }
  return either(s.lowest(kPlainSixes), s.lowest(kJacks), s.highest(kLowQueens), s.lowest());
}

// Defender third, void in the led suit.
std::optional<Card> voidRule(const Situation& s) {
  return either(s.highest(kLowClubs & aboveBoth(s)), pointsOfBoth(s) > 4 ? s.lowest(aboveBoth(s)) : std::nullopt,
                s.lowest(kPlainSixes), s.lowest(kPlainKings), s.lowest(kPlainTens), s.lowest(kPlainAces),
                s.lowest());
}

// Defender third following a plain lead: the lowest card that beats the winner, else the lowest.
std::optional<Card> followRule(const Situation& s) { return either(beatingCards(s).lowest(), s.lowest()); }

// Defender third following a trump lead.
std::optional<Card> overRule(const Situation& s) {
  return either(s.lowest(aboveBoth(s)), s.lowest(kJacksAndLowQueens), s.lowest({kQueenOfClubs, kSixOfClubs}),
                s.lowest());
}

// The partner holds the trick: among the cards that do not beat it (all when every card does), the one
// with the most points, the lowest of equals.
std::optional<Card> smearRule(const Situation& s) {
  CardSet notBeating = s.legal - beatingCards(s);
  if (notBeating.empty()) notBeating = s.legal;
  std::optional<Card> best;
  for (Card card : notBeating) {
    if (!best || card.points() > best->points()) best = card;
  }
  return best;
}

// Soloist second, void in a plain lead.
std::optional<Card> soloistVoidRule(const Situation& s) {
  const std::optional<Card> first =
      s.f->points() > 0 ? s.lowest(CardSet::trumps() - CardSet{kQueenOfClubs}) : s.lowest(kPlainSixes);
  return either(first, s.lowest(kPlainKings), s.lowest(kJacksAndLowQueens));
}

// The ace of the led plain suit, else the lowest card of that suit; nothing on a trump lead.
std::optional<Card> aceOrLowRule(const Situation& s) {
  if (!s.plainLead) return std::nullopt;
  const Card ace{s.f->suit(), Rank::ace};
  return either(s.lowest({ace}), s.lowest(CardSet::ofSuitGroup(s.f->suitGroup())));
}

// Soloist second on a trump lead.
std::optional<Card> soloistTrumpRule(const Situation& s) {
  return either(s.lowest(kJacksAndLowQueens & s.aboveLead),
                s.lowest(CardSet::range(kJackOfDiamonds, kQueenOfHearts)), s.highest(kLowClubs),
                s.lowest(CardSet::range(kQueenOfSpades, kSixOfClubs)));
}

// Defender second, void in a plain lead.
std::optional<Card> defenderVoidRule(const Situation& s) {
  if (s.soloistWinning) {
    if (const auto trump = either(s.highest(kJacks), s.lowest(kLowQueens), s.lowest(kLowClubs))) return trump;
    const std::optional<Card> lowest = s.lowest();
    if (lowest && kPlainAces.contains(*lowest)) {
      return either(s.lowest(kPlainSixes), s.lowest(kPlainKings), s.lowest(kPlainTens), s.lowest(kPlainAces));
    }
    return either(s.lowest(kPlainTens), s.lowest(kPlainKings));
  }
  return either(s.highest(kLowClubs), s.lowest(CardSet::trumps() - kLowClubs), s.lowest());
}

// Defender second on a trump lead, holding two or more trumps.
std::optional<Card> defenderTrumpRule(const Situation& s) {
  std::optional<Card> found;
  if (s.soloistWinning) {
    const bool topTrumpLed = s.f == kQueenOfClubs || s.f == kSixOfClubs;
    found = either(topTrumpLed ? s.highest(kLowClubs) : std::nullopt, s.lowest(kJacksAndLowQueens));
  } else if (s.partnerHigher) {
    found = either(s.highest(kLowClubs), s.lowest(CardSet::range(kKingOfClubs, kQueenOfSpades) & s.aboveLead));
  } else {
    found = either(s.lowest(s.aboveLead), s.lowest(kJacksAndLowQueens),
                   s.f != kSixOfClubs ? s.lowest(CardSet::trumps() - kLowClubs) : std::nullopt);
  }
  return either(found, s.lowest(CardSet::trumps()));
}

// Defender second, void in a trump lead: throw low or high depending on who will take the trick.
std::optional<Card> defenderDiscardRule(const Situation& s) {
  const std::optional<Card> low =
      either(s.lowest(kPlainSixes), s.lowest(kPlainKings), s.lowest(kPlainTens), s.lowest(kPlainAces), s.lowest());
  const std::optional<Card> high =
      either(s.highest(kPlainAces), s.lowest(kPlainTens), s.lowest(kPlainKings), s.lowest(kPlainSixes), low);
  if (s.soloistWinning) return s.soloistHigher ? low : high;
  return s.partnerHigher ? high : low;
}

// Soloist third, void in a plain lead. The closing "if still absent" / "if absent" steps follow every
// branch of their case.
std::optional<Card> soloistLastVoidRule(const Situation& s) {
  const int p = pointsOfBoth(s);
  std::optional<Card> found;
  if (!s.g->isTrump()) {
    found = s.highest(kLowClubs);
    if (!found && p > 0) {
      found = s.lowest(CardSet::range(kKingOfClubs, kQueenOfDiamonds));
      if (!found) {
        found = p > 4 ? s.lowest(CardSet::trumps()) : either(s.lowest(kPlainSixes), s.lowest(kPlainKings));
      }
    }
    if (!found && p == 0) found = s.lowest(kPlainSixes);
    return either(found, s.lowest(kPlainKings), s.lowest(CardSet::range(kKingOfClubs, kQueenOfSpades)));
  }
  found = p > 0 ? s.lowest(CardSet::above(*s.g)) : s.lowest(kPlainSixes);
  return either(found, s.lowest(kPlainKings), s.lowest(kJacksAndLowQueens));
}

// Soloist third following a trump lead: over the trick's winning card when the trick is worth more than 5.
std::optional<Card> topRule(const Situation& s) {
  const CardSet queensAndSix = CardSet::range(kQueenOfDiamonds, kSixOfClubs);
  const std::optional<Card> found =
      pointsOfBoth(s) > 5 ? either(s.lowest(CardSet::above(*s.winning)), s.lowest(kJacks), s.lowest(queensAndSix),
                                 s.lowest(CardSet::trumps()))
                        : s.lowest(kJacks);
  return either(found, s.lowest(queensAndSix), s.lowest(CardSet::trumps()));
}

// R1-R8 in order; absent when none yields a card.
std::optional<Card> applyRules(const Situation& s) {
  // R1. Third with the Queen of clubs but not the six, after two cards other than the six: play high.
  if (s.holdsQ && !s.holdsSix && s.pos == 3 && s.f != kSixOfClubs && s.g != kSixOfClubs &&
      (s.plainLead || s.d == 0)) {
    return s.highest();
  }
  // R2. The soloist with the six of clubs, not yet seen, when the Queen of clubs lies in the trick.
  if (s.holdsSix && !s.sixOfClubsSeen && s.soloist && (s.f == kQueenOfClubs || s.g == kQueenOfClubs)) {
    return s.highest();
  }
  // R3. Leading.
  if (s.pos == 1) return either(leadRule(s), s.lowest());
  // R4. Defender third; when the soloist does not hold the trick, smear instead.
  if (s.pos == 3 && !s.soloist) {
    std::optional<Card> card;
    if (s.d == 0) {
      card = s.soloistWinning ? voidRule(s) : smearRule(s);
    } else if (s.plainLead && s.d >= 2) {
      card = s.soloistWinning ? followRule(s) : smearRule(s);
    } else if (s.trumpLead && s.d >= 2) {
      card = s.soloistWinning ? overRule(s) : smearRule(s);
    }
    if (card) return card;
  }
  // R5. Soloist second.
  if (s.pos == 2 && s.soloist) {
    std::optional<Card> card;
    if (s.plainLead && s.d == 0) {
      card = soloistVoidRule(s);
    } else if (s.plainLead && s.d >= 2) {
      card = aceOrLowRule(s);
    } else if (s.trumpLead && s.d != 1) {
      card = soloistTrumpRule(s);
    }
    if (card) return card;
  }
  // R6. Defender second.
  if (s.pos == 2 && !s.soloist) {
    std::optional<Card> card;
    if (s.plainLead && s.d == 0) {
      card = defenderVoidRule(s);
    } else if (s.trumpLead && s.d >= 2) {
      card = defenderTrumpRule(s);
    } else if (s.trumpLead && s.d == 0) {
      card = defenderDiscardRule(s);
    }
    if (card) return card;
  }
  // R7. Only the soloist playing third is left.
  if (!(s.pos == 3 && s.soloist)) return std::nullopt;
  // R8. Soloist third. On a trump lead the winning card is the lead, or a higher trump played second.
  if (s.plainLead && s.d == 0) return soloistLastVoidRule(s);
  if (s.plainLead && !s.g->isTrump() && s.d >= 2) return aceOrLowRule(s);
  if (s.trumpLead && s.d >= 2) return topRule(s);
  return std::nullopt;
}

// The last resort: a uniform pick among L, keeping the Queen of clubs back (as the hand's highest card)
// while the six of clubs may still be out. REQUIRES: L is not empty.
Card randomFallback(const Situation& s, DealRng& rng) {
  CardSet candidates = s.legal;
  const bool keepBack = (s.trumpLead && s.f != kSixOfClubs && s.d > 1) || (s.pos != 3 && s.d > 1) ||
                        s.pos == 1 || (s.plainLead && s.d == 0);
  if (s.holdsQ && !s.sixOfClubsSeen && !s.lastCard && keepBack) {
    CardSet without = candidates;
    without.remove(*s.hand.highest());
    if (!without.empty()) candidates = without;
  }
  const std::uint32_t index = rng.nextBelow(static_cast<std::uint32_t>(candidates.size()));
  return *std::next(candidates.begin(), static_cast<std::ptrdiff_t>(index));
}

Situation situationOf(const PlayRequest& request, bool sixOfClubsSeen) {
  Situation s;
  s.legal = CardSet::of(request.legal);
  s.hand = CardSet::of(request.hand);
  s.soloist = request.seat == request.soloist;
  s.holdsQ = s.hand.contains(kQueenOfClubs);
  s.holdsSix = s.hand.contains(kSixOfClubs);
  s.lastCard = request.hand.size() == 1;
  s.sixOfClubsSeen = sixOfClubsSeen;
  const auto& plays = request.trick.plays;
  s.pos = static_cast<int>(plays.size()) + 1;
  if (plays.empty()) return s;

  const Card lead = plays[0].card;
  s.f = lead;
  if (plays.size() >= 2) s.g = plays[1].card;
  const Play winning = *request.trick.winningPlay();
  s.winning = winning.card;
  s.soloistWinning = winning.seat == request.soloist;
  s.plainLead = !lead.isTrump();
  s.trumpLead = lead.isTrump();
  s.aboveLead = CardSet::above(lead);
  s.d = (s.hand & CardSet::ofSuitGroup(lead.suitGroup())).size();
  if (!s.soloist && request.hands) {
    const int partner = 3 - request.seat - request.soloist;
    s.soloistHigher = !(CardSet::of((*request.hands)[request.soloist]) & s.aboveLead).empty();
    s.partnerHigher = !(CardSet::of((*request.hands)[partner]) & s.aboveLead).empty();
  }
  return s;
}

}  // namespace

Card fullPlay(const PlayRequest& request, bool& sixOfClubsSeen, DealRng& rng) {
  // Step 1. A new round starts with the six of clubs unseen.
  if (request.completed.empty()) sixOfClubsSeen = false;

  // Step 2. The rules, else the random fallback.
  const Situation situation = situationOf(request, sixOfClubsSeen);
  const std::optional<Card> ruled = applyRules(situation);
  // The rules' card when it is legal, taken back out of the legal set: kept as it is, GCC stores the
  // optional card a byte at a time and reads it back whole, which stalls every play.
  const std::optional<Card> legalRuled = ruled ? (situation.legal & CardSet{*ruled}).lowest() : std::nullopt;
  const Card chosen = legalRuled ? *legalRuled : randomFallback(situation, rng);

  // Step 3. Remember the six of clubs once played by this seat or seen in the trick before its card.
  bool sixInTrick = false;
  for (const Play& play : request.trick.plays) sixInTrick |= play.card == kSixOfClubs;
  if (chosen == kSixOfClubs || sixInTrick) sixOfClubsSeen = true;
  return chosen;
}

}  // namespace tamrik::heuristic
