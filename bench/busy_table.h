// The table both table benchmarks draw: 1280 × 720 in the middle of a round, seven cards in each hand,
// marks, owner, turn, tally and banner, and the trick of three they gather again and again.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "ui/table/table_scene.h"

namespace tamrik::table {

inline constexpr int kBusyWidth = 1280;
inline constexpr int kBusyHeight = 720;
inline constexpr int kBusyTrick[] = {3, 14, 23};  // one card from each hand

inline CardList cardList(std::initializer_list<int> numbers) {
  CardList list;
  for (int number : numbers) list.push_back(cardOf(number));
  return list;
}

inline void setUpBusyTable(TableScene& table, std::shared_ptr<const cards::FaceSet> faces,
                           std::shared_ptr<const cards::Atlas> atlas) {
  TableGeometry geometry;
  geometry.panelWidth = 252;
  geometry.panelHeight = 128;
  table.setGeometry(geometry);
  table.resize(kBusyWidth, kBusyHeight);
  table.setCardArt(std::move(faces), std::move(atlas));
  table.deal({cardList({24, 2, 9, 5, 1, 16, 12, 3}), cardList({4, 6, 7, 8, 10, 11, 13, 14}),
              cardList({15, 17, 18, 19, 20, 21, 22, 23})},
             CardList{});
  for (int seat = 0; seat < 3; ++seat) table.setSeatName(seat, seat == 0 ? "You" : seat == 1 ? "Ann" : "Boris");
  table.setMarks({3, 7, 11});
  table.setOwner(1);
  table.setTurn(1);
  table.setRoundTally(21, 10, true);
  table.setStatus(std::string("Ann takes 21"));
}

// Lays the trick face up in the centre row.
inline void putTrick(TableScene& table) {
  int order = 0;
  for (int number : kBusyTrick) {
    table.setZone(cardOf(number), Zone::trick, order++);
    table.sprite(cardOf(number))->setScale(1);
    table.sprite(cardOf(number))->setFaceUp(true);
  }
  table.relayout();
}

}  // namespace tamrik::table
