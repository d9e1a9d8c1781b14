"""Runs the built tessel-convert (path in TESSEL_CONVERT) on real files."""

import json
import os
import pty
import re
import signal
import subprocess
import unittest

from scratch import ScratchTestCase, patterned

TOOL = os.environ.get("TESSEL_CONVERT", "tessel-convert")
TIMEOUT = 60


class ToolTest(ScratchTestCase):
    prefix = "tessel-convert-test-"

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ)
        for name in ("TESSEL_STANDIN_DELAY_MS", "TESSEL_STANDIN_CHUNK_BYTES", "TESSEL_STANDIN_NO_FACTORY"):
            self.env.pop(name, None)


    def run_tool(self, *args, env=None):
        return subprocess.run(
            [TOOL, *args],
            capture_output=True,
            text=True,
            errors="replace",
            timeout=TIMEOUT,
            env=env or self.env,
        )


class ConvertTest(ToolTest):
    def test_converts_a_real_file_byte_for_byte(self):
        data = patterned(300 * 1024, 7)
        source = self.write("in.bin", data)
        for extra in ([], ["--set", "ConvPriority=2", "--set", "VideoWidth=1920"]):
            with self.subTest(extra=extra):
                destination = self.path("out.bin")
                result = self.run_tool("convert", source, destination, *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read("out.bin"), data)
                lines = result.stdout.splitlines()
                self.assertRegex(lines[0], r"^progress: \d+%$")
                self.assertIn("progress: 100%", lines)
                self.assertIn("converted", lines[-1])
                os.remove(destination)

    def test_plain_progress_lines_climb_once_per_whole_percent(self):
        data = patterned(64 * 1024, 3)
        source = self.write("in.bin", data)
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="5", TESSEL_STANDIN_CHUNK_BYTES="4096")
        result = self.run_tool("convert", source, self.path("out.bin"), env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        percents = [int(m) for m in re.findall(r"^progress: (\d+)%$", result.stdout, re.M)]
        self.assertEqual(percents[-1], 100)
        self.assertEqual(percents, sorted(set(percents)))
        self.assertEqual(self.read("out.bin"), data)

    def test_terminal_shows_a_bar_with_percent_rate_and_time_left(self):
        data = patterned(64 * 1024, 8)
        source = self.write("in.bin", data)
        # Long enough for a rate: 16 chunks of 20 ms.
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096")
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen(
                [TOOL, "convert", source, self.path("out.bin")],
                stdout=terminal, stderr=subprocess.PIPE, env=env)
        finally:
            os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal is gone with its last writer
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        self.assertEqual(process.wait(timeout=TIMEOUT), 0, process.stderr.read())
        process.stderr.close()
        text = shown.decode(errors="replace")
        self.assertRegex(text, r"^\r\[[#-]+\] +\d+\.\d%")
        self.assertRegex(text, r"\r\[#+\] 100\.0% +\d+\.\d %/s \d+:\d\d left")
        self.assertNotIn("progress: ", text)
        self.assertIn("converted", text.splitlines()[-1])
        self.assertEqual(self.read("out.bin"), data)

    def test_args_file(self):
        data = patterned(10 * 1024, 1)
        source = self.write("in.bin", data)
        complete = {
            "AudioBitrate": 128000, "AudioChannels": 2, "AudioFormat": 1, "AudioSampleRate": 48000,
            "AudioIndex": 0, "AudioId": 0, "Container": 1, "VideoCodec": 1, "VideoBitrate": 2000000,
            "VideoFrameRate": 25, "VideoHeight": 720, "VideoWidth": 1280, "VideoIndex": 0,
            "VideoId": 0, "ConvPriority": 1, "AcceleratorActivated": 0,
        }
        without_width = {k: v for k, v in complete.items() if k != "VideoWidth"}
        cases = [
            ("complete", json.dumps(complete), 0, None),
            ("member missing", json.dumps(without_width), 1, "result code 100001"),
            ("member not an integer", json.dumps(dict(complete, VideoWidth=2.5)), 1, "result code 100001"),
            ("not JSON", "{ this is not json", 1, "result code 100006"),
        ]
        for name, text, status, message in cases:
            with self.subTest(name):
                args = self.write("args.json", text.encode())
                result = self.run_tool("convert", source, self.path("out.bin"), "--args", args)
                self.assertEqual(result.returncode, status, result.stderr)
                if message:
                    self.assertIn(message, result.stderr)
                else:
                    self.assertEqual(self.read("out.bin"), data)

    def test_missing_input_fails_with_the_task_error_code(self):
        result = self.run_tool("convert", self.path("missing.bin"), self.path("out.bin"))
        self.assertNotEqual(result.returncode, 0)
        match = re.search(r"conversion failed: error code (-?\d+)", result.stderr)
        self.assertIsNotNone(match, result.stderr)
        self.assertNotEqual(int(match.group(1)), 0)

    def test_no_factory_fails_with_the_start_result_code(self):
        source = self.write("in.bin", b"abc")
        env = dict(self.env, TESSEL_STANDIN_NO_FACTORY="1")
        result = self.run_tool("convert", source, self.path("out.bin"), env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("result code 100006", result.stderr)

    def test_usage_errors(self):
        source = self.write("in.bin", b"abc")
        out = self.path("out.bin")
        cases = [
            ("unknown member", ["convert", source, out, "--set", "Bogus=1"], "unknown member 'Bogus'"),
            ("member case", ["convert", source, out, "--set", "videowidth=1"], "unknown member"),
            ("fraction", ["convert", source, out, "--set", "VideoWidth=2.5"], "not an integer"),
            ("word", ["convert", source, out, "--set", "VideoWidth=wide"], "not an integer"),
            ("empty value", ["convert", source, out, "--set", "VideoWidth="], "not an integer"),
            ("too large", ["convert", source, out, "--set", "VideoWidth=99999999999999999999"],
             "not an integer"),
            ("no equals", ["convert", source, out, "--set", "VideoWidth"], "Key=Value"),
            ("set without value", ["convert", source, out, "--set"], "needs a value"),
            ("args and set", ["convert", source, out, "--args", source, "--set", "VideoId=1"], "exclude"),
            ("one path", ["convert", source], "SRC and DST"),
            ("unknown option", ["convert", source, out, "--fast"], "unknown option"),
            ("unite two paths", ["unite", source, out], "FIRST, SECOND and OUT"),
            ("unknown command", ["transmogrify"], "unknown command"),
            ("no command", [], "a command is needed"),
            ("path not UTF-8", ["convert", os.fsdecode(b"\xff.bin"), out], "not valid UTF-8"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(out))

    def test_help_documents_commands_members_codes_and_logging(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                result = self.run_tool(flag)
                self.assertEqual(result.returncode, 0)
                for text in ("convert SRC DST", "unite FIRST SECOND OUT", "--set Key=Value", "--args FILE",
                             "AcceleratorActivated", "VideoFrameRate", "100001", "100006", "-7", "-8", "-9",
                             "PLINTH_LOG_LEVEL", "130"):
                    self.assertIn(text, result.stdout)


class UniteTest(ToolTest):
    def test_unite_gives_the_concatenation(self):
        first = self.write("a.bin", patterned(100 * 1024, 1))
        second = self.write("b.bin", patterned(70 * 1024 + 3, 2))
        result = self.run_tool("unite", first, second, self.path("ab.bin"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("ab.bin"), self.read("a.bin") + self.read("b.bin"))
        self.assertIn("united", result.stdout)

    def test_unite_without_factory_prints_the_result_code(self):
        first = self.write("a.bin", b"a")
        second = self.write("b.bin", b"b")
        env = dict(self.env, TESSEL_STANDIN_NO_FACTORY="1")
        result = self.run_tool("unite", first, second, self.path("ab.bin"), env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("result code -7", result.stderr)


class CancelTest(ToolTest):
    def test_a_signal_cancels_the_conversion(self):
        data = patterned(300 * 1024, 5)
        source = self.write("in.bin", data)
        # 75 chunks of one second each: the conversion cannot end by itself
        # during the test, whatever the machine's speed.
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="1000", TESSEL_STANDIN_CHUNK_BYTES="4096")
        for signal_number, status, name in ((signal.SIGINT, 130, "SIGINT"), (signal.SIGTERM, 143, "SIGTERM")):
            with self.subTest(name):
                destination = self.path(f"out-{name}.bin")
                process = subprocess.Popen(
                    [TOOL, "convert", source, destination],
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    text=True,
                    errors="replace",
                    env=env,
                )
                try:
                    # The first progress line comes once the task runs and
                    # the handlers are in place.
                    self.assertRegex(process.stdout.readline(), r"^progress: \d+%\n$")
                    process.send_signal(signal_number)
                    _, stderr = process.communicate(timeout=TIMEOUT)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                self.assertEqual(process.returncode, status, stderr)
                self.assertIn(f"conversion cancelled by {name}", stderr)
                self.assertIn("incomplete", stderr)
                self.assertLess(os.path.getsize(destination) if os.path.exists(destination) else 0, len(data))


if __name__ == "__main__":
    unittest.main()
