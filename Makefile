# Tamrik: `make run` starts the game, `make test` runs every test. Both install what they need first.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja -Wno-dev

.PHONY: setup run test test-clang test-tsan bench fuzz server cluster release deb loadtest strength models clean

setup:
	@scripts/setup

release: setup
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS)

run: release
	@scripts/run build/release

# The Debian package of the Release build, build/release/package/tamrik_<version>_<arch>.deb; lintian
# fails the target on an error and lists its warnings.
deb: release
	@rm -f build/release/package/*.deb
	@cd build/release && cpack --config CPackConfig.cmake
	@lintian --info build/release/package/*.deb

# Every test under ASan and UBSan, then the threaded folders' tests under ThreadSanitizer.
test: setup
	@cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMRIK_SANITIZE=ON >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && scripts=$(CURDIR)/scripts $(CURDIR)/scripts/ctest-display ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-tsan

test-clang: setup
	@CXX=clang++-14 CC=clang-14 cmake -S . -B build/clang-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMRIK_SANITIZE=ON >/dev/null
	@cmake --build build/clang-asan -j $(JOBS)
	@cd build/clang-asan && $(CURDIR)/scripts/ctest-display ctest --output-on-failure -j $(JOBS)

# The tests of base, core, players and app (the folders below the UI, which hold every thread the game
# starts), of the server's network side, lobby and cluster client, and of the trainer's thread pool under
# ThreadSanitizer; the suppressions name third-party false positives only.
test-tsan: setup
	@cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMRIK_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target base_test core_test players_test app_test server_net_test server_lobby_test server_cluster_test train_test
	@cd build/tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/cmake/tsan_suppressions.txt second_deadlock_stack=1" \
		ctest --output-on-failure -j $(JOBS) -L '^(base|core|players|app|server_net|server_lobby|server_cluster|train)_test$$'

# A game server on the default address, 127.0.0.1:8765 (see README, "Running a server").
server: release
	@build/release/bundle/bin/tamrik-server

# Redis, three instances of the server and HAProxy in front of them on 127.0.0.1:8765, the game's default
# address (see README, "Running several servers"). CLUSTER_INSTANCES=N runs N instances, CLUSTER_PIN=1
# puts each on two cores of its own.
cluster: release
	@scripts/cluster build/release --instances $(or $(CLUSTER_INSTANCES),3) $(if $(CLUSTER_PIN),--pin) $(if $(CLUSTER_SERVER_ARGS),-- $(CLUSTER_SERVER_ARGS))

bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTAMRIK_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do echo "== $$b"; case $$b in *_window_bench) scripts/ctest-display $$b ;; *) $$b --benchmark_min_time=0.5 ;; esac; done

fuzz: setup
	@CXX=clang++-14 CC=clang-14 cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMRIK_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@scripts/fuzz build/fuzz $(or $(FUZZ_SECONDS),60)

# The server under load: a Release server pinned to two cores, 100 tables of three clients at a human
# pace and 9,700 idle connections (10,000 in all) for 30 s; the report's table, exit 1 on any error.
loadtest: release
	@build/release/bundle/bin/tamrik-loadtest --spawn build/release/bundle/bin/tamrik-server --pin 2 \
		--tables 100 --duration 30 --pace human --idle-connections 9700

# The Master's models regenerated from scratch with fixed seeds into assets/models, every step under
# build/models/ and logged in build/models/log.md (tools/train/README.md; the knobs are at the top of
# scripts/models).
models: release
	@scripts/models build/release

# The strength table of the shipped models (or STRENGTH_MODELS=DIR): five tournaments of 30,000 rotated
# matches on fixed seeds (STRENGTH_SEEDS=N seeds a line), written to tools/train/strength.md.
strength: release
	@scripts/strength build/release

clean:
	rm -rf build
