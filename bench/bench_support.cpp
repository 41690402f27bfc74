/*
 * Supplies what the benchmarks share: a seeded SQLite users database made once per number of users
 * in the temporary folder, the numbers of users each benchmark runs with, and a main routine. That
 * routine either runs the registered benchmarks and prints the ratio of each pair's times, or,
 * started with --peak, measures one scenario's memory growth and prints it. PeakGrowthMiB starts
 * that --peak run as a child copy of this program and reads back the single number RunAndCompare
 * prints, so both must keep that output form. ComparingReporter collects the times the ratio table
 * reads once all runs are done.
 */
#include "bench_support.h"

#include "components/encryptie.h"
#include "users/schema.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace gb::bench {
namespace {

// Keeps the console output and remembers each benchmark's mean real time per iteration.
class ComparingReporter : public benchmark::ConsoleReporter
{
public:
    // Passes the runs to the console first, so the usual table stays, then records iteration runs
    // only; aggregate runs made under repetitions are left out.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                // Keyed by the benchmark's name and its number of users, without settings such as
                // "/min_time:3.000".
                const std::string name = run.benchmark_name();
                // Without "/min_time" in the name, find returns npos and substr keeps the whole
                // name. A later run under the same key overwrites an earlier one.
                times[name.substr(0, name.find("/min_time"))] = run.GetAdjustedRealTime();
            }
        }
    }
    // Adjusted real time per iteration in each benchmark's own unit; RunAndCompare divides two of
    // these, so both benchmarks of a pair need the same unit.
    std::map<std::string, double> times;
};

// Gives `length` letters: a capital first, then lowercase ones, each the generator's value modulo
// 26, so one seeded generator always gives the same names. A length of 0 or less still gives one
// letter, as the first is made before the loop.
std::string RandomName(std::mt19937& random, int length)
{
    static const char* letters = "abcdefghijklmnopqrstuvwxyz";
    std::string name(1, static_cast<char>('A' + random() % 26));
    for (int i = 1; i < length; ++i) {
        name += letters[random() % 26];
    }
    return name;
}

} // namespace

// The folder depends only on `count`, so every benchmark and process asking for the same count
// shares one file; a file already there is returned as it is.
std::string UsersDatabase(int count)
{
    const std::string folder
        = (std::filesystem::temp_directory_path() / ("gb-bench-" + std::to_string(count))).string();
    const std::string file = folder + "/users.mdb";
    if (std::filesystem::exists(file)) {
        return file;
    }
    std::filesystem::create_directories(folder);
    CreateUsersDatabase(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // One transaction around all inserts, so the rows go in with a single commit instead of one
    // per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Users (voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, "
                       "email, funktie, opmerking, paswoord, level, ma, di, wo, do, vr, za, zo, aantal_logins, "
                       "laatste_login) VALUES (?,?,?,'Kerkstraat 1','9000','Gent','09 123 45 67','0470 12 34 56',"
                       "?,?,'-',?,?,?,?,?,?,?,?,?,?,'2026-12-11 08:00:00')",
                       -1, &insert, nullptr);
    // Fixed seed: every build of the database for a given count gets the same names, hours and
    // login counts.
    std::mt19937 random(42);
    const Encryptie& scrambler = SysteemEncryptie();
    const char* levels[] = {"NONE", "DJ-1", "DJ-2", "DJ-3", "BOSS"};
    for (int i = 0; i < count; ++i) {
        const std::string first = RandomName(random, 6);
        const std::string last = RandomName(random, 8);
        const std::string radio = first + " " + last;
        const std::string email = first + "@radio.example";
        const std::string role = RandomName(random, 10);
        const std::string password = scrambler.Versleutel(RandomName(random, 8));
        // One character per hour of the day, each '0' or '1'; this one string goes into all seven
        // day columns.
        std::string day(24, '0');
        for (auto& c : day) {
            c = random() % 2 ? '1' : '0';
        }
        // Placeholders in order: 1 to 6 the first name, last name, radio name, email, role and
        // scrambled password; 7 the level; 8 to 14 ma to zo; 15 aantal_logins.
        int p = 1;
        for (const std::string* text : {&first, &last, &radio, &email, &role, &password}) {
            sqlite3_bind_text(insert, p++, text->c_str(), -1, SQLITE_TRANSIENT);
        }
        // Levels cycle with the row's index: row 7 gets levels[7 % 5], "DJ-2". SQLITE_STATIC fits,
        // as the literals live for the whole program.
        sqlite3_bind_text(insert, p++, levels[i % 5], -1, SQLITE_STATIC);
        for (int d = 0; d < 7; ++d) {
            sqlite3_bind_text(insert, p++, day.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_int(insert, p, static_cast<int>(random() % 500));
        sqlite3_step(insert);
        // Resetting lets the same prepared statement take the next row's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

namespace {

// A figure of /proc/self/status in kB, such as "VmHWM" or "VmRSS".
long StatusKiB(const char* figure)
{
    // Gives 0 when the file cannot be opened or the figure is not in it, so a growth figure is
    // then computed from 0.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(figure);
    while (std::fgets(line, sizeof line, status)) {
        // The colon check keeps a figure from matching a longer name that merely starts with it.
        if (std::strncmp(line, figure, length) == 0 && line[length] == ':') {
            // strtol skips the spaces after the colon and stops at the " kB" that follows the
            // number.
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

// Starts this same executable again through its /proc link with --peak; -1 means the child could
// not be started or printed no number.
double PeakGrowthMiB(const std::string& scenario, int users)
{
    const std::string command
        = "/proc/" + std::to_string(::getpid()) + "/exe --peak " + scenario + " " + std::to_string(users);
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) {
        return -1;
    }
    double growth = -1;
    if (std::fscanf(child, "%lf", &growth) != 1) {
        growth = -1;
    }
    ::pclose(child);
    return growth;
}

void UserCounts(benchmark::internal::Benchmark* benchmark)
{
    // state.range(0) gives each of these counts back to the benchmark function.
    benchmark->Arg(10000)->Arg(100000);
    if (std::getenv("GB_BENCH_MILLION")) {
        benchmark->Arg(1000000);
    }
}

int RunAndCompare(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                  const Scenarios& scenarios)
{
    // An unknown scenario returns 2 and prints nothing, which PeakGrowthMiB reads as -1.
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        const auto found = scenarios.find(argv[2]);
        if (found == scenarios.end()) {
            return 2;
        }
        const int users = std::atoi(argv[3]);
        // prepare runs before the baseline is taken and the peak reset, so its memory stays out of
        // the growth.
        found->second.prepare(users);
        const long before = StatusKiB("VmRSS");
        std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
        if (reset) {
            std::fputs("5", reset); // the peak starts again from here
            std::fclose(reset);
        }
        found->second.run(users);
        // The kB difference divided by 1024: a growth of 51200 kB prints 50.0.
        std::printf("%.1f\n", static_cast<double>(StatusKiB("VmHWM") - before) / 1024.0);
        return 0;
    }
    // Initialize takes the flags it knows out of argc and argv.
    benchmark::Initialize(&argc, argv);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-44s %-44s %s\n", "ours", "plain", "ratio");
    // Each recorded name equal to `ours`, or starting with `ours` and "/", is matched to `plain`
    // with the same suffix: "EditorOpen/10000" against "PlainOpen/10000". The ratio is ours over
    // plain; a suffix with no plain time prints nothing.
    for (const auto& [ours, plain] : pairs) {
        for (const auto& [name, time] : reporter.times) {
            if (name != ours && !name.starts_with(ours + "/")) {
                continue;
            }
            const std::string reference = plain + name.substr(ours.size());
            if (reporter.times.contains(reference)) {
                std::printf("%-44s %-44s %.2f\n", name.c_str(), reference.c_str(), time / reporter.times[reference]);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace gb::bench
