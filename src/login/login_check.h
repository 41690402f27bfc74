#pragma once

// The login check of the studio software: may this person log in now, and with which rights? It reads the users
// database and the scrambled rights file of the database folder and never writes a file. See docs/login-check.md.
// This is the check's own C++ side, inside the library; programs use the C interface of gebruikersbeheer_login.h.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gb::login {

// A local date and time to the minute.
struct Moment
{
    int year;
    int month;
    int day;
    int hour;
    int minute;
};

// The local time now.
Moment Now();

// Exactly "YYYY-MM-DD HH:MM": a real calendar date, hours 00 to 23, minutes 00 to 59, every field zero-padded.
// Anything else gives nothing.
std::optional<Moment> ParseMoment(std::string_view text);

// The day of the week of a valid moment: 0 = Monday ... 6 = Sunday.
int Weekday(const Moment& moment);

enum class Reason
{
    Allowed,
    UnknownUser,
    WrongPassword,
    UnknownUserOrWrongPassword,
    LevelNone,
    UnknownLevel,
    OutsideHours,
    DatabaseUnreadable,
    RightsUnreadable
};

// How much a refusal tells: Hidden does not say whether the user or the password was wrong.
enum class Detail
{
    Hidden,
    Shown
};

inline constexpr int RightCount = 10;

// The level of a stored level text, trimmed and without regard to case: 0 for NONE, 1 to 4 for DJ-1, DJ-2, DJ-3
// and BOSS, -1 for anything else.
int LevelCode(std::string_view stored);

struct LoginResult
{
    bool allowed = false;
    Reason reason = Reason::DatabaseUnreadable;
    std::string message; // Dutch, for a person
    std::string level; // the stored level text, when the user was found and the password right
    std::array<int, RightCount> rights {}; // 0, 1 or 2 per right in the order of RightName; filled when allowed
    long long id = 0; // when the user was found and the password right
};

// The key of right `index` (0 to RightCount - 1) in the rights file: Live, Semi, Alternative, Interrupt,
// JinglePad, ManualLoad, Shutdown, AudioFrag, Edit, pasw. Null for any other index.
const char* RightName(int index);

// Decides whether the user with radio name `radionaam` may log in with `password` at `moment`, from the files
// of `databaseFolder`. Never throws: a file that cannot be read gives DatabaseUnreadable or RightsUnreadable.
LoginResult CheckLogin(const std::string& databaseFolder, const std::string& radionaam, const std::string& password,
                       const Moment& moment, Detail detail = Detail::Hidden);

struct LoginUser
{
    long long id;
    std::string radionaam;
    std::string level;
};

// The users database cannot be read; the Dutch message names the file.
class LoginError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The rights file cannot be read; the Dutch message names the file.
class RightsError : public LoginError
{
public:
    using LoginError::LoginError;
};

// The users who may log in at `moment` (with the right password): a level that is known and not NONE, and the
// hour granted on that weekday. Calls `each` once per user, sorted by radio name, without holding them all in
// memory. Throws LoginError when the database cannot be read, RightsError when the rights file cannot be: then
// nobody is let in, so nobody is listed.
void WhoMayLogIn(const std::string& databaseFolder, const Moment& moment,
                 const std::function<void(const LoginUser&)>& each);

// The database folder held open between checks: the users database stays open for as long as it is the same
// file, and the rights file is read again only when it changed (another file, size or time of change). One
// session serves one thread at a time.
class LoginSession
{
public:
    explicit LoginSession(std::string databaseFolder);
    ~LoginSession();
    LoginSession(const LoginSession&) = delete;
    LoginSession& operator=(const LoginSession&) = delete;

    // As CheckLogin.
    LoginResult Check(std::string_view radionaam, std::string_view password, const Moment& moment,
                      Detail detail = Detail::Hidden);
    // As CheckLogin without the password: whether the user found by `radionaam` may log in at `moment` by level
    // and hours. For a caller that checked the password before (the account step after the authentication).
    LoginResult CheckAccount(std::string_view radionaam, const Moment& moment);
    // As WhoMayLogIn.
    void Who(const Moment& moment, const std::function<void(const LoginUser&)>& each);

    struct State;

private:
    // A session for one check only, which keeps no statement prepared.
    friend LoginResult CheckLogin(const std::string&, const std::string&, const std::string&, const Moment&, Detail);

    std::unique_ptr<State> m_state;
};

} // namespace gb::login
