// The tool's jobs on one user, each as a new process, beside a plain reference process doing the same work
// (plain_cli_job on the engine's own client library; a C program that prints a line for --version). Ours and plain
// take turns within each benchmark, on the same database, so that a busy machine weighs on both alike. Reported per
// job: the median time of each, their ratio, and the peak memory of each process (its ru_maxrss, measured by
// peak_of). On SQLite, and on the PostgreSQL server that GB_TEST_PG names (skipped with a message without it).
#include "bench_support.h"
#include "db/database.h"
#include "users/migrate.h"
#include "users/schema.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file of this run in the temporary folder; all of them go at its end.
std::string ScratchFile(const std::string& name)
{
    return (fs::temp_directory_path() / ("gb-cli-bench-" + std::to_string(::getpid())) / name).string();
}

struct Process
{
    double seconds = 0;
    double peakMiB = 0;
    std::string out;
};

// Runs `arguments` with standard input from `input` (a file, or /dev/null) and waits for it.
Process Run(const std::vector<std::string>& arguments, const std::string& input, benchmark::State& state)
{
    static const std::string output = ScratchFile("out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    static const std::string measured = output + ".peak";
    // Started by peak_of, which measures it.
    std::vector<char*> argv = {const_cast<char*>(GB_PEAK_OF), const_cast<char*>(measured.c_str())};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    Process process;
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError(("cannot start " + arguments[0]).c_str());
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    long peakKiB = 0;
    std::ifstream(measured) >> process.seconds >> peakKiB;
    process.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    std::ifstream in(output);
    process.out.assign(std::istreambuf_iterator<char>(in), {});
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError((arguments[0] + " " + arguments[arguments.size() > 3 ? 3 : 1] + " failed").c_str());
    }
    return process;
}

const char* Server()
{
    return std::getenv("GB_TEST_PG");
}

// A database folder for the tool and the plain program's target, with `users` users on `engine` (made once).
struct Database
{
    std::string folder;
    std::string target;
};

const Database& Users(gb::db::Engine engine, int users)
{
    static std::map<std::pair<gb::db::Engine, int>, Database> made;
    if (const auto found = made.find({engine, users}); found != made.end()) {
        return found->second;
    }
    Database database;
    if (engine == gb::db::Engine::SQLite) {
        // A copy of its own, as the jobs change it.
        database.folder = (fs::temp_directory_path() / ("gb-cli-bench-" + std::to_string(users))).string();
        database.target = database.folder + "/users.mdb";
        if (!fs::exists(database.target)) {
            fs::create_directories(database.folder);
            fs::copy_file(gb::bench::UsersDatabase(users), database.target);
        }
    } else {
        const std::string name = "gb_cli_bench_" + std::to_string(users) + "_" + std::to_string(::getpid());
        database.folder = (fs::temp_directory_path() / name).string();
        database.target = std::string(Server()) + " dbname=" + name;
        fs::create_directories(database.folder);
        gb::db::OpenPostgres(std::string(Server()) + " dbname=postgres", gb::db::OpenOptions {})
            ->Execute("CREATE DATABASE " + name);
        gb::CreateServerDatabase(database.folder, database.target);
        gb::MigrateUsers(gb::bench::UsersDatabase(users), gb::UsersDatabaseFile(database.folder), false);
    }
    return made.emplace(std::make_pair(engine, users), database).first->second;
}

std::string InputFile(const std::string& name, const std::string& text)
{
    const std::string path = ScratchFile(name);
    std::ofstream(path) << text;
    return path;
}

// The id that "toegevoegd met id N." (ours) or "met id N." (plain) names.
std::string AddedId(const std::string& out)
{
    const auto at = out.rfind("met id ");
    std::string id;
    for (std::size_t i = at == std::string::npos ? out.size() : at + 7; i < out.size() && std::isdigit(out[i]); ++i) {
        id += out[i];
    }
    return id;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures
{
    double ours = 0;
    double plain = 0;
    double oursMiB = 0;
    double plainMiB = 0;
};
std::map<std::string, Figures> figures;

// One job: `ours` and `plain` give the processes of iteration `round` (several run one after the other count as
// one job).
using Steps = std::vector<std::pair<std::vector<std::string>, std::string>>; // arguments, standard input
using Jobs = std::function<Steps(int round)>;

void Measure(benchmark::State& state, const std::string& label, const Jobs& ours, const Jobs& plain)
{
    std::vector<double> oursTimes;
    std::vector<double> plainTimes;
    Figures peak;
    int round = 0;
    const auto runAll = [&](const Jobs& jobs, double& mib) {
        double seconds = 0;
        std::string previous;
        for (auto [arguments, input] : jobs(round)) {
            // "@" stands for the id that the process before it added.
            std::replace(arguments.begin(), arguments.end(), std::string("@"), AddedId(previous));
            const Process process = Run(arguments, input, state);
            seconds += process.seconds;
            mib = std::max(mib, process.peakMiB);
            previous = process.out;
        }
        return seconds;
    };
    // Once each first, so that both find the page cache and the change log made.
    runAll(ours, peak.oursMiB);
    runAll(plain, peak.plainMiB);
    peak = {};
    for (auto _ : state) {
        ++round;
        plainTimes.push_back(runAll(plain, peak.plainMiB));
        oursTimes.push_back(runAll(ours, peak.oursMiB));
        state.SetIterationTime(oursTimes.back());
    }
    Figures result = peak;
    result.ours = Median(oursTimes) * 1000;
    result.plain = Median(plainTimes) * 1000;
    state.counters["ours_ms"] = result.ours;
    state.counters["plain_ms"] = result.plain;
    state.counters["ratio"] = result.plain > 0 ? result.ours / result.plain : 0;
    state.counters["ours_MB"] = result.oursMiB;
    state.counters["plain_MB"] = result.plainMiB;
    figures[label + "/" + std::to_string(state.range(0))] = result;
}

void Register(gb::db::Engine engine, const std::string& job)
{
    const bool server = engine == gb::db::Engine::PostgreSQL;
    const std::string name = std::string(server ? "PostgreSQL" : "SQLite") + "/" + job;
    auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        if (server && !Server()) {
            state.SkipWithError("GB_TEST_PG is not set: start a server with scripts/pg-test-server.sh start FOLDER");
            return;
        }
        const int users = static_cast<int>(state.range(0));
        const Database& database = job == "--version" ? Database {} : Users(engine, users);
        const std::string cli = GB_CLI;
        const std::string plain = server ? GB_PLAIN_POSTGRES : GB_PLAIN_SQLITE;
        const std::vector<std::string> tool = {cli, "--database", database.folder};
        const auto with = [&tool](std::vector<std::string> words) {
            words.insert(words.begin(), tool.begin(), tool.end());
            return words;
        };
        const std::string id = std::to_string(users / 2);
        static const std::string passwords[] = {InputFile("een", "geheim\n"), InputFile("twee", "anders\n")};
        Jobs ours;
        Jobs reference;
        if (job == "show") {
            ours = [=](int) { return Steps {{with({"show", id}), ""}}; };
            reference = [=](int) { return Steps {{{plain, database.target, "show", id}, ""}}; };
        } else if (job == "set") {
            ours = [=](int round) { return Steps {{with({"set", id, "gemeente=Gent" + std::to_string(round)}), ""}}; };
            reference = [=](int round) {
                return Steps {{{plain, database.target, "set", id, "gemeente", "Gent" + std::to_string(round)}, ""}};
            };
        } else if (job == "hours") {
            ours = [=](int round) {
                return Steps {{with({"hours", id, "za", "20-24", round % 2 ? "on" : "off"}), ""}};
            };
            reference = [=](int round) {
                return Steps {{{plain, database.target, "hours", id, round % 2 ? "on" : "off"}, ""}};
            };
        } else if (job == "passwd") {
            ours = [=](int round) { return Steps {{with({"passwd", id}), passwords[round % 2]}}; };
            reference = [=](int round) {
                return Steps {{{plain, database.target, "passwd", id}, passwords[round % 2]}};
            };
        } else if (job == "add+delete") {
            ours = [=](int) {
                return Steps {{with({"add", "voornaam=Bench", "achternaam=Nieuweling", "level=DJ-1"}), passwords[0]},
                              {with({"delete", "@", "--yes"}), ""}};
            };
            reference = [=](int) {
                return Steps {{{plain, database.target, "add"}, passwords[0]},
                              {{plain, database.target, "delete", "@"}, ""}};
            };
        } else {
            ours = [=](int) { return Steps {{{cli, "--version"}, ""}}; };
            reference = [=](int) { return Steps {{{GB_PLAIN_VERSION}, ""}}; };
        }
        Measure(state, name, ours, reference);
    });
    benchmark->Arg(100000);
    if (std::getenv("GB_BENCH_MILLION")) {
        benchmark->Arg(1000000);
    }
    benchmark->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    Register(gb::db::Engine::SQLite, "--version");
    for (const auto engine : {gb::db::Engine::SQLite, gb::db::Engine::PostgreSQL}) {
        for (const char* job : {"show", "set", "hours", "passwd", "add+delete"}) {
            Register(engine, job);
        }
    }
    const auto scratch = fs::path(ScratchFile("")).parent_path();
    fs::create_directories(scratch);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fs::remove_all(scratch);
    std::printf("\n| job | users | ours | plain | ratio | peak memory ours / plain |\n|---|---|---|---|---|---|\n");
    for (const auto& [label, f] : figures) {
        const auto slash = label.rfind('/');
        std::printf("| %s | %s | %.1f ms | %.1f ms | %.2fx | %.1f / %.1f MB |\n", label.substr(0, slash).c_str(),
                    label.substr(slash + 1).c_str(), f.ours, f.plain, f.plain > 0 ? f.ours / f.plain : 0, f.oursMiB,
                    f.plainMiB);
    }
    benchmark::Shutdown();
    return 0;
}
