#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gb::bench {

// Makes (once per run) a users database with `count` users like the ones the editor writes, and returns its
// path.
std::string UsersDatabase(int count);

// The numbers of users a benchmark runs with: 10,000 and 100,000, and 1,000,000 when the environment variable
// GB_BENCH_MILLION is set (making that database takes a minute, once).
void UserCounts(benchmark::internal::Benchmark* benchmark);

// Runs `work` once in a child process and returns how much its resident memory grew at the most (its VmHWM
// above what it started with), in MiB.
double PeakGrowthMiB(const std::function<void()>& work);

// Runs the registered benchmarks, then prints the ratio of each pair (ours, plain) of benchmark names, for
// each number of users both ran with.
int RunAndCompare(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace gb::bench
