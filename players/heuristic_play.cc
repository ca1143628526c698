#include "players/heuristic_play.h"

#include <algorithm>

#include "players/heuristic_numbers.h"

namespace tamrik::heuristic {
namespace {

// What the rules look at, derived once from the request. L is the legal numbers.
struct Situation {
  Numbers l;
  Numbers hand;
  int f = 0;    // the trick's first card, 0 when empty
  int g = 0;    // its second card, 0 when fewer than two lie
  int pos = 1;  // this player's place in the trick, 1-3
  int d = 0;    // cards of the hand in f's class, 0 when the trick is empty
  bool soloist = false;
  bool holdsQ = false;    // 23, the Queen of clubs
  bool holdsSix = false;  // 24, the six of clubs
  bool lastCard = false;
  bool soloistWinning = false;
  bool soloistHigher = false;  // defenders only: the soloist holds a number above f
  bool partnerHigher = false;  // defenders only: the other defender holds a number above f
  bool sixOfClubsSeen = false;
};

int pointsOfLead(const Situation& s) { return pointsOf(s.f) + pointsOf(s.g); }

// The winner of the first two cards: a trump over a plain card; two plain cards of different suits: f;
// otherwise the higher.
int winningOfTwo(int f, int g) {
  if (isTrump(f) != isTrump(g)) return isTrump(f) ? f : g;
  if (isPlain(f) && classOf(f) != classOf(g)) return f;
  return std::max(f, g);
}

// x beats w: x a trump and w plain or lower; or both plain, x of the led class and higher.
bool beatsNumber(int x, int w, int ledClass) {
  if (isTrump(x)) return isPlain(w) || w < x;
  return isPlain(w) && classOf(x) == ledClass && x > w;
}

// Lead: a plain ace with at most one other card of its suit, else a plain six, a Jack, a low Queen.
int leadRule(const Situation& s) {
  for (int ace : {4, 8, 12}) {
    if (s.l.contains(ace) && (s.l & Numbers::ofClass(classOf(ace))).size() <= 2) return ace;
  }
  return either(lowestOf(s.l, kPlainSixes), lowestOf(s.l, kJacks), highestOf(s.l, {20, 21, 22}), s.l.lowest());
}

// Defender third, void in the led class.
int voidRule(const Situation& s) {
  const Numbers aboveBoth = Numbers::above(std::max(s.f, s.g));
  return either(highestOf(s.l, kLowClubs & aboveBoth),
                pointsOfLead(s) > 4 ? lowestOf(s.l, aboveBoth) : 0,
                lowestOf(s.l, kPlainSixes), lowestOf(s.l, kPlainKings), lowestOf(s.l, kPlainTens),
                lowestOf(s.l, kPlainAces), s.l.lowest());
}

// Defender third following a plain lead: the lowest card that beats the winner, else the lowest.
int followRule(const Situation& s) {
  const int w = winningOfTwo(s.f, s.g);
  for (Numbers rest = s.l; !rest.empty(); rest.remove(rest.lowest())) {
    if (beatsNumber(rest.lowest(), w, classOf(s.f))) return rest.lowest();
  }
  return s.l.lowest();
}

// Defender third following a trump lead.
int overRule(const Situation& s) {
  return either(lowestOf(s.l, Numbers::above(std::max(s.f, s.g))), lowestOf(s.l, Numbers::range(16, 22)),
                lowestOf(s.l, {23, 24}), s.l.lowest());
}

// The partner holds the trick: among the cards that do not beat it (all when every card does), the one
// with the most points, the lowest number of equals.
int smearRule(const Situation& s) {
  const int w = winningOfTwo(s.f, s.g);
  Numbers notBeating;
  for (Numbers rest = s.l; !rest.empty(); rest.remove(rest.lowest())) {
    if (!beatsNumber(rest.lowest(), w, classOf(s.f))) notBeating.add(rest.lowest());
  }
  if (notBeating.empty()) notBeating = s.l;
  int best = 0;
  for (Numbers rest = notBeating; !rest.empty(); rest.remove(rest.lowest())) {
    const int number = rest.lowest();
    if (best == 0 || pointsOf(number) > pointsOf(best)) best = number;
  }
  return best;
}

// Soloist second, void in a plain lead.
int soloistVoidRule(const Situation& s) {
  const int first = pointsOf(s.f) > 0 ? lowestOf(s.l, Numbers::range(13, 22) | Numbers{24})
                                      : lowestOf(s.l, kPlainSixes);
  return either(first, lowestOf(s.l, kPlainKings), lowestOf(s.l, Numbers::range(16, 22)));
}

// The ace of the led plain suit, else the lowest card of that suit; nothing on a trump lead.
int aceOrLowRule(const Situation& s) {
  if (!isPlain(s.f)) return 0;
  const int led = classOf(s.f);
  const int ace = led * 4 + 4;
  return either(s.l.contains(ace) ? ace : 0, lowestOf(s.l, Numbers::ofClass(led)));
}

// Soloist second on a trump lead.
int soloistTrumpRule(const Situation& s) {
  return either(lowestOf(s.l, Numbers::range(16, 22) & Numbers::above(s.f)), lowestOf(s.l, Numbers::range(16, 21)),
                highestOf(s.l, kLowClubs), lowestOf(s.l, {22, 23, 24}));
}

// Defender second, void in a plain lead.
int defenderVoidRule(const Situation& s) {
  if (s.soloistWinning) {
    const int trump = either(highestOf(s.l, kJacks), lowestOf(s.l, {20, 21, 22}), lowestOf(s.l, kLowClubs));
    if (trump != 0) return trump;
    if (kPlainAces.contains(s.l.lowest())) {
      return either(lowestOf(s.l, kPlainSixes), lowestOf(s.l, kPlainKings), lowestOf(s.l, kPlainTens),
                    lowestOf(s.l, kPlainAces));
    }
    return either(lowestOf(s.l, kPlainTens), lowestOf(s.l, kPlainKings));
  }
  return either(highestOf(s.l, kLowClubs), lowestOf(s.l, Numbers::range(16, 24)), s.l.lowest());
}

// Defender second on a trump lead, holding two or more trumps.
int defenderTrumpRule(const Situation& s) {
  int found = 0;
  if (s.soloistWinning) {
    found = either((s.f == 23 || s.f == 24) ? highestOf(s.l, kLowClubs) : 0, lowestOf(s.l, Numbers::range(16, 22)));
  } else if (s.partnerHigher) {
    found = either(highestOf(s.l, kLowClubs), lowestOf(s.l, Numbers::range(13, 22) & Numbers::above(s.f)));
  } else {
    found = either(lowestOf(s.l, Numbers::above(s.f)), lowestOf(s.l, Numbers::range(16, 22)),
                   s.f != 24 ? lowestOf(s.l, Numbers::range(16, 24)) : 0);
  }
  return either(found, lowestOf(s.l, Numbers::range(13, 24)));
}

// Defender second, void in a trump lead: throw low or high depending on who will take the trick.
int defenderDiscardRule(const Situation& s) {
  if (s.l.empty()) return 0;
  const int low = either(lowestOf(s.l, kPlainSixes), lowestOf(s.l, kPlainKings), lowestOf(s.l, kPlainTens),
                         lowestOf(s.l, kPlainAces), s.l.lowest());
  const int high = either(highestOf(s.l, kPlainAces), lowestOf(s.l, kPlainTens), lowestOf(s.l, kPlainKings),
                          lowestOf(s.l, kPlainSixes), low);
  if (s.soloistWinning) return s.soloistHigher ? low : high;
  return s.partnerHigher ? high : low;
}

// Soloist third, void in a plain lead. The closing "if still absent" / "if absent" steps follow every
// branch of their case.
int soloistLastVoidRule(const Situation& s) {
  const int p = pointsOfLead(s);
  int found = 0;
  if (isPlain(s.g)) {
    found = highestOf(s.l, kLowClubs);
    if (found == 0 && p > 0) {
      found = lowestOf(s.l, Numbers::range(13, 20));
      if (found == 0) {
        found = p > 4 ? lowestOf(s.l, Numbers::range(13, 24))
                      : either(lowestOf(s.l, kPlainSixes), lowestOf(s.l, kPlainKings));
      }
    }
    if (found == 0 && p == 0) found = lowestOf(s.l, kPlainSixes);
    return either(found, lowestOf(s.l, kPlainKings), lowestOf(s.l, Numbers::range(13, 22)));
  }
  found = p > 0 ? lowestOf(s.l, Numbers::above(s.g)) : lowestOf(s.l, kPlainSixes);
  return either(found, lowestOf(s.l, kPlainKings), lowestOf(s.l, Numbers::range(16, 22)));
}

// Soloist third holding the led class, over a trick whose winning number is w.
int topRule(const Situation& s, int w) {
  const int found = pointsOfLead(s) > 5
                        ? either(lowestOf(s.l, Numbers::above(w)), lowestOf(s.l, kJacks),
                                 lowestOf(s.l, Numbers::range(20, 24)), lowestOf(s.l, Numbers::range(13, 24)))
                        : lowestOf(s.l, kJacks);
  return either(found, lowestOf(s.l, Numbers::range(20, 24)), lowestOf(s.l, Numbers::range(13, 24)));
}

// R1-R8 in order; 0 when none yields a number.
int applyRules(const Situation& s) {
  const bool fPlain = isPlain(s.f);
  const bool fTrump = isTrump(s.f);

  // R1. Third with the Queen of clubs but not the six, after two cards other than the six: play high.
  if (s.holdsQ && !s.holdsSix && s.pos == 3 && s.f >= 1 && s.f <= 23 && s.g >= 1 && s.g <= 23 &&
      (s.f < 13 || s.d == 0)) {
    if (int card = s.l.highest()) return card;
  }
  // R2. The soloist with the six of clubs, not yet seen, when the Queen of clubs lies in the trick.
  if (s.holdsSix && !s.sixOfClubsSeen && s.soloist && (s.f == 23 || s.g == 23)) {
    if (int card = s.l.highest()) return card;
  }
  // R3. Leading.
  if (s.pos == 1) return either(leadRule(s), s.l.lowest());
  // R4. Defender third; when the soloist does not hold the trick, smear instead.
  if (s.pos == 3 && !s.soloist) {
    int card = 0;
    if (s.d == 0) {
      card = s.soloistWinning ? voidRule(s) : smearRule(s);
    } else if (fPlain && s.d >= 2) {
      card = s.soloistWinning ? followRule(s) : smearRule(s);
    } else if (fTrump && s.d >= 2) {
      card = s.soloistWinning ? overRule(s) : smearRule(s);
    }
    if (card != 0) return card;
  }
  // R5. Soloist second.
  if (s.pos == 2 && s.soloist) {
    int card = 0;
    if (fPlain && s.d == 0) {
      card = soloistVoidRule(s);
    } else if (fPlain && s.d >= 2) {
      card = aceOrLowRule(s);
    } else if (fTrump && s.d != 1) {
      card = soloistTrumpRule(s);
    }
    if (card != 0) return card;
  }
  // R6. Defender second.
  if (s.pos == 2 && !s.soloist) {
    int card = 0;
    if (fPlain && s.d == 0) {
      card = defenderVoidRule(s);
    } else if (fTrump && s.d >= 2) {
      card = defenderTrumpRule(s);
    } else if (fTrump && s.d == 0) {
      card = defenderDiscardRule(s);
    }
    if (card != 0) return card;
  }
  // R7. Only the soloist playing third is left.
  if (!(s.pos == 3 && s.soloist)) return 0;
  // R8. Soloist third.
  const bool gPlain = isPlain(s.g);
  const bool gTrump = isTrump(s.g);
  if (fPlain && s.d == 0) return soloistLastVoidRule(s);
  if (fPlain && gPlain && s.d >= 2) return aceOrLowRule(s);
  if (fTrump && gPlain && s.d >= 2) return topRule(s, s.f);
  if (fTrump && gTrump && s.d >= 2) return topRule(s, std::max(s.f, s.g));
  return 0;
}

// The last resort: a uniform pick among L, keeping the Queen of clubs back (as the hand's highest card)
// while the six of clubs may still be out.
int randomFallback(const Situation& s, DealRng& rng) {
  Numbers candidates = s.l;
  const bool keepBack = (isTrump(s.f) && s.f <= 23 && s.d > 1) || (s.pos != 3 && s.d > 1) || s.pos == 1 ||
                        (isPlain(s.f) && s.d == 0);
  if (s.holdsQ && !s.sixOfClubsSeen && !s.lastCard && keepBack) {
    Numbers without = candidates;
    without.remove(s.hand.highest());
    if (!without.empty()) candidates = without;
  }
  if (candidates.empty()) return s.hand.lowest();
  const int index = static_cast<int>(rng.nextBelow(static_cast<std::uint32_t>(candidates.size())));
  for (int skipped = 0; skipped < index; ++skipped) candidates.remove(candidates.lowest());
  return candidates.lowest();
}

Situation situationOf(const PlayRequest& request, bool sixOfClubsSeen) {
  Situation s;
  s.l = Numbers::of(request.legal);
  s.hand = Numbers::of(request.hand);
  const auto& plays = request.trick.plays;
  s.f = plays.size() >= 1 ? plays[0].card.number() : 0;
  s.g = plays.size() >= 2 ? plays[1].card.number() : 0;
  s.pos = static_cast<int>(plays.size()) + 1;
  s.d = s.f != 0 ? (s.hand & Numbers::ofClass(classOf(s.f))).size() : 0;
  s.soloist = request.seat == request.soloist;
  s.holdsQ = s.hand.contains(23);
  s.holdsSix = s.hand.contains(24);
  s.lastCard = request.hand.size() == 1;
  const std::optional<Play> winning = request.trick.winningPlay();
  s.soloistWinning = winning && winning->seat == request.soloist;
  if (!s.soloist && request.hands) {
    const int partner = 3 - request.seat - request.soloist;
    s.soloistHigher = Numbers::of((*request.hands)[request.soloist]).highest() > s.f;
    s.partnerHigher = Numbers::of((*request.hands)[partner]).highest() > s.f;
  }
  s.sixOfClubsSeen = sixOfClubsSeen;
  return s;
}

}  // namespace

Card fullPlay(const PlayRequest& request, bool& sixOfClubsSeen, DealRng& rng) {
  // Step 1. A new round starts with the six of clubs unseen.
  if (request.completed.empty()) sixOfClubsSeen = false;

  // Step 2. The rules, else the random fallback.
  const Situation situation = situationOf(request, sixOfClubsSeen);
  int chosen = applyRules(situation);
  if (chosen == 0 || !situation.l.contains(chosen)) chosen = randomFallback(situation, rng);

  // Step 3. Remember the six of clubs once played by this seat or seen in the trick before its card.
  bool sixInTrick = false;
  for (const Play& play : request.trick.plays) sixInTrick |= play.card.number() == 24;
  if (chosen == 24 || sixInTrick) sixOfClubsSeen = true;
  return cardOf(chosen);
}

}  // namespace tamrik::heuristic
