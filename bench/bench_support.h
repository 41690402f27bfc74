#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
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

// Work whose peak memory is measured: set up by `prepare` (not counted), then `run` once, for a number of users.
struct Scenario
{
    std::function<void(int users)> prepare;
    std::function<void(int users)> run;
};
using Scenarios = std::map<std::string, Scenario>;

// Runs the scenario in a new process of this program and returns how much its resident memory grew at the
// most while it ran (its VmHWM above what it had before), in MiB. A new process, so that neither memory that
// this one freed nor its threads (Qt paints with some) stand in the way.
double PeakGrowthMiB(const std::string& scenario, int users);

// Runs the registered benchmarks, then prints the ratio of each pair (ours, plain) of benchmark names, for
// each number of users both ran with. Started as "--peak SCENARIO USERS" by PeakGrowthMiB, it runs that one
// scenario of `scenarios` instead and prints its growth.
int RunAndCompare(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                  const Scenarios& scenarios = {});

} // namespace gb::bench
