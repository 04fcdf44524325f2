#!/usr/bin/env python3
"""The layering check on a small source tree: what it reports, and what it lets through."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

# file -> the includes it holds, and whether the check must report each.
TREE = {
    "src/core/navigation/host.cpp": [
        ('"core/state/provider.h"', False),
        ('"design_system/theme/app_theme.h"', True),
        ('"l10n/active_localization.h"', True),
        ('<QWidget>', False),
        ('"core/env/build_config.h"', False),  # generated into the build tree
    ],
    "src/design_system/components/button.cpp": [
        ('"l10n/active_localization.h"', False),  # the same rank
        ('"features/auth/data/auth_user.h"', True),
        ('"app/app_routes.h"', True),
    ],
    "src/l10n/binding.cpp": [
        ('"design_system/utils/ui_language.h"', False),
        ('"screen_kit/tile.h"', True),
    ],
    "src/screen_kit/tile.cpp": [
        ('"design_system/theme/app_theme.h"', False),
        ('"core/state/provider.h"', False),
        ('"features/im/data/im_message.h"', True),  # the kit sits below every feature
    ],
    "src/features/chat/pages/chat_page.cpp": [
        ('"features/chat/widgets/bubble.h"', False),  # its own internals
        ('"features/auth/data/auth_user.h"', False),
        ('"features/auth/application/auth_session.h"', False),
        ('"screen_kit/tile.h"', False),
        ('"features/auth/pages/login_page.h"', True),
        ('"features/auth/auth_pages.h"', True),
        ('"../../auth/pages/login_page.h"', True),  # relative, still another feature's page
        ('"bubble_helpers.h"', False),
        ('"app/app_router_provider.h"', True),
    ],
    "src/features/im/widgets/im_bubble.cpp": [
        ('"features/im/data/im_message.h"', False),
        ('"features/im/chat/im_chat_entry.h"', True),  # the chat stands above its widgets
        ('"features/im/screens/im_media_saving.h"', True),  # the same rank, side by side
    ],
    "src/features/im/chat/im_chat_page.cpp": [
        ('"features/im/widgets/im_bubble.h"', False),
        ('"features/im/screens/im_media_saving.h"', False),
        ('"features/im/workspace/im_workspace_page.h"', True),
    ],
    # The meeting's in-meeting screens take what they share with the lobby from its shared folder.
    "src/features/meeting/in_call/meeting_page.cpp": [
        ('"features/meeting/screens/meeting_widgets.h"', False),
        ('"features/meeting/application/room/meeting_controller.h"', False),
        ('"features/meeting/lobby/meeting_hub_page.h"', True),
    ],
    "src/features/meeting/screens/meeting_widgets.cpp": [
        ('"features/meeting/lobby/meeting_hub_page.h"', True),
    ],
    # A screen group's page assembles its parts, which use the group's shared file at its top: no cycle.
    "src/features/chat/pages/chat_room_page.cpp": [
        ('"features/chat/pages/sheets/chat_sheet.h"', False),
    ],
    "src/features/chat/pages/sheets/chat_sheet.cpp": [
        ('"features/chat/pages/bubble_helpers.h"', False),
    ],
    # Two core folders that include each other: each include alone keeps the layers.
    "src/core/platform/providers.cpp": [
        ('"core/webrtc/peer_connection.h"', True),
    ],
    "src/core/webrtc/peer_connection.cpp": [
        ('"core/platform/plugin_registry.h"', False),
    ],
    "src/app/app_pages.cpp": [
        ('"features/auth/pages/login_page.h"', False),
        ('"features/chat/pages/chat_page.h"', False),
    ],
    "src/main.cpp": [
        ('"app/app_entry.h"', False),
    ],
    "plugins/webrtc/webrtc_plugin.cpp": [
        ('"core/platform/webrtc_plugin.h"', False),
        ('"design_system/theme/app_theme.h"', True),
    ],
    "host/linux/main_window.cpp": [
        ('"core/window_rules.h"', False),  # host/core, the host's own
        ('"core/platform/module_entry.h"', False),
        ('"app/velmorax_app.h"', True),
    ],
}

# Headers that exist so that includes resolve as they would in the repository.
HEADERS = [
    "src/core/state/provider.h",
    "src/design_system/theme/app_theme.h",
    "src/l10n/active_localization.h",
    "src/screen_kit/tile.h",
    "src/design_system/utils/ui_language.h",
    "src/features/auth/data/auth_user.h",
    "src/features/auth/application/auth_session.h",
    "src/features/auth/pages/login_page.h",
    "src/features/auth/auth_pages.h",
    "src/features/chat/widgets/bubble.h",
    "src/features/chat/pages/bubble_helpers.h",
    "src/features/chat/pages/chat_page.h",
    "src/features/chat/pages/sheets/chat_sheet.h",
    "src/features/im/data/im_message.h",
    "src/features/im/chat/im_chat_entry.h",
    "src/features/im/widgets/im_bubble.h",
    "src/features/im/screens/im_media_saving.h",
    "src/features/im/workspace/im_workspace_page.h",
    "src/app/app_routes.h",
    "src/app/app_router_provider.h",
    "src/app/app_entry.h",
    "src/app/velmorax_app.h",
    "src/core/platform/webrtc_plugin.h",
    "src/core/platform/module_entry.h",
    "src/core/platform/plugin_registry.h",
    "src/core/webrtc/peer_connection.h",
    "host/core/window_rules.h",
    "src/features/meeting/screens/meeting_widgets.h",
    "src/features/meeting/application/room/meeting_controller.h",
    "src/features/meeting/lobby/meeting_hub_page.h",
]


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as file:
        file.write(text)


def run(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_reports_each_include_that_crosses_a_layer_or_a_feature_boundary(self):
        with tempfile.TemporaryDirectory() as root:
            for header in HEADERS:
                write(root, header)
            for path, includes in TREE.items():
                write(root, path, "".join(f"#include {name}\n" for name, _ in includes) + "int x;\n")
            result = run(root)

            reported = {line.split(": includes ")[0] + " " + line.split(": includes ")[1].split(":")[0]
                        for line in result.stdout.splitlines() if ": includes " in line}
            expected = set()
            for path, includes in TREE.items():
                for number, (name, bad) in enumerate(includes, 1):
                    if bad:
                        expected.add(f"{path}:{number} {name.strip(chr(34))}")
            self.assertEqual(reported, expected, result.stdout)
            self.assertEqual(result.returncode, 1)

    def test_reports_a_function_that_one_folder_declares_and_another_defines(self):
        declaring = ("#pragma once\nclass QWidget;\nnamespace velmora::meeting {\n"
                     "// Shown by the lobby.\nbool showStartSheet(QWidget *context,\n                    int mode);\n"
                     "int startSheetCount();\n}\n")
        defining = ('#include "features/meeting/application/start_sheet.h"\n\nnamespace velmora::meeting {\n'
                    "namespace {\nint startSheetCount() { return 1; }\n}\n"
                    "bool showStartSheet(QWidget *context, int mode)\n{\n    return context && mode > 0;\n}\n}\n")
        cases = [
            # (folder of the definition, its namespace, reported)
            ("src/features/meeting/lobby/start_sheet.cpp", "velmora::meeting", True),
            ("src/features/meeting/application/start_sheet.cpp", "velmora::meeting", False),  # its own folder
            ("src/features/meeting/application/room/start_sheet.cpp", "velmora::meeting", False),  # a part of it
            ("src/features/meeting/lobby/start_sheet.cpp", "velmora::lobby", False),  # another function
        ]
        for path, namespace, reported in cases:
            with self.subTest(path=path, namespace=namespace), tempfile.TemporaryDirectory() as root:
                write(root, "src/features/meeting/application/start_sheet.h", declaring)
                write(root, path, defining.replace("velmora::meeting", namespace))
                result = run(root)
                found = [line for line in result.stdout.splitlines() if " defines " in line]
                if reported:
                    self.assertEqual(found, [f"{path}:1: defines showStartSheet, which "
                                             "features/meeting/application/start_sheet.h declares: a function is "
                                             "defined in the folder that declares it"], result.stdout)
                    self.assertEqual(result.returncode, 1)
                else:
                    self.assertEqual(found, [], result.stdout)
                    self.assertEqual(result.returncode, 0, result.stdout)

    def test_a_tree_that_keeps_the_rules_passes(self):
        with tempfile.TemporaryDirectory() as root:
            for header in HEADERS:
                write(root, header)
            write(root, "src/features/chat/pages/chat_page.cpp",
                  '#include "features/auth/application/auth_session.h"\n#include "core/state/provider.h"\n')
            write(root, "src/app/app_pages.cpp", '#include "features/chat/pages/chat_page.h"\n')
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
