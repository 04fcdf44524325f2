#!/usr/bin/env python3
"""Fails when a source of the repository compiles only inside its unity batch.

A unity build (cmake/unity_build.cmake) compiles several sources as one translation unit, so a source
that uses what an earlier source of its batch included or declared compiles there and nowhere else. This
script reads the compile database (compile_commands.json) of built folders and compiles each such source
on its own, with its batch's own command and -fsyntax-only (the compiler's checks without code
generation), in parallel:
- the first source of a batch the build compiled is left out: nothing came before it there;
- a source the build compiles file by file is left out too, unless its object is missing (a target the
  build leaves out, such as the benchmarks of the test command), and then it is checked here;
- with several folders, a source is checked with the first folder's command that has it (scripts/run-tests.sh
  names the sanitized build's folder first, whose Clang checks a source in less time than GCC, and the
  normal one for what the sanitized build leaves out);
- generated sources (those in a build folder) are not checked.

Usage: check-standalone.py [build folder...]   (default: build/ of the repository that holds this script)
Jobs: $VELMORA_BUILD_JOBS, else one per CPU this process may use. Prints the errors of each source that
does not compile on its own and exits with 1 when there is any.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_SOURCE = re.compile(r"/Unity/unity_[^/]*\.(cxx|cpp)$")
UNITY_INCLUDE = re.compile(r'^#include "(.+)"$', re.MULTILINE)
# Options that write files; a syntax check writes none.
OUTPUT_OPTIONS_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
OUTPUT_OPTIONS = {"-c", "-MD", "-MMD"}


def arguments_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def syntax_check_command(arguments, compiled, source):
    """The compile command of `compiled` (a unity source or the source itself) turned into a syntax check
    of `source`."""
    command = []
    skip_value = False
    for argument in arguments:
        if skip_value:
            skip_value = False
        elif argument in OUTPUT_OPTIONS_WITH_VALUE:
            skip_value = True
        elif argument in OUTPUT_OPTIONS:
            pass
        elif argument == compiled:
            command.append(source)
        else:
            command.append(argument)
    return command + ["-fsyntax-only"]


def object_of(entry, arguments):
    if "output" in entry:
        return os.path.join(entry["directory"], entry["output"])
    if "-o" in arguments:
        return os.path.join(entry["directory"], arguments[arguments.index("-o") + 1])
    return None


def checks_of(databases, root, builds):
    """(directory, source, command) for each source to check."""

    def ours(source):
        return source.startswith(root + os.sep) and not any(source.startswith(build + os.sep) for build in builds)

    decided = set()
    checks = []

    def check(entry, arguments, compiled, source):
        if source not in decided:
            decided.add(source)
            checks.append((entry["directory"], source, syntax_check_command(arguments, compiled, source)))

    for database in databases:
        for entry in database:
            compiled = entry["file"]
            arguments = arguments_of(entry)
            built = object_of(entry, arguments)
            built = built is not None and os.path.exists(built)
            if UNITY_SOURCE.search(compiled):
                with open(compiled, encoding="utf-8") as unity:
                    sources = UNITY_INCLUDE.findall(unity.read())
                if built and sources:
                    decided.add(sources[0])
                for source in filter(ours, sources):
                    check(entry, arguments, compiled, source)
            elif ours(compiled):
                if built:
                    decided.add(compiled)
                else:
                    check(entry, arguments, compiled, compiled)
    return checks


def run(check):
    directory, source, command = check
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace")
    return source, result.returncode, result.stdout


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    builds = [os.path.abspath(folder) for folder in sys.argv[1:]] or [os.path.join(root, "build")]
    databases = []
    for build in builds:
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
            databases.append(json.load(file))
    checks = checks_of(databases, root, builds)
    jobs = int(os.environ.get("VELMORA_BUILD_JOBS") or len(os.sched_getaffinity(0)))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, status, output in pool.map(run, checks):
            if status != 0:
                failed += 1
                print(f"check-standalone: {source} does not compile on its own:\n{output}", flush=True)
    print(f"check-standalone: {len(checks) - failed} of {len(checks)} sources checked compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
