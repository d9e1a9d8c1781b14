"""Every row of the hosts' file policy (contract/file-policy.json) run
through the built tessel-convert (TESSEL_CONVERT) against the stand-ins."""

import errno
import json
import os
import shlex
import signal
import subprocess
import unittest

import file_policy
from scratch import ScratchTestCase

TOOL = os.environ.get("TESSEL_CONVERT", "tessel-convert")
# The command that runs a Windows build (wine), when the tool is one.
RUNNER = shlex.split(os.environ.get("TESSEL_CONVERT_RUNNER", ""))
TIMEOUT = 120


class Held:
    """The tool at its hold point (TESSEL_CONVERT_TEST_HOLD): once the job
    has ended and before the tool looks at the output."""

    def __init__(self, folder):
        self.fifo = os.path.join(folder, "hold.fifo")
        os.mkfifo(self.fifo)
        self.fd = None

    def reached(self, process):
        """Waits until `process` holds at the point; False if it ended first."""
        while self.fd is None:
            try:
                self.fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                if error.errno != errno.ENXIO:
                    raise
                if process.poll() is not None:
                    return False
                # No reader yet: wait for the tool, which opens the FIFO.
                try:
                    process.wait(timeout=0.01)
                except subprocess.TimeoutExpired:
                    pass
        return True

    def release(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


class FilePolicyTest(ScratchTestCase):
    prefix = "tessel-convert-policy-"

    def environment(self, row):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TESSEL_STANDIN_")}
        env.update(row.get("converter", {}))
        return env

    @staticmethod
    def arguments(row, paths):
        # Named in the folder the tool runs in (a Windows build under wine
        # takes no POSIX path).
        inputs = ["input.bin", "second.bin"] if row["job"] == "unite" else ["input.bin"]
        flags = (["-f"] if row["replace"] else []) + (["--keep-partial"] if row.get("keepPartial") else [])
        return [row["job"], *inputs, "output.bin", *flags]

    def start(self, row, args, env, stdout=subprocess.DEVNULL):
        process = subprocess.Popen([*RUNNER, TOOL, *args], stdout=stdout, stderr=subprocess.PIPE, env=env, text=True,
                                   errors="replace", cwd=self.dir, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def run_row(self, row):
        paths = file_policy.lay_out(self.dir, row)
        env = self.environment(row)
        args = self.arguments(row, paths)
        action, at = row["action"], row.get("at")
        second = None
        if action == "none":
            process = self.start(row, args, env)
        elif action == "cancel" and at == "progress":
            process = self.start(row, args + ["--progress=json"], env, stdout=subprocess.PIPE)
            # The converter pauses a minute after its first chunk.
            while True:
                line = process.stdout.readline()
                self.assertTrue(line, "the tool ended before it showed progress")
                if (json.loads(line).get("percent") or 0) > 0:
                    break
            process.send_signal(signal.SIGINT)
        else:
            held = Held(self.dir)
            env["TESSEL_CONVERT_TEST_HOLD"] = held.fifo
            process = self.start(row, args, env)
            self.assertTrue(held.reached(process), "the tool ended before its hold point")
            if action == "cancel":
                process.send_signal(signal.SIGINT)
            elif action == "second-job":
                second = subprocess.run([*RUNNER, TOOL, *args], capture_output=True, text=True,
                                        env=self.environment(row), timeout=TIMEOUT, cwd=self.dir)
            else:
                file_policy.act_on_output(row, paths)
            held.release()
        _, stderr = process.communicate(timeout=TIMEOUT)
        stderr = stderr.replace("\r\n", "\n")
        status = file_policy.expected_status(row, "tool")
        self.assertEqual(f"exit {process.returncode}", status, stderr)
        file_policy.check_words(self, row, stderr if second is None else second.stderr)
        if second is not None:
            self.assertEqual(f"exit {second.returncode}", file_policy.expected_status(row, "tool", row["second"]),
                             second.stderr)
        if "code" in row:
            self.assertIn(f"error code {row['code']} ", stderr)
        file_policy.check_left(self, row, paths, permissions=not RUNNER)

    @staticmethod
    def windows_skip(row):
        """Why a Windows build cannot run the row here, or None."""
        if not RUNNER:
            return None
        if row["before"] in ("symlink", "dangling", "fifo"):
            return "links and FIFOs are made only on POSIX here"
        if row["action"] != "none":
            return "the hold point and the stop signals are POSIX's"
        return None

    def test_every_row(self):
        file_policy.run_every_row(self, "tool", self.run_row, self.windows_skip)


if __name__ == "__main__":
    unittest.main()
