#include "login_check.h"

#include "components/encryptie.h"
#include "components/file_error.h"
#include "db/database.h"
#include "editor/schedule.h"
#include "editor/user_form.h"
#include "levels/rights.h"
#include "login_queries.h"
#include "users/database_error.h"
#include "users/schema.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace gb::login {
namespace {

static_assert(RightCount == gb::RightCount, "the rights of a login are those of the rights file");

// How long a lookup waits for the studio software or the editor to release the database.
constexpr int BusyTimeoutMilliseconds = 2000;

constexpr std::array<const char*, Days> DayNames
    = {"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag", "zondag"};

constexpr const char* NoLevel = "NONE";

// Wipes a plain text however its scope is left.
struct WipeOnExit
{
    std::string& text;
    ~WipeOnExit() { sodium_memzero(text.data(), text.size()); }
};

// A scrambled password that belongs to nobody, so that a name that is not found costs the same unscrambling as
// one that is found. Its plain text is random, twelve letters long as a typical password, and nobody knows it.
const std::string& DummyScrambled()
{
    static const std::string dummy = [] {
        std::string plain(12, 'a');
        for (char& letter : plain) {
            letter = static_cast<char>('a' + randombytes_uniform(26));
        }
        std::string scrambled = SysteemEncryptie().Versleutel(plain);
        sodium_memzero(plain.data(), plain.size());
        return scrambled;
    }();
    return dummy;
}

// Whether `a` and `b` are the same text, in a time that tells nothing about where they differ or how long the
// stored one is: both are hashed to 32 bytes, which are compared in constant time, and the lengths are compared
// without cutting the comparison short.
bool SameSecret(std::string_view a, std::string_view b)
{
    std::array<unsigned char, crypto_generichash_BYTES> hashA {};
    std::array<unsigned char, crypto_generichash_BYTES> hashB {};
    crypto_generichash(hashA.data(), hashA.size(), reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr,
                       0);
    crypto_generichash(hashB.data(), hashB.size(), reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr,
                       0);
    const bool sameLength = a.size() == b.size();
    const bool sameBytes = sodium_memcmp(hashA.data(), hashB.data(), hashA.size()) == 0;
    sodium_memzero(hashA.data(), hashA.size());
    sodium_memzero(hashB.data(), hashB.size());
    return sameLength & sameBytes;
}

// Whether `given` (trimmed) is the password scrambled in `stored`. A stored password that is missing or cannot be
// unscrambled matches nothing, after the same work as one that can.
bool PasswordMatches(const FieldValue& stored, std::string_view given)
{
    std::string plain;
    WipeOnExit wipe {plain};
    bool readable = false;
    if (stored) {
        try {
            plain = SysteemEncryptie().Ontsleutel(*stored);
            readable = true;
        } catch (const ScrambleError&) {
            // Compared below as the stand-in is, and refused whatever the outcome.
        }
    }
    if (!readable) {
        plain = SysteemEncryptie().Ontsleutel(DummyScrambled());
    }
    return SameSecret(plain, given) && readable;
}

bool SameLetters(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

bool Valid(const Moment& moment)
{
    using namespace std::chrono;
    const year_month_day date {year {moment.year}, month {static_cast<unsigned>(moment.month)},
                               day {static_cast<unsigned>(moment.day)}};
    return moment.year >= 0 && moment.year <= 9999 && date.ok() && moment.hour >= 0 && moment.hour < HoursPerDay
        && moment.minute >= 0 && moment.minute < 60;
}

std::string TwoDigits(int number)
{
    return std::string(1, static_cast<char>('0' + number / 10)) + static_cast<char>('0' + number % 10);
}

// Hour `hour` of a stored day, as the editor's grid shows it.
bool HourGranted(const FieldValue& stored, int weekday, int hour)
{
    if (stored && stored->size() == HoursPerDay
        && std::ranges::none_of(*stored, [](char c) { return (c & 0x80) != 0; })) {
        // A byte per hour, the common case: the grid would hold just this byte.
        return (*stored)[hour] == '1';
    }
    DayStrings days;
    days.fill(std::string(ClosedDay));
    days[weekday] = LoadDay(stored);
    return GridFromDays(days)[weekday * HoursPerDay + hour];
}

FieldValue Text(const db::Statement& statement, int column)
{
    const auto text = statement.Text(column);
    if (!text) {
        return std::nullopt;
    }
    return std::string(*text);
}

constexpr const char* NoPlainFile = "het is geen gewoon bestand";

// Whether something other than a plain file stands at `file` (a folder, a pipe, a device): reading it would fail, or
// wait for ever for a pipe's writer, so it is not opened at all.
bool SomethingElseAt(const std::string& file)
{
    struct stat info
    {
    };
    return ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Why a file that could not be read cannot be: what the file system says of it, or `otherwise` when it is there
// and may be read.
std::string WhyUnreadable(const std::string& file, const std::string& otherwise)
{
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0) {
        return ReasonText(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return ReasonText(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return NoPlainFile;
    }
    if (::access(file.c_str(), R_OK) != 0) {
        return ReasonText(errno);
    }
    return otherwise;
}

// The same file as when it was last looked at: the same inode, and for a file whose contents matter, the same size
// and times of change.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    long long changed = 0;

    static std::optional<FileIdentity> Of(const std::string& file)
    {
        struct stat info
        {
        };
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        return FileIdentity {info.st_dev, info.st_ino, info.st_size,
                             info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                             info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
    }
    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool SameContents(const FileIdentity& other) const
    {
        return SameFile(other) && size == other.size && modified == other.modified && changed == other.changed;
    }
};

std::string DatabaseMessage(const std::string& file, const std::string& why)
{
    return "De gebruikersdatabase \"" + file + "\" kan niet gelezen worden: " + why;
}

using Statement = std::unique_ptr<db::Statement>;

// The users database, opened read-only: never created, never written, no journal made. Failures throw
// LoginError naming the file.
class Database
{
public:
    explicit Database(const std::string& folder)
    {
        try {
            m_file = UsersDatabaseFile(folder);
        } catch (const DatabaseError& error) {
            throw LoginError(error.what());
        }
        db::OpenOptions options;
        options.mode = db::OpenMode::ReadOnly;
        options.extendedCodes = false;
        // A writer that died inside its commit must not keep every login out until someone writes the file.
        options.rollBackDeadWriter = true;
        options.rollBackWait = BusyTimeoutMilliseconds;
        options.lockTimeout = BusyTimeoutMilliseconds;
        try {
            const db::Target target = db::Locate(m_file);
            m_server = target.engine == db::Engine::PostgreSQL;
            m_db = db::Open(target, options);
        } catch (const db::Error& error) {
            Fail(error);
        }
    }

    Statement Prepare(const std::string& sql)
    {
        try {
            return m_db->Prepare(sql);
        } catch (const db::Error& error) {
            Fail(error);
        }
    }

    // The lookup of a user by radio name, prepared once for as long as the database is open. A database opened
    // for one check only prepares it for that run (on a server: no statement kept there).
    db::Statement& UserByRadionaam(bool kept)
    {
        if (!m_userByRadionaam) {
            const std::string sql = db::sql::UserByRadionaamOn(Engine());
            try {
                m_userByRadionaam = kept ? m_db->PreparePersistent(sql) : m_db->Prepare(sql);
            } catch (const db::Error& error) {
                Fail(error);
            }
        }
        return *m_userByRadionaam;
    }

    db::Engine Engine() const { return m_db->engine(); }

    // The next row of `statement`: true for a row, false at the end.
    bool Step(db::Statement& statement)
    {
        try {
            return statement.Step();
        } catch (const db::Error& error) {
            Fail(error);
        }
    }

private:
    [[noreturn]] void Fail(const db::Error& error) const
    {
        std::string why;
        switch (error.failure()) {
            case db::Failure::NotADatabase:
                why = "het is geen database";
                break;
            case db::Failure::Busy:
                why = "een ander programma houdt ze vergrendeld";
                break;
            case db::Failure::CantOpen:
                why = "ze kan niet geopend worden";
                break;
            case db::Failure::Corrupt:
                why = "ze is beschadigd";
                break;
            case db::Failure::Error:
                why = "ze heeft niet de tabel Users met de kolommen van dit programma";
                break;
            case db::Failure::ReadOnly:
                if (m_server) {
                    why = "de server geeft een fout";
                    break;
                }
                why = "een programma dat ze schreef werd onderbroken, en het onafgemaakte werk kan hier niet "
                      "teruggedraaid worden (geen schrijfrechten op de database of haar map); open ze eenmaal "
                      "met schrijfrechten, bijvoorbeeld met gebruikersbeheer-cli list";
                break;
            default:
                why = m_server ? "de server geeft een fout" : "SQLite-fout " + std::to_string(error.code());
                break;
        }
        if (m_server) {
            if (!error.cause().empty() && error.failure() != db::Failure::Busy) {
                throw LoginError("De gebruikersdatabase kan niet gelezen worden: " + error.cause() + " ("
                                 + error.location() + ") (libpq: " + error.detail() + ")");
            }
            throw LoginError("De gebruikersdatabase kan niet gelezen worden: " + why + " (" + error.what() + ")");
        }
        throw LoginError(DatabaseMessage(m_file, WhyUnreadable(m_file, why)));
    }

    bool m_server = false;
    std::string m_file;
    std::unique_ptr<db::Connection> m_db;
    Statement m_userByRadionaam;
};

// What the check needs of a user: the day of the moment (weekday `day`), or none for a moment that does not exist.
struct StoredUser
{
    long long id = 0;
    FieldValue paswoord;
    FieldValue level;
    FieldValue storedDay;
};

StoredUser ReadUser(const db::Statement& statement, int day)
{
    StoredUser user;
    user.id = statement.Int64(sql::IdColumn);
    user.paswoord = Text(statement, sql::PaswoordColumn);
    user.level = Text(statement, sql::LevelColumn);
    if (day >= 0) {
        user.storedDay = Text(statement, sql::DayColumn + day);
    }
    return user;
}

// The statement reset however the lookup ends, so that it holds no read open between checks.
struct ResetOnExit
{
    db::Statement& statement;
    ~ResetOnExit()
    {
        statement.Reset();
        statement.ClearBindings();
    }
};

// The one user that `radionaam` names: the only one of that name without regard to case, or else the only one
// of exactly that name. Several users of one name leave it unclear who is meant, and then nobody is found.
std::optional<StoredUser> FindUser(Database& database, bool kept, std::string_view radionaam, int day)
{
    if (radionaam.empty()) {
        return std::nullopt;
    }
    db::Statement& query = database.UserByRadionaam(kept);
    const ResetOnExit reset {query};
    query.Bind(1, radionaam);
    int rows = 0;
    int exact = 0;
    bool firstExact = false;
    std::optional<StoredUser> first;
    std::optional<StoredUser> exactMatch;
    while (database.Step(query)) {
        ++rows;
        const bool same = query.Text(sql::RadionaamColumn) == radionaam;
        exact += same ? 1 : 0;
        if (rows == 1) {
            first = ReadUser(query, day);
            firstExact = same;
        } else if (same) {
            exactMatch = ReadUser(query, day);
        }
    }
    if (rows == 1 || (exact == 1 && firstExact)) {
        return first;
    }
    if (exact == 1) {
        return exactMatch;
    }
    return std::nullopt;
}

LoginResult Refused(Reason reason, std::string message)
{
    LoginResult result;
    result.reason = reason;
    result.message = std::move(message);
    return result;
}

// The whole rights file, unscrambled in memory. Throws RightsError naming the file when it cannot be read or
// unscrambled.
RightsGrid ReadRights(const std::string& file)
{
    if (SomethingElseAt(file)) {
        throw RightsError("Het rechtenbestand \"" + file + "\" kan niet gelezen worden: " + WhyUnreadable(file, ""));
    }
    std::string content;
    WipeOnExit wipe {content};
    try {
        content = SysteemEncryptie().OntsleutelInhoud(file);
    } catch (const FileError&) {
        throw RightsError("Het rechtenbestand \"" + file
                          + "\" kan niet gelezen worden: " + WhyUnreadable(file, ReasonText(EIO)));
    } catch (const ScrambleError&) {
        throw RightsError("Het rechtenbestand \"" + file + "\" kan niet gelezen worden: "
                          + WhyUnreadable(file, "het is beschadigd of met een andere sleutel versleuteld"));
    }
    RightsGrid grid {};
    LeesLevelTekst(content, grid);
    return grid;
}

} // namespace

struct LoginSession::State
{
    std::string folder;
    // Whether the session serves many checks (a handle), so that the lookup stays prepared between them.
    bool kept = true;
    std::unique_ptr<Database> database;
    FileIdentity databaseIdentity;
    std::optional<RightsGrid> rights;
    FileIdentity rightsIdentity;
    // The files of the folder, named once.
    std::string usersFile;
    std::string serverFile;
    std::string rightsFile;

    void NameFiles()
    {
        if (!usersFile.empty()) {
            return;
        }
        try {
            usersFile = UsersDatabaseFile(folder);
        } catch (const DatabaseError& error) {
            throw LoginError(error.what());
        }
        serverFile = (std::filesystem::path(usersFile).parent_path() / db::ServerFileName).string();
        rightsFile = ScrambledRightsFile(folder);
    }

    // The open database, opened again when the file in its place is another one (replaced, or gone). For a folder
    // whose users.pg names a server, that file is the one watched: the connection to the server stays open.
    Database& Open()
    {
        NameFiles();
        const auto server = FileIdentity::Of(serverFile);
        const auto now = server ? server : FileIdentity::Of(usersFile);
        if (database && now && now->SameFile(databaseIdentity)) {
            return *database;
        }
        database.reset();
        if (!server && SomethingElseAt(usersFile)) {
            throw LoginError(DatabaseMessage(usersFile, WhyUnreadable(usersFile, "")));
        }
        database = std::make_unique<Database>(folder);
        databaseIdentity = now.value_or(FileIdentity {});
        return *database;
    }

    // The rights of level `level` (an index of Levels), read from the file again only when it changed.
    std::array<int, RightCount> LevelRights(int level)
    {
        NameFiles();
        const std::string& file = rightsFile;
        const auto now = FileIdentity::Of(file);
        if (!rights || !now || !now->SameContents(rightsIdentity)) {
            rights.reset();
            RightsGrid grid = ReadRights(file);
            if (now) {
                rights = grid;
                rightsIdentity = *now;
            }
            return Column(grid, level);
        }
        return Column(*rights, level);
    }

    static std::array<int, RightCount> Column(const RightsGrid& grid, int level)
    {
        std::array<int, RightCount> column {};
        for (int right = 0; right < RightCount; ++right) {
            column[right] = grid[right][level];
        }
        return column;
    }
};

namespace {

// The check of one login; without a password (null) only the user, the level, the hour and the rights.
LoginResult Check(LoginSession::State& session, std::string_view radionaam, const std::string_view* password,
                  const Moment& moment, Detail detail)
{
    const int weekday = Valid(moment) ? Weekday(moment) : -1;
    std::optional<StoredUser> user;
    try {
        user = FindUser(session.Open(), session.kept, TrimmedView(radionaam), weekday);
    } catch (const LoginError& error) {
        return Refused(Reason::DatabaseUnreadable, error.what());
    }

    const std::string_view given = password ? TrimmedView(*password) : std::string_view();
    const bool passwordRight = !password || PasswordMatches(user ? user->paswoord : FieldValue(), given);
    if (!user || !passwordRight) {
        if (detail == Detail::Hidden) {
            return Refused(Reason::UnknownUserOrWrongPassword, "Onbekende gebruiker of verkeerd paswoord");
        }
        return user ? Refused(Reason::WrongPassword, "Verkeerd paswoord")
                    : Refused(Reason::UnknownUser, "Onbekende gebruiker");
    }

    LoginResult result;
    result.id = user->id;
    result.level = user->level.value_or("");
    const std::string_view level = TrimmedView(result.level);
    const int code = LevelCode(level);
    if (code == 0) {
        result.reason = Reason::LevelNone;
        result.message = "Het toegangsniveau NONE geeft geen toegang";
        return result;
    }
    if (code < 0) {
        result.reason = Reason::UnknownLevel;
        result.message = "Onbekend toegangsniveau \"" + std::string(level) + "\"";
        return result;
    }
    const int levelIndex = code - 1;

    if (weekday < 0) {
        result.reason = Reason::OutsideHours;
        result.message = "Geen toegang op een tijdstip dat niet bestaat";
        return result;
    }
    if (!HourGranted(user->storedDay, weekday, moment.hour)) {
        result.reason = Reason::OutsideHours;
        result.message = std::string("Geen toegang op ") + DayNames[weekday] + " om " + TwoDigits(moment.hour) + ":"
            + TwoDigits(moment.minute);
        return result;
    }

    try {
        result.rights = session.LevelRights(levelIndex);
    } catch (const LoginError& error) {
        result.reason = Reason::RightsUnreadable;
        result.message = error.what();
        return result;
    }
    result.allowed = true;
    result.reason = Reason::Allowed;
    result.message = "Toegang toegestaan";
    return result;
}

} // namespace

Moment Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::optional<Moment> ParseMoment(std::string_view text)
{
    constexpr std::string_view Pattern = "DDDD-DD-DD DD:DD";
    if (text.size() != Pattern.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (Pattern[i] == 'D' ? !digit : text[i] != Pattern[i]) {
            return std::nullopt;
        }
    }
    const auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const Moment moment {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2)};
    if (!Valid(moment)) {
        return std::nullopt;
    }
    return moment;
}

int Weekday(const Moment& moment)
{
    using namespace std::chrono;
    const year_month_day date {year {moment.year}, month {static_cast<unsigned>(moment.month)},
                               day {static_cast<unsigned>(moment.day)}};
    return static_cast<int>(weekday {sys_days {date}}.iso_encoding()) - 1;
}

int LevelCode(std::string_view stored)
{
    const std::string_view level = TrimmedView(stored);
    if (SameLetters(level, NoLevel)) {
        return 0;
    }
    const auto known
        = std::ranges::find_if(Levels, [&level](const LevelInfo& info) { return SameLetters(level, info.header); });
    return known == Levels.end() ? -1 : static_cast<int>(known - Levels.begin()) + 1;
}

const char* RightName(int index)
{
    if (index < 0 || index >= RightCount) {
        return nullptr;
    }
    return Rights[index].readKey;
}

LoginSession::LoginSession(std::string databaseFolder)
    : m_state(std::make_unique<State>())
{
    m_state->folder = std::move(databaseFolder);
}

LoginSession::~LoginSession() = default;

LoginResult LoginSession::Check(std::string_view radionaam, std::string_view password, const Moment& moment,
                                Detail detail)
{
    try {
        return login::Check(*m_state, radionaam, &password, moment, detail);
    } catch (const std::exception& error) {
        return Refused(Reason::DatabaseUnreadable, std::string("De login kan niet nagegaan worden: ") + error.what());
    } catch (...) {
        return Refused(Reason::DatabaseUnreadable, "De login kan niet nagegaan worden");
    }
}

LoginResult LoginSession::CheckAccount(std::string_view radionaam, const Moment& moment)
{
    try {
        return login::Check(*m_state, radionaam, nullptr, moment, Detail::Shown);
    } catch (const std::exception& error) {
        return Refused(Reason::DatabaseUnreadable, std::string("De login kan niet nagegaan worden: ") + error.what());
    } catch (...) {
        return Refused(Reason::DatabaseUnreadable, "De login kan niet nagegaan worden");
    }
}

void LoginSession::Who(const Moment& moment, const std::function<void(const LoginUser&)>& each)
{
    if (!Valid(moment)) {
        return;
    }
    Database& database = m_state->Open();
    // Without a readable rights file nobody is let in, so nobody may be listed.
    m_state->LevelRights(0);
    const Statement query = database.Prepare(sql::MayLogIn(Weekday(moment), database.Engine()));
    query->Bind(1, static_cast<std::int64_t>(moment.hour + 1));
    while (database.Step(*query)) {
        const LoginUser user {query->Int64(0), Text(*query, 1).value_or(""), Text(*query, 2).value_or("")};
        each(user);
    }
}

LoginResult CheckLogin(const std::string& databaseFolder, const std::string& radionaam, const std::string& password,
                       const Moment& moment, Detail detail)
{
    LoginSession session(databaseFolder);
    session.m_state->kept = false;
    return session.Check(radionaam, password, moment, detail);
}

void WhoMayLogIn(const std::string& databaseFolder, const Moment& moment,
                 const std::function<void(const LoginUser&)>& each)
{
    LoginSession(databaseFolder).Who(moment, each);
}

} // namespace gb::login
