// A C++ face on the C interface of the login library, all inline: nothing of it is part of the library itself,
// so a program built with any C++ standard library (C++17 or later) can use it.
#ifndef GEBRUIKERSBEHEER_LOGIN_HPP
#define GEBRUIKERSBEHEER_LOGIN_HPP

#include "gebruikersbeheer_login.h"

#include <array>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gebruikersbeheer::login {

using Moment = gb_login_moment;

enum class Reason
{
    Allowed = GB_LOGIN_ALLOWED,
    UnknownUser = GB_LOGIN_UNKNOWN_USER,
    WrongPassword = GB_LOGIN_WRONG_PASSWORD,
    UnknownUserOrWrongPassword = GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD,
    LevelNone = GB_LOGIN_LEVEL_NONE,
    UnknownLevel = GB_LOGIN_UNKNOWN_LEVEL,
    OutsideHours = GB_LOGIN_OUTSIDE_HOURS,
    DatabaseUnreadable = GB_LOGIN_DATABASE_UNREADABLE,
    RightsUnreadable = GB_LOGIN_RIGHTS_UNREADABLE,
    TooManyAttempts = GB_LOGIN_TOO_MANY_ATTEMPTS,
    InvalidArgument = GB_LOGIN_INVALID_ARGUMENT
};

enum class Detail
{
    Hidden = GB_LOGIN_DETAIL_HIDDEN,
    Shown = GB_LOGIN_DETAIL_SHOWN
};

inline constexpr int RightCount = GB_LOGIN_RIGHT_COUNT;

struct LoginResult
{
    bool allowed = false;
    Reason reason = Reason::DatabaseUnreadable;
    std::string message; // Dutch, for a person
    std::string level; // as stored, once the user is found and the password right
    int levelCode = GB_LEVEL_UNKNOWN; // an enum gb_login_level
    long long id = 0; // once the user is found and the password right
    std::array<int, RightCount> rights {}; // 0, 1 or 2 per right in the order of RightName, when allowed
};

struct LoginUser
{
    long long id;
    std::string radionaam;
    std::string level;
};

// The users cannot be listed: the database or the rights file cannot be read. The Dutch message names the file.
class LoginError : public std::runtime_error
{
public:
    LoginError(Reason reason, const std::string& message)
        : std::runtime_error(message)
        , m_reason(reason)
    { }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

inline Moment Now()
{
    Moment moment {};
    gb_login_now(&moment);
    return moment;
}

// Exactly "YYYY-MM-DD HH:MM" with a real date; anything else gives nothing.
inline std::optional<Moment> ParseMoment(std::string_view text)
{
    Moment moment {};
    if (gb_login_parse_moment(std::string(text).c_str(), &moment) == 0) {
        return std::nullopt;
    }
    return moment;
}

inline const char* RightName(int index)
{
    return gb_login_right_name(index);
}

// A database folder held open between checks, for a program that checks many logins.
class LoginCheck
{
public:
    explicit LoginCheck(const std::string& databaseFolder)
        : m_login(gb_login_open(databaseFolder.c_str()))
    {
        if (!m_login) {
            throw std::bad_alloc();
        }
    }
    ~LoginCheck() { gb_login_close(m_login); }
    LoginCheck(const LoginCheck&) = delete;
    LoginCheck& operator=(const LoginCheck&) = delete;

    LoginResult Check(const std::string& radionaam, const std::string& password, const Moment& moment,
                      Detail detail = Detail::Hidden)
    {
        gb_login_result raw {};
        std::string message(GB_LOGIN_MESSAGE_SIZE, '\0');
        gb_login_check(m_login, radionaam.c_str(), password.c_str(), &moment, static_cast<int>(detail), &raw,
                       message.data(), message.size());
        message.resize(message.find('\0'));
        LoginResult result;
        result.allowed = raw.allowed != 0;
        result.reason = static_cast<Reason>(raw.reason);
        result.message = std::move(message);
        result.level = raw.level_text;
        result.levelCode = raw.level;
        result.id = raw.id;
        for (int right = 0; right < RightCount; ++right) {
            result.rights[right] = raw.rights[right];
        }
        return result;
    }

    // Calls `each` for every user who may log in at `moment`, sorted by radio name; throws LoginError when the
    // users cannot be listed, and lets through what `each` throws.
    void Who(const Moment& moment, const std::function<void(const LoginUser&)>& each)
    {
        struct Context
        {
            const std::function<void(const LoginUser&)>* each;
            std::exception_ptr thrown;
        } context {&each, nullptr};
        std::string message(GB_LOGIN_MESSAGE_SIZE, '\0');
        const int reason = gb_login_who(
            m_login, &moment,
            [](void* data, const gb_login_user* user) -> int {
                auto* context = static_cast<Context*>(data);
                try {
                    (*context->each)(LoginUser {user->id, user->radionaam, user->level_text});
                    return 0;
                } catch (...) {
                    context->thrown = std::current_exception();
                    return 1;
                }
            },
            &context, message.data(), message.size());
        if (context.thrown) {
            std::rethrow_exception(context.thrown);
        }
        if (reason != GB_LOGIN_ALLOWED) {
            message.resize(message.find('\0'));
            throw LoginError(static_cast<Reason>(reason), message);
        }
    }

private:
    gb_login* m_login;
};

// One check on its own: opens the folder, checks, closes it again.
inline LoginResult CheckLogin(const std::string& databaseFolder, const std::string& radionaam,
                              const std::string& password, const Moment& moment, Detail detail = Detail::Hidden)
{
    return LoginCheck(databaseFolder).Check(radionaam, password, moment, detail);
}

inline void WhoMayLogIn(const std::string& databaseFolder, const Moment& moment,
                        const std::function<void(const LoginUser&)>& each)
{
    LoginCheck(databaseFolder).Who(moment, each);
}

} // namespace gebruikersbeheer::login

#endif
