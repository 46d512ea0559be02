#!/usr/bin/env python3
"""A per-user install makes the program the solvarinde: handler, and xdg-open reaches it."""

import os
import pathlib
import subprocess

import harness
from harness import EndToEndTest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = os.environ.get("SOLVARINDE_BUILD_DIR", "")


class SchemeHandlerTest(EndToEndTest):

    def install_for_user(self):
        env = dict(os.environ, **self.home.env)
        result = subprocess.run([str(ROOT / "scripts/install-user"), "--build", BUILD], env=env,
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return env

    def test_xdg_open_reaches_the_running_program(self):
        env = self.install_for_user()
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/solvarinde"],
                               env=env, capture_output=True, text=True)
        desktop = query.stdout.strip()
        self.assertTrue(desktop.endswith(".desktop"), query.stdout + query.stderr)
        self.assertTrue((self.home.path / ".local/share/applications" / desktop).is_file())

        program, window = self.start_and_wait()
        # Launch through the desktop entry, as a browser would: the installed program on PATH.
        opener_env = dict(os.environ, **self.desktop.env, **self.home.env,
                          QTWEBENGINE_DISABLE_SANDBOX="1",
                          PATH=f"{self.home.path}/.local/bin:{os.environ['PATH']}")
        subprocess.run(["xdg-open", "solvarinde://auth/done?token=abc"], env=opener_env,
                       capture_output=True, timeout=60)
        request = self.service.wait_for("/api/auth/desktop-redeem", timeout=30)
        self.assertEqual(request.query, "token=abc")
        self.windows.sync()
        self.assertTrue(program.alive())
        self.assertEqual(self.windows.count(), 1)


if __name__ == "__main__":
    harness.main()
