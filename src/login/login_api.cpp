// The C interface of the login library (gebruikersbeheer_login.h) over the check of login_check.h. Nothing
// thrown inside crosses it: every failure comes back as a result code with its Dutch message.
#include "gebruikersbeheer_login.h"
#include "login_check.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// The handle behind gb_login_open: one session over a folder, plus a mutex so that calls on the
// same handle from several threads take turns.
struct gb_login
{
    explicit gb_login(const char* folder)
        : session(folder)
    { }
    std::mutex mutex;
    gb::login::LoginSession session;
};

namespace {

using Clock = std::chrono::steady_clock;

// Stringifying takes two steps so that the version macros are replaced by their values before #
// turns them into text.
#define GB_STRINGIFY2(x) #x
#define GB_STRINGIFY(x) GB_STRINGIFY2(x)
constexpr const char* Version
    = GB_STRINGIFY(GB_VERSION_MAJOR) "." GB_STRINGIFY(GB_VERSION_MINOR) "." GB_STRINGIFY(GB_VERSION_PATCH);

// Indexed by the values of enum gb_login_level, from GB_LEVEL_NONE (0) to GB_LEVEL_BOSS (4).
constexpr std::array<const char*, 5> LevelNames = {"NONE", "DJ-1", "DJ-2", "DJ-3", "BOSS"};

// The barrier against guessing: the refusals of one radio name in a row, per process. After `limit` of them the
// name is locked for `seconds`: every check of it is refused without looking at the password. A login with the
// right password ends the row. The names are kept trimmed and in small letters, as the lookup finds them, and no
// more than MaxNames of them, so that guessing many names costs no unbounded memory.
class RefusalGuard
{
public:
    static constexpr std::size_t MaxNames = 10000;

    void Limit(unsigned refusals, unsigned seconds)
    {
        // Changing the limits forgets every name, locked ones included.
        const std::lock_guard lock(m_mutex);
        m_limit = refusals;
        m_seconds = seconds;
        m_names.clear();
    }

    // The seconds that the lock of `name` still lasts, or 0.
    long long LockedFor(const std::string& name)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_names.find(name);
        if (found == m_names.end()) {
            return 0;
        }
        // The steady clock is used, so changes to the wall clock neither lengthen nor shorten a
        // lock.
        const auto left = found->second.lockedUntil - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        // The time left is rounded up, so 0.2 seconds left reports 1 and a locked name is never
        // reported as free too early.
        return std::chrono::ceil<std::chrono::seconds>(left).count();
    }

    void Refused(const std::string& name)
    {
        const std::lock_guard lock(m_mutex);
        // With a limit of 0 nothing is counted, so no name is ever locked.
        if (m_limit == 0) {
            return;
        }
        const auto now = Clock::now();
        // Room is made only when the map is full and the name is new; a known name just updates
        // its own entry.
        if (m_names.size() >= MaxNames && !m_names.contains(name)) {
            MakeRoom(now);
        }
        // For a new name, operator[] makes a fresh entry with a count of 0.
        Entry& entry = m_names[name];
        entry.last = now;
        // Example with the defaults 5 and 30: the fifth refusal in a row locks the name for 30
        // seconds and sets the count back to 0, so another five refusals are needed after the
        // lock. Refusals during a lock are never counted, because gb_login_check returns before
        // reaching this point.
        if (++entry.refusals >= m_limit) {
            entry.refusals = 0;
            entry.lockedUntil = now + std::chrono::seconds(m_seconds);
        }
    }

    void PasswordRight(const std::string& name)
    {
        const std::lock_guard lock(m_mutex);
        // Forgets both the name's count and any lock it still has.
        m_names.erase(name);
    }

private:
    struct Entry
    {
        // Refusals in a row since the name was added or last locked.
        unsigned refusals = 0;
        Clock::time_point lockedUntil {};
        // Time of the latest refusal, used to choose which name to forget when every kept name is
        // still locked.
        Clock::time_point last {};
    };

    // Forgets the names whose lock is over, or else the one refused longest ago.
    void MakeRoom(Clock::time_point now)
    {
        // Names whose lock is over are dropped first, whatever their count.
        std::erase_if(m_names, [now](const auto& item) { return item.second.lockedUntil <= now; });
        if (m_names.size() >= MaxNames) {
            // This is a linear search over all names. It is reached only when every remaining name
            // is still locked.
            const auto oldest = std::ranges::min_element(
                m_names, [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            m_names.erase(oldest);
        }
    }

    std::mutex m_mutex;
    unsigned m_limit = 5;
    unsigned m_seconds = 30;
    std::unordered_map<std::string, Entry> m_names;
};

RefusalGuard& Guard()
{
    // Built on first use, with one instance per process shared by every handle.
    static RefusalGuard guard;
    return guard;
}

// Spellings of one name that differ in outer spaces or capitals share one count: "  Jan " becomes
// "jan". Only spaces are trimmed and only ASCII letters are lowered; every other byte stays as it
// is.
std::string GuardName(const char* radionaam)
{
    std::string name(radionaam);
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    std::ranges::transform(name, name.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name;
}

// Copies `text` into `buffer` of `size` bytes, cut on a whole UTF-8 character, always ended by a zero byte.
void CopyText(const std::string& text, char* buffer, std::size_t size)
{
    if (!buffer || size == 0) {
        return;
    }
    std::size_t length = std::min(text.size(), size - 1);
    // Steps back over UTF-8 continuation bytes so that no character is cut in half. Example:
    // "café" is 5 bytes and a 5-byte buffer leaves room for 4; byte 4 is the second byte of é, so
    // only the 3 bytes "caf" are copied.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

gb::login::Moment MomentOf(const gb_login_moment* moment)
{
    if (!moment) {
        return gb::login::Now();
    }
    return {moment->year, moment->month, moment->day, moment->hour, moment->minute};
}

int Fill(const gb::login::LoginResult& from, int reason, gb_login_result* result, char* message,
         std::size_t messageSize)
{
    // The whole result is zeroed first, so the rights stay 0 unless the login is allowed and every
    // unused byte is zero.
    std::memset(result, 0, sizeof *result);
    result->allowed = from.allowed ? 1 : 0;
    result->reason = reason;
    result->id = from.id;
    result->level = gb::login::LevelCode(from.level);
    CopyText(from.level, result->level_text, sizeof result->level_text);
    if (from.allowed) {
        std::copy(from.rights.begin(), from.rights.end(), result->rights);
    }
    // This is the full length even when the buffer is shorter, so a caller can compare it with
    // message_size to see whether the message was cut.
    result->message_length = from.message.size();
    CopyText(from.message, message, messageSize);
    return reason;
}

int Refuse(int reason, const std::string& text, gb_login_result* result, char* message, std::size_t messageSize)
{
    // A fresh result: not allowed, no level text and id 0, carrying only the message.
    gb::login::LoginResult refused;
    refused.message = text;
    return Fill(refused, reason, result, message, messageSize);
}

int ReasonCode(gb::login::Reason reason)
{
    using gb::login::Reason;
    switch (reason) {
        case Reason::Allowed:
            return GB_LOGIN_ALLOWED;
        case Reason::UnknownUser:
            return GB_LOGIN_UNKNOWN_USER;
        case Reason::WrongPassword:
            return GB_LOGIN_WRONG_PASSWORD;
        case Reason::UnknownUserOrWrongPassword:
            return GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD;
        case Reason::LevelNone:
            return GB_LOGIN_LEVEL_NONE;
        case Reason::UnknownLevel:
            return GB_LOGIN_UNKNOWN_LEVEL;
        case Reason::OutsideHours:
            return GB_LOGIN_OUTSIDE_HOURS;
        case Reason::DatabaseUnreadable:
            return GB_LOGIN_DATABASE_UNREADABLE;
        case Reason::RightsUnreadable:
            return GB_LOGIN_RIGHTS_UNREADABLE;
    }
    // Any reason not listed above is reported as an unreadable database.
    return GB_LOGIN_DATABASE_UNREADABLE;
}

bool NameOrPasswordRefused(int reason)
{
    // These are the only refusals that count toward a lock; other refusals, such as outside hours,
    // do not.
    return reason == GB_LOGIN_UNKNOWN_USER || reason == GB_LOGIN_WRONG_PASSWORD
        || reason == GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD;
}

constexpr const char* BadCall = "Ongeldige aanroep van de logincontrole: ";

} // namespace

// The functions of the header are the library's face; the map file gives them their version.
#pragma GCC visibility push(default)
extern "C" {

const char* gb_login_version(void)
{
    return Version;
}

// The result is also null when creating the handle throws, so no exception leaves the library.
gb_login* gb_login_open(const char* folder)
{
    if (!folder) {
        return nullptr;
    }
    try {
        return new gb_login(folder);
    } catch (...) {
        return nullptr;
    }
}

void gb_login_close(gb_login* login)
{
    delete login;
}

int gb_login_check(gb_login* login, const char* radionaam, const char* password, const gb_login_moment* moment,
                   int detail, gb_login_result* result, char* message, size_t message_size)
{
    // Without a result there is nowhere to report, so only the code is returned and the message
    // buffer is left untouched.
    if (!result) {
        return GB_LOGIN_INVALID_ARGUMENT;
    }
    if (!login || !radionaam || !password || (detail != GB_LOGIN_DETAIL_HIDDEN && detail != GB_LOGIN_DETAIL_SHOWN)) {
        return Refuse(GB_LOGIN_INVALID_ARGUMENT,
                      std::string(BadCall) + "geen handle, naam of paswoord, of een onbekende mate van detail", result,
                      message, message_size);
    }
    try {
        const std::string name = GuardName(radionaam);
        // A locked name is refused before the session is asked, so during the lock even the right
        // password does not get in.
        if (const long long seconds = Guard().LockedFor(name); seconds > 0) {
            return Refuse(GB_LOGIN_TOO_MANY_ATTEMPTS,
                          "Te veel geweigerde pogingen na elkaar; probeer het over " + std::to_string(seconds)
                              + " seconden opnieuw",
                          result, message, message_size);
        }
        gb::login::LoginResult checked;
        {
            // The password is read where the caller holds it: no copy of it is made here.
            const std::lock_guard lock(login->mutex);
            // The handle's mutex is held only around the session check; the guard uses its own
            // mutex.
            checked = login->session.Check(radionaam, password, MomentOf(moment),
                                           detail == GB_LOGIN_DETAIL_SHOWN ? gb::login::Detail::Shown
                                                                           : gb::login::Detail::Hidden);
        }
        const int reason = ReasonCode(checked.reason);
        // An unreadable database neither counts as a refusal nor ends the row of refusals. Every
        // other reason, whether the login is allowed or not, ends the row through PasswordRight.
        if (NameOrPasswordRefused(reason)) {
            Guard().Refused(name);
        } else if (reason != GB_LOGIN_DATABASE_UNREADABLE) {
            Guard().PasswordRight(name);
        }
        return Fill(checked, reason, result, message, message_size);
    } catch (...) {
        // Any exception, from the guard or from the session, is reported as an unreadable
        // database.
        return Refuse(GB_LOGIN_DATABASE_UNREADABLE, "De login kan niet nagegaan worden", result, message, message_size);
    }
}

int gb_login_check_account(gb_login* login, const char* radionaam, const gb_login_moment* moment,
                           gb_login_result* result, char* message, size_t message_size)
{
    if (!result) {
        return GB_LOGIN_INVALID_ARGUMENT;
    }
    if (!login || !radionaam) {
        return Refuse(GB_LOGIN_INVALID_ARGUMENT, std::string(BadCall) + "geen handle of naam", result, message,
                      message_size);
    }
    try {
        const std::lock_guard lock(login->mutex);
        // There is no password here, so the guard is neither consulted nor updated, and a locked
        // name can still pass this check.
        const gb::login::LoginResult checked = login->session.CheckAccount(radionaam, MomentOf(moment));
        return Fill(checked, ReasonCode(checked.reason), result, message, message_size);
    } catch (...) {
        return Refuse(GB_LOGIN_DATABASE_UNREADABLE, "De login kan niet nagegaan worden", result, message, message_size);
    }
}

int gb_login_who(gb_login* login, const gb_login_moment* moment, gb_login_each_user each, void* context, char* message,
                 size_t message_size)
{
    // The message is cleared first, so a successful listing leaves it empty.
    CopyText("", message, message_size);
    if (!login || !each) {
        CopyText(std::string(BadCall) + "geen handle of functie", message, message_size);
        return GB_LOGIN_INVALID_ARGUMENT;
    }
    try {
        const std::lock_guard lock(login->mutex);
        // The session's listing cannot be stopped from here. Once the callback asks to stop, the
        // remaining users are skipped and never passed on.
        bool stopped = false;
        login->session.Who(MomentOf(moment), [&](const gb::login::LoginUser& user) {
            if (stopped) {
                return;
            }
            // The pointers in row point into user and are valid only during this call of each.
            const gb_login_user row {user.id, user.radionaam.c_str(), user.level.c_str(),
                                     gb::login::LevelCode(user.level)};
            stopped = each(context, &row) != 0;
        });
        return GB_LOGIN_ALLOWED;
    } catch (const gb::login::RightsError& error) {
        CopyText(error.what(), message, message_size);
        return GB_LOGIN_RIGHTS_UNREADABLE;
    } catch (const std::exception& error) {
        CopyText(error.what(), message, message_size);
        return GB_LOGIN_DATABASE_UNREADABLE;
    } catch (...) {
        CopyText("De gebruikers kunnen niet gelezen worden", message, message_size);
        return GB_LOGIN_DATABASE_UNREADABLE;
    }
}

int gb_login_parse_moment(const char* text, gb_login_moment* moment)
{
    if (!text || !moment) {
        return 0;
    }
    // All checking of the text's form and date is left to gb::login::ParseMoment; moment is
    // written only on success.
    const auto parsed = gb::login::ParseMoment(text);
    if (!parsed) {
        return 0;
    }
    *moment = {parsed->year, parsed->month, parsed->day, parsed->hour, parsed->minute};
    return 1;
}

void gb_login_now(gb_login_moment* moment)
{
    if (moment) {
        const auto now = gb::login::Now();
        *moment = {now.year, now.month, now.day, now.hour, now.minute};
    }
}

const char* gb_login_right_name(int index)
{
    return gb::login::RightName(index);
}

const char* gb_login_level_name(int level)
{
    // Any value outside 0 to 4, GB_LEVEL_UNKNOWN (-1) included, gives null.
    if (level < 0 || level >= static_cast<int>(LevelNames.size())) {
        return nullptr;
    }
    return LevelNames[level];
}

void gb_login_limit_refusals(unsigned refusals, unsigned seconds)
{
    // This applies to every handle in the process and drops all existing counts and locks.
    Guard().Limit(refusals, seconds);
}

} // extern "C"
#pragma GCC visibility pop
