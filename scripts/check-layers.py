#!/usr/bin/env python3
"""Fails when an #include crosses the module's layers the wrong way.

The module's layers, lowest first: core; design_system and l10n (one rank, side by side); screen_kit;
features; app.
A file under src/ includes only its own layer and the layers below it. A feature includes another
feature only through that feature's public headers, those in its data/ (records, repositories) and
application/ (providers, state, engines) folders; everything else in a feature folder (pages/,
widgets/, the files at its top) is its own. Inside the IM and meeting features the folders have ranks
of their own (FOLDER_RANKS): a folder includes only its own rank and those below, and folders of one
rank (the chat and the workspace, the message widgets and the IM screens, the meeting's lobby and its
in-meeting screens) stay apart; every folder of such a feature has a rank. Across
the whole module, no two folders include each other, directly or through others (a cycle of folders,
such as core/platform and core/webrtc, is reported once with one include of each step); a folder's
subfolders may use the files at the top of the folder that holds them (a screen group's shared parts)
while those files assemble the subfolders. host/ and
plugins/ sit beside the module and include nothing of it but core/.

A function declared in a header is defined in that header's folder (or a subfolder of it, the parts of
the folder that declares their interface): a source that defines, in the same namespace, a function that
a header of another folder declares and that the source includes would get round the layers at link
time (a lower or public folder declaring what a screen folder defines).

Usage: check-layers.py [repository root]   (default: the repository that holds this script)
Prints one line per offending include and exits with 1 when there is any.
"""

import os
import re
import sys

RANKS = {"core": 0, "design_system": 1, "l10n": 1, "screen_kit": 2, "features": 3, "app": 4}
PUBLIC_FEATURE_FOLDERS = ("data", "application")
# The IM feature's folders, lowest first; folders of one rank do not include each other.
IM_RANKS = {"data": 0, "incoming_call": 1, "content": 2, "invite": 2, "application": 3, "widgets": 4, "screens": 4,
            "chat": 5, "qr": 5, "call_screen": 5, "workspace": 5, "incoming_call_screen": 5, "friends": 6,
            "groups": 7}
# The meeting feature's folders: what the lobby and the in-meeting screens share sits in screens/.
MEETING_RANKS = {"data": 0, "application": 1, "screens": 2, "lobby": 3, "in_call": 3}
FOLDER_RANKS = {"im": IM_RANKS, "meeting": MEETING_RANKS}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def module_path(root, including, name):
    """The path under src/ that `name`, included from the file `including`, refers to; None when the
    include is not one of the module's headers (a Qt or system header, or a file of the host)."""
    relative = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, relative)):
        return relative[len("src/"):] if relative.startswith("src" + os.sep) else None
    normal = os.path.normpath(name)
    if normal.split(os.sep)[0] not in RANKS:
        return None
    # Looked up from the include roots. The host keeps folders of its own with the same names
    # (host/core): its files come first for its own sources.
    if including.startswith(("host" + os.sep, "plugins" + os.sep)):
        for own in ("host", "plugins"):
            if os.path.isfile(os.path.join(root, own, normal)):
                return None
    return normal  # also headers generated into the build tree (core/env/build_config.h)


def feature_of(path):
    parts = path.split(os.sep)
    return parts[1] if len(parts) > 2 and parts[0] == "features" else None


def problem(including, target):
    """Why the file `including` (relative to the root) must not include the module header `target`
    (relative to src/); None when it may."""
    target_layer = target.split(os.sep)[0]
    if not including.startswith("src" + os.sep):
        if target_layer != "core":
            return "host and plug-ins include only core/ of the module"
        return None
    source = including[len("src/"):]
    source_layer = source.split(os.sep)[0]
    if source_layer not in RANKS:
        return None  # src/main.cpp: the module entry, above every layer
    if RANKS[target_layer] > RANKS[source_layer]:
        return f"{source_layer} sits below {target_layer}"
    own, other = feature_of(source), feature_of(target)
    if own and own == other and own in FOLDER_RANKS:
        return ranked_problem(own, source, target)
    if own and other and own != other:
        folder = target.split(os.sep)[2]
        if folder not in PUBLIC_FEATURE_FOLDERS:
            return (f"features/{other}/{folder} is internal to that feature "
                    f"(public: {', '.join(f + '/' for f in PUBLIC_FEATURE_FOLDERS)})")
    return None


def ranked_problem(feature, source, target):
    """Why a file of a feature with ranked folders must not include another of its headers; None when
    it may."""
    ranks = FOLDER_RANKS[feature]
    here, there = source.split(os.sep)[2], target.split(os.sep)[2]
    if here == there or "." in here or "." in there:
        return None  # a file at the top of the feature
    for folder in (here, there):
        if folder not in ranks:
            return f"{feature}/{folder} has no rank (FOLDER_RANKS)"
    if ranks[there] > ranks[here]:
        return f"{feature}/{here} sits below {feature}/{there}"
    if ranks[there] == ranks[here]:
        return f"{feature}/{here} and {feature}/{there} stand side by side"
    return None


def sources(root):
    for top in ("src", "host", "plugins"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def folder_cycles(edges):
    """The cycles among folders: `edges` maps (folder, folder it includes) to the first such include."""
    graph = {}
    for here, there in edges:
        graph.setdefault(here, set()).add(there)
    index, low, stack, on_stack, cycles = {}, {}, [], set(), []

    def visit(folder):  # Tarjan's strongly connected components
        index[folder] = low[folder] = len(index)
        stack.append(folder)
        on_stack.add(folder)
        for other in sorted(graph.get(folder, ())):
            if other not in index:
                visit(other)
                low[folder] = min(low[folder], low[other])
            elif other in on_stack:
                low[folder] = min(low[folder], index[other])
        if low[folder] == index[folder]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == folder:
                    break
            if len(component) > 1:
                cycles.append(sorted(component))

    for folder in sorted(graph):
        if folder not in index:
            visit(folder)
    found = []
    for component in cycles:
        steps = [edges[(a, b)] for a in component for b in component if (a, b) in edges]
        found.append(f"{steps[0][0]}:{steps[0][1]}: includes {steps[0][2]}: folders include each other: "
                     f"{', '.join(component)} (also " + "; ".join(f"{f}:{n} includes {i}" for f, n, i in steps[1:])
                     + ")")
    return found


def namespace_level_statements(text):
    """The statements of a C++ source at namespace level, as (namespace, statement text, ends with "{"):
    comments, strings and preprocessor lines left out; what lies inside a function, class or anonymous
    namespace is skipped."""
    text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', '""', text)
    text = re.sub(r'^\s*#[^\n]*(?:\\\n[^\n]*)*', ' ', text, flags=re.M)
    stack, statement = [], []
    for char in text:
        if stack and stack[-1] is None:  # inside a body: only its braces count
            if char == '{':
                stack.append(None)
            elif char == '}':
                stack.pop()
            continue
        if char in ';{}':
            code = ' '.join(''.join(statement).split())
            statement = []
            namespace = '::'.join(n for n in stack if n)
            if char == '}':
                if stack:
                    stack.pop()
                continue
            if char == '{':
                opening = re.match(r'^(?:inline\s+)?namespace\s*([\w:]*)$', code)
                if opening:
                    stack.append(opening.group(1) or '')  # an anonymous namespace: its names are the file's own
                    if not opening.group(1):
                        stack[-1] = None
                    continue
                if code.startswith('extern ""'):
                    stack.append('')
                    continue
                stack.append(None)
            yield namespace, code, char == '{'
        else:
            statement.append(char)


FUNCTION_NAME = re.compile(r'(?<![\w:~])(\w+)\s*$')
NOT_A_FUNCTION = re.compile(r'^(?:using|typedef|friend|static_assert|template|class|struct|enum|union|return)\b|=.*\(|^Q_')


def free_functions(text, definitions):
    """The namespace-qualified names of the free functions that `text` declares (definitions False) or
    defines (True)."""
    found = set()
    for namespace, code, body in namespace_level_statements(text):
        if body != definitions or '(' not in code or NOT_A_FUNCTION.search(code):
            continue
        match = FUNCTION_NAME.search(code[:code.index('(')])  # the name before the parameters
        if match and match.group(1) not in ('operator', 'decltype', 'alignas', 'noexcept'):
            found.add(f"{namespace}::{match.group(1)}")
    return found


def definitions_elsewhere(root, sources_and_includes):
    """Sources that define a free function that a header of another folder declares (and they include)."""
    found = []
    declared = {}
    for source, includes in sources_and_includes:
        if not source.endswith('.cpp') or not source.startswith('src' + os.sep):
            continue
        with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
            defined = free_functions(text.read(), True)
        here = os.path.dirname(source[len('src/'):])
        for number, header in includes:
            folder = os.path.dirname(header)
            if not header.endswith(('.h', '.hpp')) or folder == here or here.startswith(folder + os.sep):
                continue
            if header not in declared:
                path = os.path.join(root, 'src', header)
                declared[header] = set()
                if os.path.isfile(path):
                    with open(path, encoding='utf-8', errors='replace') as text:
                        declared[header] = free_functions(text.read(), False)
            for name in sorted(defined & declared[header]):
                found.append(f"{source}:{number}: defines {name.split('::')[-1]}, which {header} declares: a function "
                             f"is defined in the folder that declares it")
    return found


def check(root):
    found = []
    edges = {}
    included = []
    for including in sources(root):
        targets = []
        included.append((including, targets))
        with open(os.path.join(root, including), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = module_path(root, including, match.group(1))
                if target:
                    targets.append((number, target))
                reason = target and problem(including, target)
                if reason:
                    found.append(f"{including}:{number}: includes {match.group(1)}: {reason}")
                # A cycle through a forbidden include is reported as that include already.
                if target and not reason and including.startswith("src" + os.sep):
                    here, there = os.path.dirname(including[len("src/"):]), os.path.dirname(target)
                    # A folder's parts may use what the folder that holds them keeps at its top.
                    if here != there and not here.startswith(there + os.sep):
                        edges.setdefault((here, there), (including, number, match.group(1)))
    return found + folder_cycles(edges) + definitions_elsewhere(root, included)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = check(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) or definition(s) break the layering (see docs/architecture.md, Layers, and FOLDER_RANKS here)")
        return 1
    print("layering: every include respects the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
