#!/usr/bin/env python3
"""Builds the examples of docs/login-check.md against an installed login library (found with pkg-config) and
asks them, and the command-line tool, the same questions on a table of cases in every state of the files: their
answers must be the same.

compare_clients.py DOCS CLI WORKFOLDER

The library, the headers and the Python module are found through the environment (PKG_CONFIG_PATH,
LD_LIBRARY_PATH, PYTHONPATH), as a program of the studio software finds them; nothing of the build is used but
the tool CLI, which makes the database folders. GB_PYTHON names the Python that runs the Python examples (the
one running this script unless set).
"""

import os
import re
import shutil
import subprocess
import sys


def examples(docs):
    """The examples of the page: the fenced block after each "<!-- example NAME -->", by NAME."""
    found = {}
    text = open(docs, encoding="utf-8").read()
    for match in re.finditer(r"<!-- example (\S+) -->\n```\w*\n(.*?)```", text, re.S):
        found[match.group(1)] = match.group(2)
    return found


def build(sources, work):
    flags = subprocess.run(
        ["pkg-config", "--cflags", "--libs", "gebruikersbeheer-login"], check=True, capture_output=True, text=True
    ).stdout.split()
    programs = {}
    for name, compiler in (("login.c", ["cc", "-std=c99"]), ("who.c", ["cc", "-std=c99"]),
                           ("login.cpp", ["c++", "-std=c++17"])):
        source = os.path.join(work, name)
        with open(source, "w", encoding="utf-8") as out:
            out.write(sources[name])
        program = os.path.join(work, name.replace(".", "_"))
        subprocess.run(compiler + ["-Wall", "-Wextra", "-Wpedantic", "-Werror", source, "-o", program] + flags,
                       check=True)
        programs[name] = [program]
    for name in ("login.py", "who.py"):
        script = os.path.join(work, name)
        with open(script, "w", encoding="utf-8") as out:
            out.write(sources[name])
        programs[name] = [os.environ.get("GB_PYTHON") or sys.executable, script]
    return programs


def run(command, stdin=""):
    done = subprocess.run(command, input=stdin, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def cli_check(cli, folder, name, password, at):
    """The tool's check-login, written as the examples write their answer."""
    status, out, err = run([cli, "--database", folder, "check-login", name, "--at", at], password + "\n")
    lines = out.splitlines()
    if status not in (0, 1) or not lines:
        raise AssertionError(f"check-login {name!r} gave status {status}: {out}{err}")
    if lines[0].startswith("Geweigerd: "):
        return status, [lines[0][len("Geweigerd: "):]]
    allowed = re.fullmatch(r"Toegestaan: gebruiker \d+, toegangsniveau (.*)", lines[0])
    if not allowed:
        raise AssertionError(f"check-login {name!r} said {out}")
    rights = ["=".join(line.split()) for line in lines[1:]]
    return status, ["Toegang toegestaan", "niveau=" + allowed.group(1)] + rights


CASES = [
    ("Jan Peeters", "geheim", "2026-12-12 21:00"),
    ("  jan PEETERS ", " geheim ", "2026-12-14 03:00"),
    ("Jan Peeters", "fout", "2026-12-12 21:00"),
    ("Niemand", "geheim", "2026-12-12 21:00"),
    ("", "geheim", "2026-12-12 21:00"),
    ("Lies Klein", "wachtwoord", "2026-12-12 21:00"),
    ("Lies Klein", "wachtwoord", "2026-12-12 19:59"),
    ("Lies Klein", "wachtwoord", "2026-12-14 21:00"),
    ("Piet Nul", "nul", "2026-12-12 21:00"),
    ("Mia Vreemd", "vreemd", "2026-12-12 21:00"),
    ("Boss Baas", "baas", "2026-12-13 00:00"),
    ("Boss Baas", "Baas", "2026-12-13 00:00"),
]
MOMENTS = ["2026-12-12 21:00", "2026-12-14 21:00", "2026-12-12 19:00"]


def make_database(cli, folder):
    def tool(*arguments, stdin=""):
        status, out, err = run([cli, "--database", folder] + list(arguments), stdin)
        if status != 0:
            raise AssertionError(f"{' '.join(arguments)}: {out}{err}")

    run([cli, "init", folder])
    for first, last, level, password in (
        ("Jan", "Peeters", "DJ-1", "geheim"),
        ("Lies", "Klein", "DJ-2", "wachtwoord"),
        ("Piet", "Nul", "NONE", "nul"),
        ("Mia", "Vreemd", "Producer", "vreemd"),
        ("Boss", "Baas", "BOSS", "baas"),
    ):
        tool("add", f"voornaam={first}", f"achternaam={last}", f"level={level}", stdin=password + "\n")
    for user in range(1, 6):
        hours = ["alle", "0-24"] if user != 2 else ["za", "20-24"]
        tool("hours", str(user), *hours, "on")
    tool("levels", "set", "DJ-1", "Live", "1")
    tool("levels", "set", "DJ-2", "JinglePad", "1")
    tool("levels", "set", "BOSS", "pasw", "1")


def states(cli, work):
    """The states of the files, each as (name, folder, cases that make sense in it)."""
    good = os.path.join(work, "goed")
    make_database(cli, good)
    yield "goed", good

    def copy(name):
        folder = os.path.join(work, name)
        shutil.copytree(good, folder)
        return folder

    folder = copy("zonder-rechten")
    os.remove(os.path.join(folder, "userlevels.sec"))
    yield "zonder rechtenbestand", folder
    folder = copy("rechten-beschadigd")
    with open(os.path.join(folder, "userlevels.sec"), "r+b") as rights:
        rights.seek(20)
        byte = rights.read(1)
        rights.seek(20)
        rights.write(bytes([byte[0] ^ 0x55]))
    yield "beschadigd rechtenbestand", folder
    folder = copy("rechten-map")
    os.remove(os.path.join(folder, "userlevels.sec"))
    os.mkdir(os.path.join(folder, "userlevels.sec"))
    yield "een map als rechtenbestand", folder
    folder = copy("vreemd")
    with open(os.path.join(folder, "users.mdb"), "w", encoding="utf-8") as foreign:
        foreign.write("Dit is geen database, maar een brief.\n" * 100)
    yield "een vreemd bestand als database", folder
    folder = copy("database-map")
    os.remove(os.path.join(folder, "users.mdb"))
    os.mkdir(os.path.join(folder, "users.mdb"))
    yield "een map als database", folder
    folder = os.path.join(work, "leeg")
    os.mkdir(folder)
    yield "geen database", folder


def main():
    docs, cli, work = sys.argv[1:4]
    programs = build(examples(docs), work)
    failures = 0
    compared = 0
    for state, folder in states(cli, work):
        for name, password, at in CASES:
            expected = cli_check(cli, folder, name, password, at)
            for example in ("login.c", "login.cpp", "login.py"):
                status, out, err = run(programs[example] + [folder, name, at], password + "\n")
                got = (status, out.splitlines())
                compared += 1
                if got != expected:
                    failures += 1
                    print(f"{state}: {example} {name!r} {at}: {got} {err}, the tool: {expected}")
        for at in MOMENTS:
            status, out, err = run([cli, "--database", folder, "who", "--at", at])
            for example in ("who.c", "who.py"):
                got = run(programs[example] + [folder, at])
                compared += 1
                agree = got[0] == status and got[1] == out and (status == 0 or got[2].strip() in err)
                if not agree:
                    failures += 1
                    print(f"{state}: {example} {at}: {got}, the tool: {(status, out, err)}")
            if state != "goed" and out:
                failures += 1
                print(f"{state}: who lists users that nobody lets in: {out}")
    print(f"{compared} answers compared, {failures} different")
    return 1 if failures or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
