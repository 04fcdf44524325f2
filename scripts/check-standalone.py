#!/usr/bin/env python3
"""Fails when a source of the repository does not compile on its own.

The builds compile most sources in unity batches (cmake/unity_build.cmake): several sources as one
translation unit, so a source that uses what an earlier source of its batch included or declared compiles
there and nowhere else. This script compiles each source alone, with nothing before it but what it
includes itself, as Clang's syntax check (-fsyntax-only), in parallel:
- the commands come from the compile databases (compile_commands.json) of built folders: a source is
  checked with the command of the first folder that compiled it, else of the first that lists it (the
  benchmarks, which the test command's builds leave out), turned into Clang's syntax check (outputs,
  optimisation, debug and sanitizer options dropped, GCC's spellings turned into Clang's);
- the first source of a batch a build compiled is left out (nothing came before it there), and so is a
  source a build compiled file by file;
- generated sources (those in a build folder) are not checked.

What most sources include is parsed once for many: a few precompiled headers (LEVELS: standard, Qt,
QCoro and test framework headers), one set per group of commands that precompiled headers may be shared
by, and each source is checked with the largest level whose every header file the source includes anyway,
directly or through its own includes (its dependencies, from the preprocessor). Such a header adds nothing
the source would not see on its own, so a source that uses a class without including its header fails
here as it would alone.

Usage: check-standalone.py [build folder...]   (default: build/ of the repository that holds this script)
Jobs: $VELMORA_BUILD_JOBS, else one per CPU this process may use. The precompiled headers go to
standalone-check/ in the first folder. Prints the errors of each source that does not compile on its own
and exits with 1 when there is any.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_SOURCE = re.compile(r"/Unity/unity_[^/]*\.(cxx|cpp)$")
UNITY_INCLUDE = re.compile(r'^#include "(.+)"$', re.MULTILINE)
COMPILER = "clang++"
# Options that write files, and options of the build that a syntax check has no use for.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ", "-include"}
DROPPED = {"-c", "-MD", "-MMD", "-Winvalid-pch", "-fcolor-diagnostics", "-fdiagnostics-color=always",
           "-fno-omit-frame-pointer", "-Wno-subobject-linkage"}
DROPPED_PREFIXES = ("-fsanitize", "-fno-sanitize", "-O", "-g")
# GCC's spellings in Clang's.
RENAMED = {"-fcoroutines": "-fcoroutines-ts"}
# Headers that precompiled headers are made of, smaller levels after larger ones; a source takes the first
# level it includes every header file of.
STANDARD = ["algorithm", "functional", "memory", "optional", "utility", "vector"]
QT_CORE = STANDARD + ["QString", "QList"]
QT_OBJECT = QT_CORE + ["QObject", "QPointer"]
LEVELS = [
    ("test_widgets", QT_OBJECT + ["QCoro/QCoroTask", "QWidget", "gtest/gtest.h", "QTest"]),
    ("test_coroutines", QT_OBJECT + ["QCoro/QCoroTask", "gtest/gtest.h"]),
    ("test_core", QT_CORE + ["gtest/gtest.h"]),
    ("widgets_coroutines", QT_OBJECT + ["QCoro/QCoroTask", "QWidget"]),
    ("widgets", QT_OBJECT + ["QWidget"]),
    ("coroutines", QT_OBJECT + ["QCoro/QCoroTask"]),
    ("objects", QT_OBJECT),
    ("core", QT_CORE),
    ("standard", STANDARD),
]


def arguments_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def object_of(entry, arguments):
    if "output" in entry:
        return os.path.join(entry["directory"], entry["output"])
    if "-o" in arguments:
        return os.path.join(entry["directory"], arguments[arguments.index("-o") + 1])
    return None


def syntax_command(arguments, compiled):
    """The compile command of `compiled` as Clang's syntax check of a source given after it: without the
    compiled file, its outputs, a forced header (-include, a precompiled one) and what only code needs."""
    command = [COMPILER]
    index = 1
    while index < len(arguments):
        argument = arguments[index]
        index += 1
        if argument in DROPPED_WITH_VALUE:
            index += 1
        elif argument == "-Xclang" and index < len(arguments) and arguments[index] in ("-include", "-include-pch"):
            index += 3
        elif argument in DROPPED or argument.startswith(DROPPED_PREFIXES) or argument == compiled:
            pass
        else:
            command.append(RENAMED.get(argument, argument))
    return command + ["-fsyntax-only"]


def checks_of(databases, root, builds):
    """(directory, source, command) for each source to check."""

    def ours(source):
        return source.startswith(root + os.sep) and not any(source.startswith(build + os.sep) for build in builds)

    # Per source, the (built, first in its batch, directory, command) of each entry that compiles it, in the
    # order of the folders.
    found = {}
    for database in databases:
        for entry in database:
            compiled = entry["file"]
            arguments = arguments_of(entry)
            built = object_of(entry, arguments)
            built = built is not None and os.path.exists(built)
            if UNITY_SOURCE.search(compiled):
                with open(compiled, encoding="utf-8") as unity:
                    sources = UNITY_INCLUDE.findall(unity.read())
                for position, source in enumerate(sources):
                    if ours(source):
                        found.setdefault(source, []).append(
                            (built, position == 0, entry["directory"], syntax_command(arguments, compiled)))
            elif ours(compiled):
                found.setdefault(compiled, []).append(
                    (built, True, entry["directory"], syntax_command(arguments, compiled)))
    checks = []
    for source, entries in found.items():
        built = [entry for entry in entries if entry[0]]
        if built:
            _, alone, directory, command = built[0]
            if alone:
                continue  # the build compiled it with nothing before it
        else:
            _, _, directory, command = entries[0]
        checks.append((directory, source, command))
    return checks


def run(command, directory):
    return subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace")


def header_files(command, directory, source):
    """The header files the source includes, directly or not; None when the preprocessor fails. Qt's
    forwarding headers (<QString>, which includes qstring.h) stand for the header they include."""
    result = run(command[:-1] + [source, "-M"], directory)
    if result.returncode != 0:
        return None
    files = result.stdout.replace("\\\n", " ").split()[2:]
    return {path for path in files if not (os.sep + "qt6" + os.sep in path and "." not in os.path.basename(path))}


def sharing_key(command):
    """What a precompiled header must have been made with to serve a command: its options but the include
    folders and the definitions of a path or a target's own name, which the headers of LEVELS do not read."""
    key = []
    index = 0
    while index < len(command) - 1:
        argument = command[index]
        index += 1
        if argument in ("-I", "-isystem", "-iquote"):
            index += 1
        elif argument.startswith(("-I", "-iquote")):
            pass
        elif argument.startswith("-D") and ("/" in argument or argument.split("=")[0].endswith("_EXPORTS")):
            pass
        else:
            key.append(argument)
    return tuple(key)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    builds = [os.path.abspath(folder) for folder in sys.argv[1:]] or [os.path.join(root, "build")]
    databases = []
    for build in builds:
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
            databases.append(json.load(file))
    checks = checks_of(databases, root, builds)
    jobs = int(os.environ.get("VELMORA_BUILD_JOBS") or len(os.sched_getaffinity(0)))
    work = os.path.join(builds[0], "standalone-check")
    os.makedirs(work, exist_ok=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        included = dict(zip((source for _, source, _ in checks),
                            pool.map(lambda check: header_files(check[2], check[0], check[1]), checks)))

        # The levels of each group of commands, made with the group's options and every system include
        # folder of the commands.
        system_folders = []
        for _, _, command in checks:
            for index, argument in enumerate(command[:-1]):
                if argument == "-isystem" and command[index + 1] not in system_folders:
                    system_folders.append(command[index + 1])
        groups = {sharing_key(command) for _, _, command in checks}
        levels = {}

        def describe_level(group, name, headers):
            header = os.path.join(work, hashlib.sha1(repr((group, name)).encode()).hexdigest()[:16] + ".h")
            with open(header, "w", encoding="utf-8") as file:
                file.writelines(f"#include <{included_header}>\n" for included_header in headers)
            command = [COMPILER, *group[1:]]
            for folder in system_folders:
                command += ["-isystem", folder]
            files = header_files(command + ["-x", "c++", "-fsyntax-only"], work, header)
            return (group, name), header, command, files

        for key, header, command, files in pool.map(lambda level: describe_level(*level),
                                                    [(group, name, headers) for group in sorted(groups)
                                                     for name, headers in LEVELS]):
            if files is not None:
                files.discard(header)
                levels[key] = (header, command, files)

        chosen = {}
        for _, source, command in checks:
            group = sharing_key(command)
            chosen[source] = next((name for name, _ in LEVELS if (group, name) in levels and included[source] is not None
                                   and levels[(group, name)][2] <= included[source]), None)

        def precompile(key):
            header, command, _ = levels[key]
            result = run(command + ["-x", "c++-header", header, "-o", header + ".pch"], work)
            return key, result.returncode == 0

        used = sorted({(sharing_key(command), chosen[source]) for _, source, command in checks if chosen[source]})
        precompiled = {key for key, made in pool.map(precompile, used) if made}

        def check(check):
            directory, source, command = check
            key = (sharing_key(command), chosen[source])
            if key in precompiled:
                command = command[:1] + ["-include-pch", levels[key][0] + ".pch"] + command[1:]
            result = run(command + [source], directory)
            return source, result.returncode, result.stdout

        failed = 0
        for source, status, output in pool.map(check, checks):
            if status != 0:
                failed += 1
                print(f"check-standalone: {source} does not compile on its own:\n{output}", flush=True)
    print(f"check-standalone: {len(checks) - failed} of {len(checks)} sources checked compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
