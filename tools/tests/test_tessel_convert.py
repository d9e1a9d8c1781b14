"""Runs the built tessel-convert (path in TESSEL_CONVERT) on real files, as a
user would: through pipes, and through a pseudo-terminal for the bar and
for Ctrl-C."""

import json
import os
import pty
import re
import select
import signal
import subprocess
import unittest

from scratch import ScratchTestCase, patterned

TOOL = os.environ.get("TESSEL_CONVERT", "tessel-convert")
TIMEOUT = 60

# All sixteen members at the defaults the contract gives them.
with open(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "contract", "contract.json")) as _file:
    COMPLETE_DOCUMENT = {member["name"]: member["default"] for member in json.load(_file)["members"]}

# One chunk, then a second's pause after each: a job that runs for the
# whole test once its first chunk is out, whatever the machine's speed.
SLOW = {"TESSEL_STANDIN_DELAY_MS": "1000", "TESSEL_STANDIN_CHUNK_BYTES": "4096"}


class Terminal:
    """The tool on a pseudo-terminal of its own, as its controlling terminal."""

    def __init__(self, args, env):
        self.pid, self.controller = pty.fork()
        if self.pid == 0:  # the child
            try:
                os.execve(TOOL, [TOOL, *args], env)
            finally:
                os._exit(127)
        self.shown = b""

    def read_until(self, pattern):
        """Reads what the tool shows until `pattern` matches it (or it ends)."""
        while not re.search(pattern, self.shown):
            ready, _, _ = select.select([self.controller], [], [], TIMEOUT)
            if not ready:
                raise AssertionError(f"{pattern!r} not shown within {TIMEOUT} s: {self.shown!r}")
            try:
                chunk = os.read(self.controller, 4096)
            except OSError:  # the terminal is gone with its last writer
                chunk = b""
            if not chunk:
                return None
            self.shown += chunk
        return self.shown

    def type(self, data):
        os.write(self.controller, data)

    def finish(self):
        """Reads to the end; returns the exit status and all that was shown."""
        self.read_until(rb"(?!)")
        os.close(self.controller)
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status), self.shown.decode(errors="replace")


class ToolTest(ScratchTestCase):
    prefix = "tessel-convert-test-"

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ)
        for name in ("TESSEL_STANDIN_DELAY_MS", "TESSEL_STANDIN_CHUNK_BYTES", "TESSEL_STANDIN_NO_FACTORY",
                     "PLINTH_LOG_LEVEL"):
            self.env.pop(name, None)

    def run_tool(self, *args, env=None):
        result = subprocess.run(
            [TOOL, *args],
            capture_output=True,
            text=True,
            errors="replace",
            timeout=TIMEOUT,
            env=env or self.env,
        )
        # Whatever went wrong, the tool ended by itself, without a crash.
        self.assertGreaterEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("terminate called", result.stderr)
        return result

    def on_terminal(self, *args, env=None):
        return Terminal(args, env or self.env)

    def assertRefused(self, result, *texts):
        """Exit 2 with one line that holds each of `texts`, nothing started."""
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        for text in texts:
            self.assertIn(text, result.stderr)
        self.assertNotIn("progress", result.stderr)
        self.assertEqual(result.stdout, "")


class ConvertTest(ToolTest):
    def test_converts_a_real_file_byte_for_byte(self):
        data = patterned(300 * 1024, 7)
        source = self.write("in.bin", data)
        for extra in ([], ["--set", "ConvPriority=2", "--set", "VideoWidth=1920"], ["--set=VideoWidth=1920"]):
            with self.subTest(extra=extra):
                destination = self.path("out.bin")
                result = self.run_tool("convert", source, destination, *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read("out.bin"), data)
                # Standard output stays free for machine output.
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertRegex(lines[0], r"^progress: \d+%$")
                self.assertIn("progress: 100%", lines)
                self.assertRegex(lines[-1], rf"^converted '{re.escape(source)}' -> '{re.escape(destination)}': "
                                            r"300\.0 KiB in \d+:\d\d$")
                os.remove(destination)

    def test_plain_progress_lines_come_each_time_the_whole_percent_changes(self):
        data = patterned(64 * 1024, 3)
        source = self.write("in.bin", data)
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="5", TESSEL_STANDIN_CHUNK_BYTES="4096")
        result = self.run_tool("convert", source, self.path("out.bin"), env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        percents = [int(m) for m in re.findall(r"^progress: (\d+)%$", result.stderr, re.M)]
        self.assertEqual(percents[-1], 100)
        self.assertEqual(percents, sorted(set(percents)))
        self.assertEqual(self.read("out.bin"), data)

    def test_terminal_shows_a_bar_with_percent_rate_in_bytes_and_time_left(self):
        data = patterned(64 * 1024, 8)
        source = self.write("in.bin", data)
        # Long enough for a rate: 16 chunks of 20 ms.
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096")
        status, text = self.on_terminal("convert", source, self.path("out.bin"), env=env).finish()
        self.assertEqual(status, 0, text)
        self.assertRegex(text, r"^\r\[[#-]+\] +\d+\.\d%")
        self.assertRegex(text, r"\r\[#+\] 100\.0%  \d+\.\d (KiB|MiB|GiB)/s  \d+:\d\d left")
        self.assertNotIn("progress: ", text)
        self.assertRegex(text.splitlines()[-1], r"^converted .* -> .*: 64\.0 KiB in \d+:\d\d$")
        self.assertEqual(self.read("out.bin"), data)

    def test_json_progress_goes_to_standard_output_and_ends_with_the_outcome(self):
        data = patterned(64 * 1024, 4)
        source = self.write("in.bin", data)
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096")
        for form in (["--progress=json"], ["--progress", "json"]):
            with self.subTest(form=form):
                destination = self.path("out.bin")
                result = self.run_tool("convert", source, destination, *form, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                objects = [json.loads(line) for line in result.stdout.splitlines()]
                *progress, last = objects
                self.assertEqual(last, {"outcome": "converted", "code": 0, "outputBytes": len(data),
                                        "outputComplete": True, "elapsedSeconds": last["elapsedSeconds"]})
                self.assertEqual(set(progress[0]),
                                 {"percent", "elapsedSeconds", "secondsLeft", "bytesPerSecond", "bytes"})
                percents = [line["percent"] for line in progress]
                self.assertEqual(percents, sorted(set(percents)))
                self.assertEqual(percents[-1], 100.0)
                self.assertGreater(progress[-1]["bytesPerSecond"], 0)
                self.assertNotIn("progress:", result.stderr)
                os.remove(destination)

    def test_quiet_shows_errors_only(self):
        source = self.write("in.bin", patterned(10 * 1024, 2))
        for flag in ("-q", "--quiet"):
            with self.subTest(flag):
                result = self.run_tool("convert", source, self.path("out.bin"), flag)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual((result.stdout, result.stderr), ("", ""))
                refused = self.run_tool("convert", source, self.path("out.bin"), flag)
                self.assertRefused(refused, "already exists")
                os.remove(self.path("out.bin"))

    def test_args_file_is_checked_member_by_member(self):
        data = patterned(10 * 1024, 1)
        source = self.write("in.bin", data)
        os.mkdir(self.path("folder"))
        without_width = {k: v for k, v in COMPLETE_DOCUMENT.items() if k != "VideoWidth"}
        cases = [
            ("a directory", None, "folder", ["cannot read the argument file", "/folder'", "Is a directory"]),
            ("no such file", None, "missing.json", ["cannot read the argument file", "No such file"]),
            ("member missing", json.dumps(without_width), "args.json", ["lacks the member VideoWidth"]),
            ("fraction", json.dumps(dict(COMPLETE_DOCUMENT, VideoWidth=2.5)), "args.json",
             ["VideoWidth is a number with a fraction", "not an integer"]),
            ("string", json.dumps(dict(COMPLETE_DOCUMENT, AudioChannels="2")), "args.json",
             ["AudioChannels is a string", "not an integer"]),
            ("first fault in the library's order",
             json.dumps(dict(COMPLETE_DOCUMENT, VideoWidth=True, AudioChannels=None)), "args.json",
             ["AudioChannels is null"]),
            ("beyond 64 bits", json.dumps(dict(COMPLETE_DOCUMENT, VideoWidth=2**70)), "args.json",
             ["VideoWidth is outside the signed 64-bit range"]),
            ("beyond 64 bits in another member", json.dumps(dict(COMPLETE_DOCUMENT, Note=-(2**70))), "args.json",
             ["integer outside the signed 64-bit range", "line 1, column"]),
            ("top level an array", json.dumps([COMPLETE_DOCUMENT]), "args.json",
             ["holds an array where the argument document is an object"]),
            ("not JSON", "{ this is not json", "args.json", ["is not JSON", "line 1, column"]),
        ]
        for name, text, file, messages in cases:
            with self.subTest(name):
                if text is not None:
                    self.write(file, text.encode())
                for form in (["--args", self.path(file)], [f"--args={self.path(file)}"]):
                    result = self.run_tool("convert", source, self.path("out.bin"), *form)
                    self.assertRefused(result, *messages)
                    self.assertFalse(os.path.exists(self.path("out.bin")))
        self.write("args.json", json.dumps(dict(COMPLETE_DOCUMENT, Note=[1.5, "x"])).encode())
        result = self.run_tool("convert", source, self.path("out.bin"), "--args", self.path("args.json"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("out.bin"), data)

    def test_no_factory_fails_with_the_start_result_code(self):
        source = self.write("in.bin", b"abc")
        env = dict(self.env, TESSEL_STANDIN_NO_FACTORY="1")
        result = self.run_tool("convert", source, self.path("out.bin"), env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("could not start: result code 100006", result.stderr)

    def test_a_failed_task_names_both_files_its_code_and_what_is_left(self):
        source = self.write("in.bin", b"abc")
        # A link into a folder that does not exist: the tool lets it pass
        # with --force, the converter cannot create the file behind it.
        destination = self.path("dangling.bin")
        os.symlink(self.path("nowhere/out.bin"), destination)
        result = self.run_tool("convert", source, destination, "--force")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, rf"converting '{re.escape(source)}' into '{re.escape(destination)}' "
                                        r"failed: error code [1-9]\d*.*; no output was written")

    def test_usage_errors(self):
        source = self.write("in.bin", b"abc")
        out = self.path("out.bin")
        cases = [
            ("unknown member", ["convert", source, out, "--set", "Bogus=1"], "unknown member 'Bogus'"),
            ("unknown member, joined form", ["convert", source, out, "--set=Bogus=1"], "unknown member 'Bogus'"),
            ("member case", ["convert", source, out, "--set", "videowidth=1"], "unknown member"),
            ("fraction", ["convert", source, out, "--set", "VideoWidth=2.5"], "not an integer"),
            ("word", ["convert", source, out, "--set=VideoWidth=wide"], "not an integer"),
            ("empty value", ["convert", source, out, "--set", "VideoWidth="], "not an integer"),
            ("too large", ["convert", source, out, "--set", "VideoWidth=99999999999999999999"],
             "not an integer"),
            ("no equals", ["convert", source, out, "--set", "VideoWidth"], "Key=Value"),
            ("set without value", ["convert", source, out, "--set"], "needs a value"),
            ("args and set", ["convert", source, out, "--args", source, "--set", "VideoId=1"], "exclude"),
            ("quiet and json", ["convert", source, out, "-q", "--progress=json"], "exclude"),
            ("progress mode", ["convert", source, out, "--progress=fancy"], "auto, json or none"),
            ("flag with a value", ["convert", source, out, "--force=yes"], "takes no value"),
            ("one path", ["convert", source], "SRC and DST"),
            ("unknown option", ["convert", source, out, "--fast"], "unknown option"),
            ("unite takes no document", ["unite", source, source, out, "--set", "VideoId=1"], "unknown option"),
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

    def test_help_documents_commands_options_members_codes_and_logging(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                result = self.run_tool(flag)
                self.assertEqual(result.returncode, 0)
                for text in ("convert SRC DST", "unite FIRST SECOND OUT", "--set Key=Value", "--args FILE",
                             "--force", "--quiet", "--progress=MODE", "--version", "standard output",
                             "each time the whole percent changes", "AcceleratorActivated", "VideoFrameRate",
                             "100001", "100006", "-7", "-8", "-9", "130", "143",
                             "PLINTH_LOG_LEVEL=6 tessel-convert unite"):
                    self.assertIn(text, result.stdout)

    def test_version_names_the_tool_and_the_library_it_runs_with(self):
        result = self.run_tool("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        version, library = result.stdout.splitlines()
        self.assertRegex(version, r"^tessel-convert \d+\.\d+\.\d+$")
        path = library.removeprefix("library: ")
        self.assertTrue(path.endswith("/libtessel-duvu.so"), library)
        self.assertTrue(os.path.isfile(path), library)


class CheckBeforeStartingTest(ToolTest):
    """What a user can get wrong is refused with the path and the reason,
    before the library is called."""

    def test_bad_inputs_and_outputs_are_refused_by_name(self):
        source = self.write("in.bin", b"source")
        second = self.write("second.bin", b"second")
        os.mkdir(self.path("folder"))
        os.symlink(source, self.path("link.bin"))
        os.link(source, self.path("hard.bin"))
        os.mkfifo(self.path("pipe"))
        missing = self.path("missing.bin")
        out = self.path("out.bin")
        cases = [
            ("missing source", ["convert", missing, out],
             [f"cannot read the source '{missing}'", "No such file or directory"]),
            ("directory as source", ["convert", self.path("folder"), out], ["the source", "Is a directory"]),
            ("pipe as source", ["convert", self.path("pipe"), out], ["the source", "not a regular file"]),
            ("destination in a missing folder", ["convert", source, self.path("nowhere/out.bin")],
             [f"the destination '{self.path('nowhere/out.bin')}'", f"'{self.path('nowhere')}' does not exist"]),
            ("destination a directory", ["convert", source, self.path("folder")],
             ["the destination", "Is a directory"]),
            ("destination is the source", ["convert", source, source], ["is the source", "the same file"]),
            ("destination a symlink to the source", ["convert", source, self.path("link.bin"), "-f"],
             [f"the destination '{self.path('link.bin')}' is the source '{source}'"]),
            ("destination a hard link of the source", ["convert", source, self.path("hard.bin"), "-f"],
             ["is the source", "the same file"]),
            ("missing first input", ["unite", missing, second, out],
             [f"cannot read the first input '{missing}'", "No such file"]),
            ("missing second input", ["unite", source, missing, out], ["cannot read the second input"]),
            ("output is the second input", ["unite", source, second, second, "--force"],
             ["the output", "is the second input"]),
            ("output a directory", ["unite", source, second, self.path("folder")], ["the output", "Is a directory"]),
        ]
        for name, args, messages in cases:
            with self.subTest(name):
                self.assertRefused(self.run_tool(*args), *messages)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(self.read("in.bin"), b"source")
                self.assertEqual(self.read("second.bin"), b"second")

    def test_an_existing_output_is_kept_unless_forced(self):
        first = self.write("a.bin", b"first ")
        second = self.write("b.bin", b"second")
        for command, inputs, expected in (("convert", [first], b"first "),
                                          ("unite", [first, second], b"first second")):
            with self.subTest(command):
                out = self.write("out.bin", b"precious")
                self.assertRefused(self.run_tool(command, *inputs, out),
                                   f"'{out}' already exists", "--force")
                self.assertEqual(self.read("out.bin"), b"precious")
                for flag in ("-f", "--force"):
                    self.write("out.bin", b"precious")
                    result = self.run_tool(command, *inputs, out, flag)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(self.read("out.bin"), expected)


class UniteTest(ToolTest):
    def test_unite_gives_the_concatenation(self):
        first = self.write("a.bin", patterned(100 * 1024, 1))
        second = self.write("b.bin", patterned(70 * 1024 + 3, 2))
        result = self.run_tool("unite", first, second, self.path("ab.bin"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("ab.bin"), self.read("a.bin") + self.read("b.bin"))
        self.assertEqual(result.stdout, "")
        self.assertRegex(result.stderr, r"^united '.*a\.bin' \+ '.*b\.bin' -> '.*ab\.bin': 170\.0 KiB in \d+:\d\d\n$")

    def test_unite_without_factory_prints_the_result_code(self):
        first = self.write("a.bin", b"a")
        second = self.write("b.bin", b"b")
        env = dict(self.env, TESSEL_STANDIN_NO_FACTORY="1")
        result = self.run_tool("unite", first, second, self.path("ab.bin"), env=env)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"uniting '.*a\.bin' and '.*b\.bin' into '.*ab\.bin' failed: "
                                        r"result code -7 .*; no output was written")

    def test_terminal_shows_the_size_so_far_and_the_time_elapsed(self):
        first = self.write("a.bin", patterned(16 * 1024, 1))
        second = self.write("b.bin", patterned(16 * 1024, 2))
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096")
        status, text = self.on_terminal("unite", first, second, self.path("ab.bin"), env=env).finish()
        self.assertEqual(status, 0, text)
        self.assertRegex(text, r"\runiting: \d+(\.\d)? (B|KiB) written  .*/s  \d+:\d\d elapsed")
        self.assertRegex(text.splitlines()[-1], r"^united .* -> .*: 32\.0 KiB in \d+:\d\d$")

    def test_json_progress_reports_the_output_growing_and_the_outcome(self):
        first = self.write("a.bin", patterned(16 * 1024, 1))
        second = self.write("b.bin", patterned(16 * 1024, 2))
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096")
        result = self.run_tool("unite", first, second, self.path("ab.bin"), "--progress=json", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        *progress, last = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual((last["outcome"], last["code"], last["outputBytes"], last["outputComplete"]),
                         ("united", 0, 32 * 1024, True))
        self.assertTrue(all(line["percent"] is None for line in progress))
        sizes = [line["bytes"] for line in progress]
        self.assertEqual(sizes, sorted(sizes))


class StopTest(ToolTest):
    """SIGINT and SIGTERM: a conversion is cancelled, uniting cannot be."""

    def start_piped(self, args):
        return subprocess.Popen([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors="replace", env=dict(self.env, **SLOW))

    def stop_piped(self, process, signal_number):
        try:
            process.send_signal(signal_number)
            stdout, stderr = process.communicate(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return process.returncode, stdout, stderr

    def test_a_signal_cancels_the_conversion_and_leaves_the_output_incomplete(self):
        data = patterned(300 * 1024, 5)
        source = self.write("in.bin", data)
        for signal_number, status, name in ((signal.SIGINT, 130, "SIGINT"), (signal.SIGTERM, 143, "SIGTERM")):
            with self.subTest(name):
                destination = self.path(f"out-{name}.bin")
                process = self.start_piped(["convert", source, destination])
                # Once a first chunk is out, the output is there and the
                # conversion has a second to go before the next one.
                for line in process.stderr:
                    if re.match(r"^progress: [1-9]\d*%$", line):
                        break
                returncode, _, stderr = self.stop_piped(process, signal_number)
                self.assertEqual(returncode, status, stderr)
                self.assertRegex(stderr, rf"conversion cancelled by {name}; '{re.escape(destination)}' is left "
                                         r"behind incomplete \(\d+\.\d KiB\)")
                self.assertLess(os.path.getsize(destination), len(data))

    def test_ctrl_c_on_a_terminal_cancels_the_conversion(self):
        source = self.write("in.bin", patterned(300 * 1024, 6))
        terminal = self.on_terminal("convert", source, self.path("out.bin"), env=dict(self.env, **SLOW))
        terminal.read_until(rb"\r\[[#-]+\] +[1-9]\d*\.\d%")
        terminal.type(b"\x03")
        status, text = terminal.finish()
        self.assertEqual(status, 130, text)
        # The bar's line is ended before the message.
        self.assertRegex(text, r"\n[^\r\n]*conversion cancelled by SIGINT; '.*out\.bin' is left behind incomplete")

    def test_uniting_cannot_be_stopped_midway(self):
        first = self.write("a.bin", patterned(200 * 1024, 1))
        second = self.write("b.bin", patterned(200 * 1024, 2))
        out = self.path("ab.bin")
        expected = f"uniting cannot be stopped midway; ended by %s: '{out}' is left behind incomplete"

        terminal = self.on_terminal("unite", first, second, out, env=dict(self.env, **SLOW))
        terminal.read_until(rb"uniting: [1-9][.\d]* KiB written")
        terminal.type(b"\x03")
        status, text = terminal.finish()
        self.assertEqual(status, 130, text)
        self.assertIn(expected % "SIGINT", text)
        self.assertLess(os.path.getsize(out), 400 * 1024)

        os.remove(out)
        process = self.start_piped(["unite", first, second, out, "--progress=json"])
        while not json.loads(process.stdout.readline())["bytes"]:
            pass
        returncode, stdout, stderr = self.stop_piped(process, signal.SIGTERM)
        self.assertEqual(returncode, 143, stderr)
        self.assertIn(expected % "SIGTERM", stderr)
        last = json.loads(stdout.splitlines()[-1])
        self.assertEqual((last["outcome"], last["outputComplete"]), ("interrupted", False))


if __name__ == "__main__":
    unittest.main()
