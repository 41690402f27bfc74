/* The login check of the studio users: may this person log in now, and with which rights?
 *
 * The one interface of libgebruikersbeheer-login. It compiles as C99 and as C++, and uses plain C types only, so
 * that any language with a foreign-function interface can call it. The library reads users.mdb and
 * userlevels.sec in the database folder and writes nothing, ever. See login-check.md for the rules it applies. */
#ifndef GEBRUIKERSBEHEER_LOGIN_H
#define GEBRUIKERSBEHEER_LOGIN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why a login was refused or allowed: the result code of gb_login_check. */
enum gb_login_reason
{
    GB_LOGIN_ALLOWED = 0,
    GB_LOGIN_UNKNOWN_USER = 1,
    GB_LOGIN_WRONG_PASSWORD = 2,
    GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD = 3,
    GB_LOGIN_LEVEL_NONE = 4,
    GB_LOGIN_UNKNOWN_LEVEL = 5,
    GB_LOGIN_OUTSIDE_HOURS = 6,
    GB_LOGIN_DATABASE_UNREADABLE = 7,
    GB_LOGIN_RIGHTS_UNREADABLE = 8,
    GB_LOGIN_TOO_MANY_ATTEMPTS = 9,
    GB_LOGIN_INVALID_ARGUMENT = 10
};

/* How much a refusal tells: HIDDEN does not say whether the name or the password was wrong. */
enum gb_login_detail
{
    GB_LOGIN_DETAIL_HIDDEN = 0,
    GB_LOGIN_DETAIL_SHOWN = 1
};

/* The level of a user: the stored text read trimmed and without regard to case. */
enum gb_login_level
{
    GB_LEVEL_UNKNOWN = -1,
    GB_LEVEL_NONE = 0,
    GB_LEVEL_DJ1 = 1,
    GB_LEVEL_DJ2 = 2,
    GB_LEVEL_DJ3 = 3,
    GB_LEVEL_BOSS = 4
};

#define GB_LOGIN_RIGHT_COUNT 10
/* Room for any message of the library, the longest path of the system included. */
#define GB_LOGIN_MESSAGE_SIZE 4608
/* Room for a stored level text; a longer one is cut (on a whole UTF-8 character). */
#define GB_LOGIN_LEVEL_TEXT_SIZE 64

/* A local date and time to the minute. */
typedef struct gb_login_moment
{
    int year;
    int month;
    int day;
    int hour;
    int minute;
} gb_login_moment;

typedef struct gb_login_result
{
    int allowed; /* 1 when the login is allowed, else 0 */
    int reason; /* an enum gb_login_reason */
    int level; /* an enum gb_login_level, once the user is found and the password right; else GB_LEVEL_UNKNOWN */
    char level_text[GB_LOGIN_LEVEL_TEXT_SIZE]; /* the level as stored, once the user is found and the password right */
    long long id; /* the user's id, once the user is found and the password right; else 0 */
    int rights[GB_LOGIN_RIGHT_COUNT]; /* 0, 1 or 2 per right in the order of gb_login_right_name, when allowed */
    size_t message_length; /* the length of the whole message, even when the caller's buffer held less */
} gb_login_result;

/* One user who may log in, handed to the callback of gb_login_who; the texts live until the callback returns. */
typedef struct gb_login_user
{
    long long id;
    const char* radionaam;
    const char* level_text;
    int level;
} gb_login_user;

/* Called once per user; return 0 to go on, anything else to stop. */
typedef int (*gb_login_each_user)(void* context, const gb_login_user* user);

/* A database folder held open between checks. */
typedef struct gb_login gb_login;

/* The library's version, "MAJOR.MINOR.REVISION". */
const char* gb_login_version(void);

/* Opens the database folder `folder` (UTF-8). Opening reads nothing yet: a missing or unreadable file shows at
 * the first check, which says why. Null only when `folder` is null or memory is short. */
gb_login* gb_login_open(const char* folder);

/* Closes a handle of gb_login_open; null is allowed. */
void gb_login_close(gb_login* login);

/* Whether `radionaam` may log in with `password` at `moment` (null: now), from the files of the handle's folder.
 * Fills `result` and writes the Dutch message, cut on a whole UTF-8 character and always ended by a zero byte,
 * into `message` (`message_size` bytes; null and 0 are allowed). Returns result->reason. */
int gb_login_check(gb_login* login, const char* radionaam, const char* password, const gb_login_moment* moment,
                   int detail, gb_login_result* result, char* message, size_t message_size);

/* As gb_login_check without a password, for a caller that checked it before: whether the user named
 * `radionaam` may log in at `moment` (null: now) by level, hours and rights. */
int gb_login_check_account(gb_login* login, const char* radionaam, const gb_login_moment* moment,
                           gb_login_result* result, char* message, size_t message_size);

/* Calls `each` for every user who may log in at `moment` (null: now) with the right password, sorted by radio
 * name. Returns GB_LOGIN_ALLOWED when the list was read (to its end or to where `each` stopped it), else
 * GB_LOGIN_DATABASE_UNREADABLE or GB_LOGIN_RIGHTS_UNREADABLE with the message in `message`. */
int gb_login_who(gb_login* login, const gb_login_moment* moment, gb_login_each_user each, void* context, char* message,
                 size_t message_size);

/* Reads exactly "YYYY-MM-DD HH:MM" (a real date, hours 00 to 23) into `moment`: 1, or 0 for anything else. */
int gb_login_parse_moment(const char* text, gb_login_moment* moment);

/* The local time now. */
void gb_login_now(gb_login_moment* moment);

/* The key of right `index` in the rights file ("Live" ... "pasw"); null outside 0 to GB_LOGIN_RIGHT_COUNT - 1. */
const char* gb_login_right_name(int index);

/* The name of a level as the editor offers it ("NONE", "DJ-1", ...); null for any other value. */
const char* gb_login_level_name(int level);

/* Refusals of one radio name in a row before the name is locked, and the seconds the lock lasts, in this process
 * (5 and 30 unless changed). 0 refusals switches the lock off. */
void gb_login_limit_refusals(unsigned refusals, unsigned seconds);

#ifdef __cplusplus
}
#endif

#endif
