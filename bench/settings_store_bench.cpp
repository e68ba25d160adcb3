/*
 * Times single writes, pairs of reads and five-operation batches on a SQLite store. Each benchmark
 * fills its own BenchStore before its timed loop, so keys written by one are not seen by another.
 * A write or commit that reports failure marks the run as an error.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/log.h"
#include "engine/settings_store.h"
#include "platform/sqlite/sqlite_store.h"

namespace {

// A store in a fresh folder on the real file system (fsync is real), removed afterwards.
struct BenchStore {
    std::string dir;
    std::unique_ptr<jl::SqliteStore> store;
    BenchStore() {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "jl_store_bench_XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        store = jl::SqliteStore::open(dir + "/prefs.db");
        for (int i = 0; i < 50; ++i) store->setInt("key" + std::to_string(i), i);
        store->setString("SavedSkin_Player1", "skin2");
    }
    ~BenchStore() {
        // Members are destroyed only after this body, so the store is released by hand before its
        // folder is deleted.
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_SettingsStoreSetInt(benchmark::State& state) {
    BenchStore b;
    int v = 0;
    for (auto _ : state) {
        if (!b.store->setInt("CurrentCoins", ++v)) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SettingsStoreSetInt)->Unit(benchmark::kMicrosecond);

void BM_SettingsStoreGet(benchmark::State& state) {
    BenchStore b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.store->getInt("key25"));
        benchmark::DoNotOptimize(b.store->getString("SavedSkin_Player1"));
    }
}
BENCHMARK(BM_SettingsStoreGet);

void BM_SettingsStoreBatchOf5(benchmark::State& state) {
    BenchStore b;
    int v = 0;
    for (auto _ : state) {
        ++v;
        jl::SettingsStore::Batch batch;
        // v % 8 cycles through skin0 to skin7; v = 9 writes skin1.
        batch.setInt("CurrentCoins", v).setInt("skin" + std::to_string(v % 8), 1).setString("SavedSkin_Player1", "skin2");
        batch.setInt("Day1", v & 1).deleteKey("tmp");
        if (!b.store->commit(batch)) state.SkipWithError("batch failed");
    }
}
BENCHMARK(BM_SettingsStoreBatchOf5)->Unit(benchmark::kMicrosecond);

}  // namespace
