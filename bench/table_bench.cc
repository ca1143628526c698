// Figures of the table: the time to paint a full table (still, and while a trick flies to its
// winner, per frame with median and 95th percentile), and the time to load the English face set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/asset_paths.h"
#include "base/manual_loop.h"
#include "bench/busy_table.h"

namespace tamrik::table {
namespace {

struct Art {
  std::shared_ptr<const cards::FaceSet> faces;
  std::shared_ptr<const cards::Atlas> atlas;
};

const Art& art() {
  static const Art loaded = [] {
    cards::SvgTexts texts;
    return Art{std::make_shared<const cards::FaceSet>(cards::buildFaceSet(assetPath("assets"), "en", 1, texts)),
               std::make_shared<const cards::Atlas>(cards::buildAtlas(assetPath("assets")))};
  }();
  return loaded;
}

// The busy table on the virtual clock.
struct BusyTable {
  ManualLoop loop;
  TableScene table{loop};
  BusyTable() { setUpBusyTable(table, art().faces, art().atlas); }
};

void paintInto(const scene::Scene& scene, cairo_surface_t* target, double ratio = 1) {
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, ratio, ratio);
  scene.paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

// The argument is the screen's pixel ratio.
void BM_PaintStillTable(benchmark::State& state) {
  const double ratio = static_cast<double>(state.range(0));
  BusyTable busy;
  putTrick(busy.table);
  const scene::Image target = scene::Image::create(static_cast<int>(1280 * ratio), static_cast<int>(720 * ratio));
  paintInto(busy.table.scene(), target.surface(), ratio);  // the cached drawings are made once
  for (auto _ : state) paintInto(busy.table.scene(), target.surface(), ratio);
}
BENCHMARK(BM_PaintStillTable)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame at 60 Hz: the effects step, then the whole table is painted, as SceneView does.
void BM_TrickGatherFrame(benchmark::State& state) {
  BusyTable busy;
  const scene::Image target = scene::Image::create(1280, 720);
  std::vector<double> frames;
  for (auto _ : state) {
    if (!busy.table.scene().isAnimating()) {
      state.PauseTiming();
      putTrick(busy.table);
      for (int number : {3, 14, 23}) {
        Task<void> move = busy.table.moveCard(cardOf(number), busy.table.pileTarget(1), 0.28 * 1.3);
      }
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    busy.table.scene().advance(1.0 / 60);
    paintInto(busy.table.scene(), target.surface());
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
  }
}
BENCHMARK(BM_TrickGatherFrame)->Unit(benchmark::kMillisecond);

void BM_LoadEnglishFaceSet(benchmark::State& state) {
  const double ratio = static_cast<double>(state.range(0));
  for (auto _ : state) {
    cards::SvgTexts texts;  // read the drawings again each time, as at start-up
    benchmark::DoNotOptimize(cards::buildFaceSet(assetPath("assets"), "en", ratio, texts));
  }
}
BENCHMARK(BM_LoadEnglishFaceSet)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamrik::table
