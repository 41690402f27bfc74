// A program of the studio software's kind, built against the installed header and library only. It checks what
// crosses the library's border: the functions, the result, and the exception type.
#include <cstdio>
#include <login_check.h>
#include <string>

namespace {

int failures = 0;

void Expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "gebruik: %s LEGE-MAP\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto moment = gb::login::ParseMoment("2026-12-14 07:00");
    Expect(moment.has_value(), "ParseMoment takes a good moment");
    Expect(!gb::login::ParseMoment("2026-02-30 07:00"), "ParseMoment refuses 30 February");
    Expect(moment && gb::login::Weekday(*moment) == 0, "14 December 2026 is a Monday");
    Expect(std::string(gb::login::RightName(9)) == "pasw", "the last right is pasw");

    const auto result = gb::login::CheckLogin(folder, "Jan", "geheim", *moment);
    Expect(!result.allowed && result.reason == gb::login::Reason::DatabaseUnreadable, "no database, no login");
    Expect(result.message.find(folder + "/users.mdb") != std::string::npos, "the message names the database");

    bool caught = false;
    try {
        gb::login::WhoMayLogIn(folder, *moment, [](const gb::login::LoginUser&) {});
    } catch (const gb::login::LoginError& error) {
        caught = std::string(error.what()) == result.message;
    }
    Expect(caught, "WhoMayLogIn throws LoginError with the same message");
    return failures == 0 ? 0 : 1;
}
