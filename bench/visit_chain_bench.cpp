// The latency of one visit in a serial sweep's chain, as the propagation's rows do it: long
// chains of the narrow form's visits by selection (visitSelecting, each leaving its candidate in
// the cell's word, as visitBlock does), with nothing else, over offers that stay in the
// first-level cache; one chain alone, and two independent chains (the pair's two fields) with
// their visits interleaved, which the processor can overlap at best. A chain of dependent
// additions gives the processor's cycle, to read the visits' times in cycles.
// `visit_chain_bench --benchmark_counters_tabular=true`, pinned to one processor.
#include "propagate_rows.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

using namespace sdf;

namespace {

// Cells of a row of offers: 16 bytes a cell, 16 KiB, within the first-level cache.
constexpr int32_t kCells = 1024;

struct ChainOffers {
    std::vector<int32_t> threshold;
    std::vector<int32_t> start;
    std::vector<uint64_t> word;
    SweepOffers<Narrow> offers;
};

// Offers whose thresholds the running lengths beat about half the time, from a fixed seed, so
// that the selections go either way as on noise (a selection's latency does not depend on it).
ChainOffers chainOffers(uint32_t seed) {
    ChainOffers chain{std::vector<int32_t>(kCells),
                      std::vector<int32_t>(kCells),
                      std::vector<uint64_t>(kCells),
                      {}};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> x(-200, 200);
    for (int32_t c = 0; c < kCells; ++c) {
        const int32_t cx = x(random);
        const int32_t cy = x(random);
        const auto i = static_cast<std::size_t>(c);
        chain.start[i] = cx * cx + cy * cy;
        chain.threshold[i] = chain.start[i] + x(random) * 100;
        chain.word[i] = narrowWord(cx, cy, 1 - 2 * cx);
    }
    chain.offers.threshold = chain.threshold.data();
    chain.offers.start = chain.start.data();
    chain.offers.word = chain.word.data();
    return chain;
}

// Nanoseconds per one of the loop's steps, count of them per iteration.
benchmark::Counter nsPer(const benchmark::State &state, int32_t count) {
    return {static_cast<double>(state.iterations()) * count * 1e-9,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert};
}

// Keeps a chain's state from being optimised away without taking its address, which would
// keep the state in memory through the visits.
void keep(const Running<Narrow> &running) {
    uint64_t word = running.word;
    int32_t length = running.length;
    benchmark::DoNotOptimize(word);
    benchmark::DoNotOptimize(length);
}

Running<Narrow> chainStart(const ChainOffers &chain) {
    return {chain.start[0], chain.word[0], 0};
}

// The rows' visit of cell c and its store back, as the sweeps make them.
__attribute__((always_inline)) inline void visitCell(Running<Narrow> &running, ChainOffers &chain,
                                                     int32_t c) {
    visitSelecting<-1>(running, chain.offers, c);
    chain.offers.word[c] = running.word;
}

// One chain: every cell of the row visited in turn, lap after lap, the state carried on.
void oneChain(benchmark::State &state) {
    ChainOffers chain = chainOffers(1);
    Running<Narrow> running = chainStart(chain);
    for ([[maybe_unused]] auto _ : state) {
#pragma GCC unroll 8
        for (int32_t c = 0; c < kCells; ++c) {
            visitCell(running, chain, c);
        }
        keep(running);
    }
    state.counters["ns_per_visit"] = nsPer(state, kCells);
}

// Two independent chains, a visit of each in turn.
void twoChains(benchmark::State &state) {
    ChainOffers a = chainOffers(1);
    ChainOffers b = chainOffers(2);
    Running<Narrow> runningA = chainStart(a);
    Running<Narrow> runningB = chainStart(b);
    for ([[maybe_unused]] auto _ : state) {
#pragma GCC unroll 8
        for (int32_t c = 0; c < kCells; ++c) {
            visitCell(runningA, a, c);
            visitCell(runningB, b, c);
        }
        keep(runningA);
        keep(runningB);
    }
    // Per visit of either chain: the pair's cost per visited cell.
    state.counters["ns_per_visit"] = nsPer(state, 2 * kCells);
}

// Two chains a block of eight visits of each in turn, as two fields' blocks would be swept.
void twoChainsByBlock(benchmark::State &state) {
    ChainOffers a = chainOffers(1);
    ChainOffers b = chainOffers(2);
    Running<Narrow> runningA = chainStart(a);
    Running<Narrow> runningB = chainStart(b);
    for ([[maybe_unused]] auto _ : state) {
        for (int32_t lo = 0; lo < kCells; lo += 8) {
#pragma GCC unroll 8
            for (int32_t c = lo; c < lo + 8; ++c) {
                visitCell(runningA, a, c);
            }
#pragma GCC unroll 8
            for (int32_t c = lo; c < lo + 8; ++c) {
                visitCell(runningB, b, c);
            }
        }
        keep(runningA);
        keep(runningB);
    }
    state.counters["ns_per_visit"] = nsPer(state, 2 * kCells);
}

// A chain of dependent 64-bit additions: one cycle each.
void additionChain(benchmark::State &state) {
    uint64_t value = 1;
    for ([[maybe_unused]] auto _ : state) {
        for (int32_t i = 0; i < kCells; i += 8) {
            asm("addq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\t"
                "addq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\taddq $1, %0"
                : "+r"(value));
        }
        benchmark::DoNotOptimize(value);
    }
    state.counters["ns_per_cycle"] = nsPer(state, kCells);
}

} // namespace

BENCHMARK(additionChain);
BENCHMARK(oneChain);
BENCHMARK(twoChains);
BENCHMARK(twoChainsByBlock);

BENCHMARK_MAIN();
