"""The Python module over the login library, on database folders made by the command-line tool (GB_CLI)."""

import datetime
import os
import shutil
import subprocess
import tempfile
import unittest

import gebruikersbeheer
from gebruikersbeheer import Reason

CLI = os.environ.get("GB_CLI", "gebruikersbeheer-cli")
SATURDAY = "2026-12-12 21:00"


def tool(folder, *arguments, stdin=""):
    done = subprocess.run([CLI, "--database", folder, *arguments], input=stdin, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{arguments}: {done.stdout}{done.stderr}")
    return done.stdout


class LoginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.folder = os.path.join(cls.work, "db")
        subprocess.run([CLI, "init", cls.folder], check=True, capture_output=True)
        for first, last, level, password in (
            ("Jan", "Peeters", "DJ-1", "geheim"),
            ("Lies", "Klein", "dj-2", "wachtwoord"),
            ("Piet", "Nul", "NONE", "nul"),
            ("Mia", "Vreemd", "Producer", "vreemd"),
            ("Zoë", "Ünal", "BOSS", "ĳs€"),
        ):
            tool(cls.folder, "add", f"voornaam={first}", f"achternaam={last}", f"level={level}", stdin=password + "\n")
        for user in (1, 3, 4, 5):
            tool(cls.folder, "hours", str(user), "alle", "0-24", "on")
        tool(cls.folder, "hours", "2", "za", "20-24", "on")
        tool(cls.folder, "levels", "set", "DJ-1", "Live", "1")
        tool(cls.folder, "levels", "set", "DJ-1", "pasw", "1")
        tool(cls.folder, "levels", "set", "BOSS", "Edit", "1")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def setUp(self):
        gebruikersbeheer.limit_refusals(5, 30)

    def copy(self):
        folder = tempfile.mkdtemp(dir=self.work)
        shutil.copytree(self.folder, folder, dirs_exist_ok=True)
        return folder

    def test_answers_as_the_documentation_says(self):
        cases = [
            ("Jan Peeters", "geheim", SATURDAY, False, Reason.ALLOWED, "Toegang toegestaan"),
            (" jan peeters ", " geheim ", SATURDAY, False, Reason.ALLOWED, "Toegang toegestaan"),
            ("Jan Peeters", "fout", SATURDAY, True, Reason.WRONG_PASSWORD, "Verkeerd paswoord"),
            ("Niemand", "geheim", SATURDAY, True, Reason.UNKNOWN_USER, "Onbekende gebruiker"),
            ("Jan Peeters", "fout", SATURDAY, False, Reason.UNKNOWN_USER_OR_WRONG_PASSWORD,
             "Onbekende gebruiker of verkeerd paswoord"),
            ("Niemand", "geheim", SATURDAY, False, Reason.UNKNOWN_USER_OR_WRONG_PASSWORD,
             "Onbekende gebruiker of verkeerd paswoord"),
            ("Lies Klein", "wachtwoord", SATURDAY, False, Reason.ALLOWED, "Toegang toegestaan"),
            ("Lies Klein", "wachtwoord", "2026-12-12 19:59", False, Reason.OUTSIDE_HOURS,
             "Geen toegang op zaterdag om 19:59"),
            ("Piet Nul", "nul", SATURDAY, False, Reason.LEVEL_NONE, "Het toegangsniveau NONE geeft geen toegang"),
            ("Mia Vreemd", "vreemd", SATURDAY, False, Reason.UNKNOWN_LEVEL, 'Onbekend toegangsniveau "Producer"'),
            ("Zoë Ünal", "ĳs€", datetime.datetime(2026, 12, 14, 3, 30), False, Reason.ALLOWED, "Toegang toegestaan"),
        ]
        for name, password, at, detail, reason, message in cases:
            with self.subTest(name=name, password=password, at=at):
                result = gebruikersbeheer.check_login(self.folder, name, password, at=at, detail=detail)
                self.assertEqual(result.reason, reason)
                self.assertEqual(result.message, message)
                self.assertEqual(result.allowed, reason == Reason.ALLOWED)

    def test_gives_the_rights_and_level_of_an_allowed_login(self):
        jan = gebruikersbeheer.check_login(self.folder, "Jan Peeters", "geheim", at=SATURDAY)
        self.assertEqual(list(jan.rights), ["Live", "Semi", "Alternative", "Interrupt", "JinglePad", "ManualLoad",
                                            "Shutdown", "AudioFrag", "Edit", "pasw"])
        self.assertEqual((jan.rights["Live"], jan.rights["pasw"], jan.rights["Edit"]), (1, 1, 0))
        self.assertEqual((jan.level, jan.level_code, jan.id), ("DJ-1", 1, 1))
        lies = gebruikersbeheer.check_login(self.folder, "Lies Klein", "wachtwoord", at=SATURDAY)
        self.assertEqual((lies.level, lies.level_code), ("dj-2", 2))
        self.assertEqual(lies.rights["Live"], 0)
        boss = gebruikersbeheer.check_login(self.folder, "Zoë Ünal", "ĳs€", at=SATURDAY)
        self.assertEqual(boss.rights["Edit"], 1)
        outside = gebruikersbeheer.check_login(self.folder, "Lies Klein", "wachtwoord", at="2026-12-13 21:00")
        self.assertEqual((outside.level, outside.id, outside.rights), ("dj-2", 2, {}))
        wrong = gebruikersbeheer.check_login(self.folder, "Lies Klein", "fout", at=SATURDAY)
        self.assertEqual((wrong.level, wrong.id), (None, 0))

    def test_who_lists_exactly_whom_the_check_lets_in(self):
        passwords = {"Jan Peeters": "geheim", "Lies Klein": "wachtwoord", "Piet Nul": "nul",
                     "Mia Vreemd": "vreemd", "Zoë Ünal": "ĳs€"}
        with gebruikersbeheer.Database(self.folder) as database:
            for at in (SATURDAY, "2026-12-12 19:00", "2026-12-16 08:00"):
                listed = {user.radionaam for user in database.who(at=at)}
                allowed = {name for name, password in passwords.items()
                           if database.check(name, password, at=at).allowed}
                self.assertEqual(listed, allowed, at)
            self.assertEqual([user.radionaam for user in database.who(at=SATURDAY)],
                             ["Jan Peeters", "Lies Klein", "Zoë Ünal"])

    def test_file_states_give_the_same_answer_to_check_and_who(self):
        folder = self.copy()
        os.remove(os.path.join(folder, "userlevels.sec"))
        result = gebruikersbeheer.check_login(folder, "Jan Peeters", "geheim", at=SATURDAY)
        self.assertEqual(result.reason, Reason.RIGHTS_UNREADABLE)
        self.assertEqual(result.message, f'Het rechtenbestand "{folder}/userlevels.sec" kan niet gelezen worden: '
                                         "het bestand of de map bestaat niet")
        with self.assertRaises(gebruikersbeheer.LoginError) as raised:
            gebruikersbeheer.who(folder, at=SATURDAY)
        self.assertEqual((raised.exception.reason, raised.exception.message), (result.reason, result.message))

        missing = os.path.join(self.work, "nergens")
        result = gebruikersbeheer.check_login(missing, "Jan Peeters", "geheim")
        self.assertEqual(result.reason, Reason.DATABASE_UNREADABLE)
        self.assertEqual(result.message, f'De gebruikersdatabase "{missing}/users.mdb" kan niet gelezen worden: '
                                         "het bestand of de map bestaat niet")
        self.assertFalse(os.path.exists(missing))
        with self.assertRaises(gebruikersbeheer.LoginError) as raised:
            gebruikersbeheer.who(missing)
        self.assertEqual(raised.exception.message, result.message)

    def test_a_name_is_locked_after_refusals_in_a_row(self):
        gebruikersbeheer.limit_refusals(2, 30)
        with gebruikersbeheer.Database(self.folder) as database:
            for _ in range(2):
                self.assertEqual(database.check("Piet Nul", "raden", at=SATURDAY).reason,
                                 Reason.UNKNOWN_USER_OR_WRONG_PASSWORD)
            locked = database.check("Piet Nul", "nul", at=SATURDAY)
            self.assertEqual(locked.reason, Reason.TOO_MANY_ATTEMPTS)
            self.assertFalse(locked.allowed)
            self.assertEqual(database.check("Jan Peeters", "geheim", at=SATURDAY).reason, Reason.ALLOWED)

    def test_refuses_what_is_no_moment_or_no_text(self):
        for at in ("2026-12-12 24:00", "2026-02-29 10:00", "12-12-2026 10:00", "", "2026-12-12 21:00 "):
            with self.subTest(at=at), self.assertRaises(ValueError):
                gebruikersbeheer.check_login(self.folder, "Jan Peeters", "geheim", at=at)
        with self.assertRaises(TypeError):
            gebruikersbeheer.check_login(self.folder, "Jan Peeters", b"geheim")
        with self.assertRaises(ValueError):
            gebruikersbeheer.check_login(self.folder, "Jan\0Peeters", "geheim")
        database = gebruikersbeheer.Database(self.folder)
        database.close()
        with self.assertRaises(ValueError):
            database.check("Jan Peeters", "geheim")

    def test_what_the_callback_raises_comes_through(self):
        class Stop(Exception):
            pass

        with gebruikersbeheer.Database(self.folder) as database:
            original = gebruikersbeheer.User

            def failing(*_):
                raise Stop()

            gebruikersbeheer.User = failing
            try:
                with self.assertRaises(Stop):
                    database.who(at=SATURDAY)
            finally:
                gebruikersbeheer.User = original

    def test_reads_and_writes_nothing_else(self):
        folder = self.copy()
        before = {name: os.stat(os.path.join(folder, name)) for name in os.listdir(folder)}
        gebruikersbeheer.check_login(folder, "Jan Peeters", "geheim", at=SATURDAY)
        gebruikersbeheer.who(folder, at=SATURDAY)
        after = {name: os.stat(os.path.join(folder, name)) for name in os.listdir(folder)}
        self.assertEqual(before.keys(), after.keys())
        for name in before:
            self.assertEqual((before[name].st_mtime_ns, before[name].st_size), (after[name].st_mtime_ns,
                                                                                  after[name].st_size))

    def test_version_is_the_programs(self):
        self.assertRegex(gebruikersbeheer.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
