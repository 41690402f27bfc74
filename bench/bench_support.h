#pragma once

#include <benchmark/benchmark.h>
#include <string>
#include <utility>
#include <vector>

namespace gb::bench {

// Makes (once per run) a users database with `count` users like the ones the editor writes, and returns its
// path.
std::string UsersDatabase(int count);

// Runs the registered benchmarks, then prints the ratio of each pair (ours, plain) of benchmark names.
int RunAndCompare(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace gb::bench
