"""The login check of the studio users, from Python: may this person log in now, and with which rights?

A thin layer over the C interface of libgebruikersbeheer-login (through ctypes, no compiled part), so that Python
gets exactly the answers of every other program that asks. It reads the database folder and writes nothing.
"""

import ctypes
import datetime
import enum
import os
import threading
from dataclasses import dataclass, field

__all__ = [
    "Database",
    "LoginError",
    "LoginResult",
    "Reason",
    "User",
    "check_login",
    "limit_refusals",
    "version",
    "who",
]

_LIBRARY_NAME = "libgebruikersbeheer-login.so.2"
_RIGHT_COUNT = 10
_LEVEL_TEXT_SIZE = 64
_MESSAGE_SIZE = 4608
_DETAIL_HIDDEN = 0
_DETAIL_SHOWN = 1


class Reason(enum.IntEnum):
    """The result codes of the check (enum gb_login_reason)."""

    ALLOWED = 0
    UNKNOWN_USER = 1
    WRONG_PASSWORD = 2
    UNKNOWN_USER_OR_WRONG_PASSWORD = 3
    LEVEL_NONE = 4
    UNKNOWN_LEVEL = 5
    OUTSIDE_HOURS = 6
    DATABASE_UNREADABLE = 7
    RIGHTS_UNREADABLE = 8
    TOO_MANY_ATTEMPTS = 9
    INVALID_ARGUMENT = 10


class _Moment(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("year", "month", "day", "hour", "minute")]


class _Result(ctypes.Structure):
    _fields_ = [
        ("allowed", ctypes.c_int),
        ("reason", ctypes.c_int),
        ("level", ctypes.c_int),
        ("level_text", ctypes.c_char * _LEVEL_TEXT_SIZE),
        ("id", ctypes.c_longlong),
        ("rights", ctypes.c_int * _RIGHT_COUNT),
        ("message_length", ctypes.c_size_t),
    ]


class _User(ctypes.Structure):
    _fields_ = [
        ("id", ctypes.c_longlong),
        ("radionaam", ctypes.c_char_p),
        ("level_text", ctypes.c_char_p),
        ("level", ctypes.c_int),
    ]


_EACH_USER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_User))

_library = None
_library_lock = threading.Lock()


def _lib():
    """The library, loaded at the first use: the file of GEBRUIKERSBEHEER_LOGIN_LIBRARY, or the installed one."""
    global _library
    with _library_lock:
        if _library is None:
            lib = ctypes.CDLL(os.environ.get("GEBRUIKERSBEHEER_LOGIN_LIBRARY") or _LIBRARY_NAME)
            lib.gb_login_version.restype = ctypes.c_char_p
            lib.gb_login_version.argtypes = []
            lib.gb_login_open.restype = ctypes.c_void_p
            lib.gb_login_open.argtypes = [ctypes.c_char_p]
            lib.gb_login_close.restype = None
            lib.gb_login_close.argtypes = [ctypes.c_void_p]
            lib.gb_login_check.restype = ctypes.c_int
            lib.gb_login_check.argtypes = [
                ctypes.c_void_p,
                ctypes.c_char_p,
                ctypes.c_char_p,
                ctypes.POINTER(_Moment),
                ctypes.c_int,
                ctypes.POINTER(_Result),
                ctypes.c_char_p,
                ctypes.c_size_t,
            ]
            lib.gb_login_who.restype = ctypes.c_int
            lib.gb_login_who.argtypes = [
                ctypes.c_void_p,
                ctypes.POINTER(_Moment),
                _EACH_USER,
                ctypes.c_void_p,
                ctypes.c_char_p,
                ctypes.c_size_t,
            ]
            lib.gb_login_parse_moment.restype = ctypes.c_int
            lib.gb_login_parse_moment.argtypes = [ctypes.c_char_p, ctypes.POINTER(_Moment)]
            lib.gb_login_right_name.restype = ctypes.c_char_p
            lib.gb_login_right_name.argtypes = [ctypes.c_int]
            lib.gb_login_limit_refusals.restype = None
            lib.gb_login_limit_refusals.argtypes = [ctypes.c_uint, ctypes.c_uint]
            _library = lib
        return _library


def _text(raw):
    return raw.decode("utf-8", errors="replace")


@dataclass(frozen=True)
class LoginResult:
    """The answer of one check. `level` is the stored level text, None until the password was found right;
    `rights` maps "Live" ... "pasw" to 0, 1 or 2 when allowed."""

    allowed: bool
    reason: Reason
    message: str
    level: "str | None" = None
    level_code: int = -1
    id: int = 0
    rights: dict = field(default_factory=dict)


@dataclass(frozen=True)
class User:
    id: int
    radionaam: str
    level: str


class LoginError(Exception):
    """The users cannot be listed: the database or the rights file cannot be read."""

    def __init__(self, reason, message):
        super().__init__(message)
        self.reason = Reason(reason)
        self.message = message


def _moment(at):
    """The moment of `at` for the library: None for now, else "YYYY-MM-DD HH:MM" or a datetime."""
    if at is None:
        return None
    if isinstance(at, datetime.datetime):
        return ctypes.pointer(_Moment(at.year, at.month, at.day, at.hour, at.minute))
    if not isinstance(at, str):
        raise TypeError(f"at moet een tekst of een datetime zijn, niet {type(at).__name__}")
    moment = _Moment()
    if not _lib().gb_login_parse_moment(at.encode("utf-8"), ctypes.byref(moment)):
        raise ValueError(f'Verwacht een tijdstip als "JJJJ-MM-DD UU:MM", niet "{at}"')
    return ctypes.pointer(moment)


def _encoded(value, what):
    if not isinstance(value, str):
        raise TypeError(f"{what} moet een tekst zijn, niet {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{what} bevat een nulteken")
    return value.encode("utf-8")


class Database:
    """A database folder held open between checks (and closed by close() or at the end of a with block)."""

    _handle = None

    def __init__(self, folder):
        self._lib = _lib()
        self._handle = self._lib.gb_login_open(_encoded(os.fspath(folder), "folder"))
        if not self._handle:
            raise MemoryError("de logincontrole kan niet geopend worden")

    def close(self):
        if self._handle:
            self._lib.gb_login_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def _open_handle(self):
        if not self._handle:
            raise ValueError("de database is gesloten")
        return self._handle

    def check(self, radionaam, password, at=None, detail=False):
        moment = _moment(at)
        name = _encoded(radionaam, "radionaam")
        secret = ctypes.create_string_buffer(_encoded(password, "password"))
        result = _Result()
        message = ctypes.create_string_buffer(_MESSAGE_SIZE)
        try:
            self._lib.gb_login_check(
                self._open_handle(),
                name,
                secret,
                moment,
                _DETAIL_SHOWN if detail else _DETAIL_HIDDEN,
                ctypes.byref(result),
                message,
                _MESSAGE_SIZE,
            )
        finally:
            ctypes.memset(secret, 0, ctypes.sizeof(secret))
        found = result.id != 0 or bool(result.level_text)
        rights = {}
        if result.allowed:
            for index in range(_RIGHT_COUNT):
                rights[_text(self._lib.gb_login_right_name(index))] = result.rights[index]
        return LoginResult(
            allowed=bool(result.allowed),
            reason=Reason(result.reason),
            message=_text(message.value),
            level=_text(result.level_text) if found else None,
            level_code=result.level,
            id=result.id,
            rights=rights,
        )

    def who(self, at=None):
        moment = _moment(at)
        users = []
        failure = []

        def each(_context, user):
            try:
                users.append(User(user.contents.id, _text(user.contents.radionaam), _text(user.contents.level_text)))
                return 0
            except BaseException as error:  # handed on after the library returned
                failure.append(error)
                return 1

        message = ctypes.create_string_buffer(_MESSAGE_SIZE)
        reason = self._lib.gb_login_who(self._open_handle(), moment, _EACH_USER(each), None, message, _MESSAGE_SIZE)
        if failure:
            raise failure[0]
        if reason != Reason.ALLOWED:
            raise LoginError(reason, _text(message.value))
        return users


def check_login(folder, radionaam, password, at=None, detail=False):
    """Whether `radionaam` may log in with `password` at `at` (None: now) from the files of `folder`."""
    with Database(folder) as database:
        return database.check(radionaam, password, at=at, detail=detail)


def who(folder, at=None):
    """The users who may log in at `at` (None: now) with the right password, sorted by radio name."""
    with Database(folder) as database:
        return database.who(at=at)


def limit_refusals(refusals, seconds):
    """Refusals of one radio name in a row before it is locked in this process, and the seconds of the lock."""
    _lib().gb_login_limit_refusals(refusals, seconds)


def version():
    return _text(_lib().gb_login_version())
