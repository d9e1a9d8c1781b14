"""Runs the built tessel-convert (path in TESSEL_CONVERT) on real files, as a
user would: through pipes, and through a pseudo-terminal for the bar and
for Ctrl-C."""

import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import termios
import time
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
    """The tool on a pseudo-terminal of its own, as its controlling terminal,
    `columns` wide."""

    def __init__(self, args, env, columns=80):
        self.pid, self.controller = pty.fork()
        if self.pid == 0:  # the child
            try:
                # Sized before the tool starts, so that its first look sees it.
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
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


def drawn_lines(text):
    """Each state of the progress line as a terminal shows it, in order: what
    is written after a carriage return up to the erase to the line's end."""
    return [part.split("\x1b[K")[0] for part in text.split("\r") if "\x1b[K" in part]


class ToolTest(ScratchTestCase):
    prefix = "tessel-convert-test-"

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ)
        for name in ("TESSEL_STANDIN_DELAY_MS", "TESSEL_STANDIN_CHUNK_BYTES", "TESSEL_STANDIN_NO_FACTORY",
                     "PLINTH_LOG_LEVEL"):
            self.env.pop(name, None)

    def run_tool(self, *args, env=None, tool=TOOL):
        result = subprocess.run(
            [tool, *args],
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

    def on_terminal(self, *args, env=None, columns=80):
        return Terminal(args, env or self.env, columns)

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
        self.assertRegex(text, r"\r\[#+\] 100\.0%  64\.0 KiB of 64\.0 KiB  \d+\.\d (KiB|MiB|GiB)/s  "
                               r"\d+:\d\d elapsed  0:00 left\x1b\[K")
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
                                 {"percent", "elapsedSeconds", "secondsLeft", "bytesPerSecond", "bytes", "totalBytes"})
                self.assertTrue(all(line["totalBytes"] == len(data) for line in progress))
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
        cases = [
            ("a directory", None, "folder", ["cannot read the argument file", "/folder'", "Is a directory"]),
            ("no such file", None, "missing.json", ["cannot read the argument file", "No such file"]),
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
            ("a member misspelt", json.dumps({"VideoWidht": 1920}), "args.json",
             ["'VideoWidht', which is no member; did you mean 'VideoWidth'?"]),
            ("a member's case", json.dumps({"videowidth": 1920}), "args.json", ["did you mean 'VideoWidth'?"]),
            # --set over a member does not mend the file's fault.
            ("a fault that --set overrides", json.dumps({"VideoWidth": "wide"}), "args.json",
             ["VideoWidth is a string"]),
        ]
        for name, text, file, messages in cases:
            with self.subTest(name):
                if text is not None:
                    self.write(file, text.encode())
                for form in (["--args", self.path(file)], [f"--args={self.path(file)}"]):
                    result = self.run_tool("convert", source, self.path("out.bin"), *form,
                                           "--set", "VideoWidth=640")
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
        # The file the tool created for the output goes with the failed start.
        self.assertIn("could not start: result code 100006 (", result.stderr)
        self.assertIn("; no output was written", result.stderr)
        self.assertFalse(os.path.exists(self.path("out.bin")))

    def test_an_argument_file_with_a_byte_order_mark(self):
        source = self.write("in.bin", b"abc")
        out = self.path("out.bin")
        # As Notepad saves UTF-8: the mark is left out.
        self.write("args.json", b"\xef\xbb\xbf" + b'{"VideoWidth": 1920}')
        result = self.run_tool("convert", source, out, "-f", "--args", self.path("args.json"))
        self.assertEqual(result.returncode, 0, result.stderr)
        # As Windows PowerShell 5.1 redirects: UTF-16 with its mark, refused
        # with how to save UTF-8.
        for mark, order, encoding in ((b"\xff\xfe", "little-endian", "utf-16-le"), (b"\xfe\xff", "big-endian", "utf-16-be")):
            with self.subTest(order):
                self.write("args.json", mark + '{"VideoWidth": 1920}'.encode(encoding))
                result = self.run_tool("convert", source, out, "-f", "--args", self.path("args.json"))
                self.assertRefused(result, f"is UTF-16 ({order}, with a byte-order mark); save it as UTF-8",
                                   "Out-File -Encoding utf8")

    def test_a_long_bad_value_is_cut_in_the_message(self):
        source = self.write("in.bin", b"abc")
        self.write("args.json", ('{"VideoWidth": "' + "w" * 900000 + '"}').encode())
        result = self.run_tool("convert", source, self.path("out.bin"), "--args", self.path("args.json"))
        self.assertRefused(result, 'VideoWidth is a string ("wwww', '... (900002 bytes)), not an integer')
        self.assertLess(len(result.stderr), 300)

    def test_an_argument_file_may_hold_1_mib_and_no_byte_more(self):
        source = self.write("in.bin", b"abc")
        for size, accepted in ((1024 * 1024, True), (1024 * 1024 + 1, False)):
            with self.subTest(size=size):
                self.write("args.json", b"{}".ljust(size, b" "))
                result = self.run_tool("convert", source, self.path("out.bin"), "-f", "--args", self.path("args.json"))
                if accepted:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertRefused(result, "cannot read the argument file", "larger than 1 MiB")

    def test_a_failed_task_names_both_files_its_code_and_what_is_left(self):
        source = self.write("in.bin", b"abc")
        # A converter that cannot write a byte.
        destination = self.path("out.bin")
        env = dict(self.env, TESSEL_STANDIN_FULL_AFTER_BYTES="0")
        result = self.run_tool("convert", source, destination, env=env)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(os.listdir(self.dir), ["in.bin"])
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
            ("quiet and json", ["convert", source, out, "-q", "--progress=json"], "exclude"),
            ("progress mode", ["convert", source, out, "--progress=fancy"], "auto, json or none"),
            ("flag with a value", ["convert", source, out, "--force=yes"], "takes no value"),
            ("one path", ["convert", source], "convert needs INPUT and OUTPUT: OUTPUT is missing"),
            ("no path", ["convert"], "INPUT and OUTPUT are missing"),
            ("extra operand", ["convert", source, out, "more.bin"],
             "extra operand 'more.bin': convert takes INPUT and OUTPUT only"),
            ("extra operand of unite", ["unite", source, source, out, "x"], "extra operand 'x'"),
            ("extra operand of defaults", ["defaults", "x"], "extra operand 'x': defaults takes none"),
            ("args given twice", ["convert", source, out, "--args", source, "--args", source], "given twice"),
            ("unknown short flag", ["convert", source, out, "-fx"], "unknown option '-x' in '-fx'"),
            ("flag of another command", ["defaults", "-f"], "'-f' is an option of convert and unite, not of defaults"),
            ("unknown option", ["convert", source, out, "--fast"], "unknown option"),
            ("unite takes no document", ["unite", source, source, out, "--set", "VideoId=1"],
             "'--set' is an option of convert, not of unite"),
            ("unite two paths", ["unite", source, out], "unite needs FIRST, SECOND and OUTPUT: OUTPUT is missing"),
            ("unknown command", ["transmogrify"], "unknown command"),
            ("no command", [], "a command is needed"),
            ("path not UTF-8", ["convert", os.fsdecode(b"\xff.bin"), out], "not valid UTF-8"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(out))

    def test_help_documents_commands_options_members_codes_and_logging(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                result = self.run_tool(flag)
                self.assertEqual(result.returncode, 0)
                # Paragraphs are filled to the width: compare with single spaces.
                shown = " ".join(result.stdout.split())
                for text in ("convert INPUT OUTPUT", "unite FIRST SECOND OUTPUT", "--set Key=Value", "--args FILE",
                             "--force", "--quiet", "--progress=MODE", "--version", "standard output",
                             "each time the whole percent changes", "AcceleratorActivated", "VideoFrameRate",
                             "100001", "100006", "-7", "-8", "-9", "130", "143",
                             "PLINTH_LOG_LEVEL=6 tessel-convert unite", "defaults", "help [COMMAND]", "-V", "141"):
                    self.assertIn(text, shown)

    def test_version_names_the_tool_and_the_libraries_it_runs_with(self):
        result = self.run_tool("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.run_tool("-V").stdout, result.stdout)
        version, library, converter, logger = result.stdout.splitlines()
        self.assertRegex(version, r"^tessel-convert \d+\.\d+\.\d+$")
        path = library.removeprefix("library: ")
        self.assertRegex(path, r"/libtessel-duvu\.so\.\d+\.\d+\.\d+$", library)
        self.assertTrue(os.path.isfile(path), library)
        # The build's tool runs with the stand-ins, and says so.
        for line, role, name in ((converter, "converter", "libtessel.so"), (logger, "logging service", "libplinth.so")):
            found = re.fullmatch(rf"{role}: (/\S+/{re.escape(name)}) \(tessel-duvu \S+ stand-in .+\)", line)
            self.assertIsNotNone(found, line)
            self.assertTrue(os.path.isfile(found.group(1)), line)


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
            ("missing input", ["convert", missing, out],
             [f"cannot read the input '{missing}'", "No such file or directory"]),
            ("directory as input", ["convert", self.path("folder"), out], ["the input", "Is a directory"]),
            ("pipe as input", ["convert", self.path("pipe"), out], ["the input", "not a regular file"]),
            ("output in a missing folder", ["convert", source, self.path("nowhere/out.bin")],
             [f"the output '{self.path('nowhere/out.bin')}'", f"'{self.path('nowhere')}' does not exist"]),
            ("output a directory", ["convert", source, self.path("folder")],
             ["the output", "Is a directory"]),
            ("output is the input", ["convert", source, source], ["is the input", "the same file"]),
            ("output a symlink to the input", ["convert", source, self.path("link.bin"), "-f"],
             [f"the output '{self.path('link.bin')}' is the input '{source}'"]),
            ("output a hard link of the input", ["convert", source, self.path("hard.bin"), "-f"],
             ["is the input", "the same file"]),
            ("missing first input", ["unite", missing, second, out],
             [f"cannot read the first input '{missing}'", "No such file"]),
            ("missing second input", ["unite", source, missing, out], ["cannot read the second input"]),
            ("output is the second input", ["unite", source, second, second, "--force"],
             ["the output", "is the second input"]),
            ("unite's output a directory", ["unite", source, second, self.path("folder")],
             ["the output", "Is a directory"]),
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

    def test_terminal_shows_an_estimated_percent_and_the_bytes_so_far(self):
        first = self.write("a.bin", patterned(16 * 1024, 1))
        second = self.write("b.bin", patterned(16 * 1024, 2))
        # Eight chunks 100 ms apart: several looks of the tool's fall
        # between the first and the last.
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="100", TESSEL_STANDIN_CHUNK_BYTES="4096")
        status, text = self.on_terminal("unite", first, second, self.path("ab.bin"), env=env).finish()
        self.assertEqual(status, 0, text)
        lines = drawn_lines(text)
        # While uniting, a percent estimated from the output's size against
        # the inputs' (marked ~), never 100 before the end; then 100.
        estimates = [float(m.group(1)) for m in (re.search(r"\] +~(\d+\.\d)%  ", line) for line in lines[:-1]) if m]
        self.assertTrue(estimates, text)
        self.assertTrue(all(0 <= e < 100 for e in estimates), estimates)
        self.assertEqual(estimates, sorted(estimates))
        self.assertRegex(text, r"\] +~[1-9]\d?\.\d%  \d+\.\d KiB of 32\.0 KiB  ")
        self.assertRegex(lines[-1], r"^\[#+\] 100\.0%  32\.0 KiB of 32\.0 KiB  ")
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
        self.assertTrue(all(line["percent"] is None and line["secondsLeft"] is None for line in progress))
        self.assertTrue(all(line["totalBytes"] == 32 * 1024 for line in progress))
        sizes = [line["bytes"] for line in progress]
        self.assertEqual(sizes, sorted(sizes))


class BarTest(ToolTest):
    """The progress line on terminals of several widths, and after a failure."""

    def test_the_line_fits_the_terminal_and_keeps_the_figures_that_fit(self):
        data = patterned(64 * 1024, 8)
        source = self.write("in.bin", data)
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096")
        # Columns, and what the last line (100 %) holds at that width.
        cases = [
            (30, [r"^\[#+\] 100\.0%  0:00 left$"]),
            (45, [r"^\[#+\] 100\.0%  \d+\.\d \w+/s  0:00 left$"]),
            (60, [r"^\[#+\] 100\.0%  \S+ \w+/s  \d+:\d\d elapsed  0:00 left$"]),
            (80, [r"^\[#+\] 100\.0%  64\.0 KiB of 64\.0 KiB  \S+ \w+/s  \d+:\d\d elapsed  0:00 left$"]),
            (200, [r"^\[#{40}\] 100\.0%  64\.0 KiB of 64\.0 KiB  \S+ \w+/s  \d+:\d\d elapsed  0:00 left$"]),
            (12, [r"^100\.0%$"]),
            (5, [r"^100%$"]),
            (2, [r"^$"]),
        ]
        for columns, patterns in cases:
            with self.subTest(columns=columns):
                out = self.path(f"out-{columns}.bin")
                status, text = self.on_terminal("convert", source, out, env=env, columns=columns).finish()
                self.assertEqual(status, 0, text)
                lines = drawn_lines(text)
                self.assertTrue(lines, text)
                # The last column stays free: no terminal wraps the line.
                self.assertLessEqual(max(len(line) for line in lines), columns - 1, lines)
                for pattern in patterns:
                    self.assertRegex(lines[-1], pattern)

    def test_a_failed_conversion_never_draws_100_percent(self):
        source = self.write("in.bin", patterned(64 * 1024, 9))
        # The output takes 20 KiB, then writing fails: a task that ends
        # with an error code, which the library reports at 100 %.
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="20", TESSEL_STANDIN_CHUNK_BYTES="4096",
                   TESSEL_STANDIN_FULL_AFTER_BYTES=str(20 * 1024))
        status, text = self.on_terminal("convert", source, self.path("out.bin"), env=env, columns=30).finish()
        self.assertEqual(status, 1, text)
        lines = drawn_lines(text)
        self.assertTrue(lines, text)
        self.assertFalse([line for line in lines if "100.0%" in line], lines)
        self.assertLessEqual(max(len(line) for line in lines), 29, lines)
        self.assertRegex(text, r"\n[^\r\n]*converting '.*in\.bin' into '.*out\.bin' failed: error code 5 .*; "
                               r"no output was written")
        self.assertFalse(os.path.exists(self.path("out.bin")))
        # Nor do the other forms.
        for form, stream in ((["--progress=json"], "stdout"), ([], "stderr")):
            with self.subTest(form=form):
                result = self.run_tool("convert", source, self.path("out.bin"), *form, env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                shown = getattr(result, stream)
                self.assertNotIn("100%", shown)
                self.assertNotIn('"percent":100', shown)
                if form:
                    last = json.loads(shown.splitlines()[-1])
                    self.assertEqual((last["outcome"], last["code"], last["outputComplete"]), ("failed", 5, False))

    def test_a_misspelling_on_a_terminal_gets_one_line_and_a_hint(self):
        status, text = self.on_terminal("conver", "a.bin", "b.bin").finish()
        self.assertEqual(status, 2, text)
        self.assertEqual(text.splitlines(), ["tessel-convert: unknown command 'conver'; did you mean 'convert'?",
                                             "Try 'tessel-convert --help'."])
        status, text = self.on_terminal("convert", "a.bin", "b.bin", "--progres=json", columns=30).finish()
        self.assertEqual(status, 2, text)
        self.assertIn("unknown option '--progres'; did you mean '--progress'?", text)


class ConventionsTest(ToolTest):
    """What people expect of a command-line tool."""

    def test_misspellings_are_answered_with_the_names_they_are_close_to(self):
        source = self.write("in.bin", b"abc")
        out = self.path("out.bin")
        self.write("args.json", json.dumps({"AudioBitRate": 1}).encode())
        cases = [
            (["unit", source, source, out], "unknown command 'unit'; did you mean 'unite'?"),
            (["Convert", source, out], "did you mean 'convert'?"),
            (["defualts"], "did you mean 'defaults'?"),
            (["transmogrify"], "unknown command 'transmogrify'\n"),
            (["--verison"], "unknown option '--verison'; did you mean '--version'?"),
            (["convert", source, out, "--froce"], "did you mean '--force'?"),
            (["convert", source, out, "--prog=json"], "unknown option '--prog'; did you mean '--progress'?"),
            (["convert", source, out, "-force"], "unknown option '-o' in '-force'; did you mean '--force'?"),
            (["convert", source, out, "--arg", "x"], "unknown option '--arg'; did you mean '--args'?"),
            (["convert", source, out, "--set", "VideoWidht=1"], "unknown member 'VideoWidht'; did you mean 'VideoWidth'?"),
            (["convert", source, out, "--set", "VideoIdx=1"], "did you mean 'VideoId'?"),
            (["convert", source, out, "--set", "Bogus=1"], "unknown member 'Bogus' ("),
            (["convert", source, out, "--args", self.path("args.json")],
             "'AudioBitRate', which is no member; did you mean 'AudioBitrate'?"),
            (["convert", source, out, "--progress", "jsno"], "not 'jsno'; did you mean 'json'?"),
            (["help", "unit"], "no help for 'unit', which is no command; did you mean 'unite'?"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr + ("\n" if message.endswith("\n") else ""))
                self.assertFalse(os.path.exists(out))

    def test_help_of_one_command_is_that_command_s_page_only(self):
        pages = {}
        for command in ("convert", "unite", "defaults", "help"):
            with self.subTest(command):
                forms = [["help", command], [command, "--help"], [command, "-h"], ["--help", command]]
                shown = {tuple(form): self.run_tool(*form) for form in forms}
                for form, result in shown.items():
                    self.assertEqual(result.returncode, 0, (form, result.stderr))
                    self.assertEqual(result.stdout, shown[tuple(forms[0])].stdout, form)
                pages[command] = " ".join(shown[tuple(forms[0])].stdout.split())
        whole = " ".join(self.run_tool("help").stdout.split())
        self.assertEqual(whole, " ".join(self.run_tool("--help").stdout.split()))
        self.assertIn("tessel-convert convert INPUT OUTPUT", pages["convert"])
        self.assertIn("VideoFrameRate", pages["convert"])
        self.assertIn("tessel_conv_raw", pages["convert"])
        for other in ("unite FIRST", "tessel_uniteStreams", "help [COMMAND]"):
            self.assertNotIn(other, pages["convert"])
        self.assertIn("tessel-convert unite FIRST SECOND OUTPUT", pages["unite"])
        self.assertIn("tessel_uniteStreams", pages["unite"])
        for other in ("--args", "--set", "convert INPUT", "VideoFrameRate"):
            self.assertNotIn(other, pages["unite"])
        self.assertNotIn("--force", pages["defaults"])
        for page in pages.values():
            self.assertLess(len(page), len(whole))

    def test_combined_short_flags(self):
        source = self.write("in.bin", b"new")
        for flags in (["-fq"], ["-qf"], ["-f", "-q"]):
            with self.subTest(flags=flags):
                out = self.write("out.bin", b"old contents")
                result = self.run_tool("convert", source, out, *flags)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                self.assertEqual(self.read("out.bin"), b"new")

    def test_a_dash_is_refused_as_no_command_uses_standard_input_or_output(self):
        source = self.write("in.bin", b"abc")
        out = self.path("out.bin")
        cases = [
            (["convert", "-", out], "the input cannot be '-': tessel-convert reads no standard input"),
            (["convert", source, "-"], "the output cannot be '-': tessel-convert writes no output to standard output"),
            (["unite", "-", source, out], "the first input cannot be '-'"),
            (["unite", source, "-", out], "the second input cannot be '-'"),
            (["unite", source, source, "-"], "the output cannot be '-'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertIn("./-", result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists("-"))
        # A file called '-' is reached as ./-.
        self.write("-", b"dash")
        result = subprocess.run([TOOL, "convert", "./-", "copy.bin"], cwd=self.dir, capture_output=True, text=True,
                                timeout=TIMEOUT, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("copy.bin"), b"dash")

    def test_both_commands_call_what_they_write_the_output(self):
        source = self.write("in.bin", b"abc")
        out = self.write("out.bin", b"kept")
        for args in (["convert", source, out], ["unite", source, source, out]):
            with self.subTest(args[0]):
                self.assertRefused(self.run_tool(*args), f"the output '{out}' already exists")
                usage = self.run_tool("help", args[0]).stdout
                self.assertRegex(usage, rf"tessel-convert {args[0]} [A-Z ]*OUTPUT ")

    def test_an_unwritable_standard_output_is_told(self):
        with open("/dev/full", "w") as full:
            result = subprocess.run([TOOL, "defaults"], stdout=full, stderr=subprocess.PIPE, text=True,
                                    timeout=TIMEOUT, env=self.env)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "tessel-convert: cannot write to standard output: No space left on device\n")


class ArgumentDocumentTest(ToolTest):
    """The defaults, an --args file over them, --set over that."""

    def test_defaults_prints_the_default_document_in_the_library_s_order(self):
        result = self.run_tool("defaults")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout, object_pairs_hook=list), list(COMPLETE_DOCUMENT.items()))
        # A start for an --args file, as it is.
        source = self.write("in.bin", b"abc")
        args = self.write("args.json", result.stdout.encode())
        converted = self.run_tool("convert", source, self.path("out.bin"), "--args", args)
        self.assertEqual(converted.returncode, 0, converted.stderr)

    def test_members_come_from_the_defaults_then_the_file_then_each_set(self):
        """AcceleratorActivated shows through the library's own message, at
        level 6, when it is 1 in the document the library gets."""
        source = self.write("in.bin", patterned(8 * 1024, 3))
        env = dict(self.env, PLINTH_LOG_LEVEL="6")
        on = '{"AcceleratorActivated":1}'
        off = '{"AcceleratorActivated":0}'
        cases = [
            ("defaults", None, [], False),
            ("a file with one member", on, [], True),
            ("a file with another member only", '{"VideoWidth":640}', [], False),
            ("--set over the file", on, ["--set", "AcceleratorActivated=0"], False),
            ("--set over the file, given before it", off, ["--set=AcceleratorActivated=1", "@args"], True),
            ("the last of two --set", None, ["--set", "AcceleratorActivated=1", "--set", "AcceleratorActivated=0"],
             False),
            ("a member twice in the file", '{"AcceleratorActivated":0,"AcceleratorActivated":1}', [], True),
            ("a name the library ignores", '{"Comment":"x","AcceleratorActivated":1}', [], True),
        ]
        for name, text, extra, accelerated in cases:
            with self.subTest(name):
                args = []
                if text is not None:
                    self.write("args.json", text.encode())
                    if "@args" not in extra:
                        args = ["--args", self.path("args.json")]
                extra = [self.path("args.json") if e == "@args" else e for e in extra]
                if self.path("args.json") in extra:
                    extra.insert(extra.index(self.path("args.json")), "--args")
                result = self.run_tool("convert", source, self.path("out.bin"), "-f", *args, *extra, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual("AcceleratorActivated!" in result.stderr, accelerated, result.stderr)
                self.assertEqual(self.read("out.bin"), self.read("in.bin"))


class NamesTest(ToolTest):
    """File names reach the terminal escaped, as ls quotes them."""

    def test_control_characters_in_names_are_escaped(self):
        title = "in\x1b]0;owned\x07.bin"
        source = self.write("real.bin", b"abc")
        cases = [
            # name, how the message shows its path
            (title, "'{dir}/in'$'\\033'']0;owned'$'\\a''.bin'"),
            ("line\nbreak.bin", "'{dir}/line'$'\\n''break.bin'"),
            ("csi\u009b2J.bin", "'{dir}/csi'$'\\302\\233''2J.bin'"),
            ("it's.bin", "\"{dir}/it's.bin\""),
            ("it's $HOME.bin", "'{dir}/it'\\''s $HOME.bin'"),
            ("vidéo.bin", "'{dir}/vidéo.bin'"),
        ]
        for name, shown in cases:
            with self.subTest(name=name):
                missing = os.path.join(self.dir, name)
                result = self.run_tool("convert", missing, self.path("out.bin"))
                self.assertEqual(result.returncode, 2)
                self.assertIn("cannot read the input " + shown.format(dir=self.dir) + ": No such file", result.stderr)
                self.assertNotRegex(result.stderr, "[\x00-\x09\x0b-\x1f\x7f\x9b]")
        # The closing line of a success, too.
        out = os.path.join(self.dir, title)
        result = self.run_tool("convert", source, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("$'\\033'", result.stderr)
        self.assertNotIn("\x1b", result.stderr)
        # A path that is not UTF-8 shows its bytes.
        result = self.run_tool("convert", os.fsdecode(b"\xff.bin"), self.path("x.bin"))
        self.assertIn("$'\\377''.bin' is not valid UTF-8", result.stderr)

    def test_names_in_usage_errors_are_escaped(self):
        result = self.run_tool("\x1b]0;x\x07")
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown command $'\\033'']0;x'$'\\a'", result.stderr)
        self.assertNotIn("\x1b", result.stderr)


class ReaderGoneTest(ToolTest):
    """A reader of --progress=json that goes away: the command ends with its
    message and 141, as a shell reports SIGPIPE, not killed without a word."""

    def run_until_reader_leaves(self, args):
        """Runs the command, closes its standard output after the first
        progress line, and returns its exit status and standard error."""
        process = subprocess.Popen([TOOL, *args, "--progress=json"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=dict(self.env, **SLOW))
        try:
            process.stdout.readline()
            process.stdout.close()
            stderr = process.stderr.read().decode()
            status = process.wait(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return status, stderr

    def test_conversion_is_cancelled_when_standard_output_closes(self):
        source = self.write("in.bin", patterned(300 * 1024, 5))
        out = self.path("out.bin")
        status, stderr = self.run_until_reader_leaves(["convert", source, out])
        self.assertEqual(status, 141, stderr)
        self.assertRegex(stderr, r"^tessel-convert: cannot write to standard output \(Broken pipe\): conversion "
                                 r"cancelled; no output was written\n$")
        self.assertEqual(os.listdir(self.dir), ["in.bin"])

    def test_uniting_ends_when_standard_output_closes(self):
        first = self.write("a.bin", patterned(200 * 1024, 1))
        second = self.write("b.bin", patterned(200 * 1024, 2))
        out = self.path("ab.bin")
        status, stderr = self.run_until_reader_leaves(["unite", first, second, out])
        self.assertEqual(status, 141, stderr)
        self.assertIn("uniting cannot be stopped midway; ended as standard output cannot be written (Broken pipe): "
                      "no output was written", stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bin", "b.bin"])


class ManualAndCompletionTest(ToolTest):
    """The manual page and the completions the build makes from the tool's
    tables, as the installed copies are."""

    share = os.environ.get("TESSEL_CONVERT_SHARE", "")

    def setUp(self):
        super().setUp()
        if not os.path.isdir(self.share):
            self.skipTest("TESSEL_CONVERT_SHARE names no folder of generated files")

    def options_of(self, command):
        """The options a command's help page lists."""
        page = self.run_tool("help", command).stdout
        return sorted(set(re.findall(r"^  (?:-\w, )?(--[a-z-]+)", page, re.M)))

    def test_the_manual_page_is_clean_roff_and_says_what_help_says(self):
        page = os.path.join(self.share, "man/man1/tessel-convert.1")
        check = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page], capture_output=True, text=True)
        self.assertEqual((check.returncode, check.stderr), (0, ""))
        shown = subprocess.run(["groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", page], capture_output=True,
                               text=True, env=dict(self.env, LC_ALL="C")).stdout
        words = " ".join(shown.split())
        help_words = " ".join(self.run_tool("--help").stdout.split())
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS"):
            self.assertIn(section, shown)
        for text in ("tessel-convert convert INPUT OUTPUT", "--progress=MODE", "-V, --version", "AcceleratorActivated",
                     "PLINTH_LOG_LEVEL=6 tessel-convert unite first.bin second.bin both.bin"):
            self.assertIn(text, words)
            self.assertIn(text, help_words)

    def test_the_manual_page_is_dated_and_fits_80_columns(self):
        page = os.path.join(self.share, "man/man1/tessel-convert.1")
        with open(page, encoding="utf-8") as source:
            self.assertRegex(source.read(), r"(?m)^\.TH \S+ 1 \d{4}-\d\d-\d\d ")
        shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                               env=dict(self.env, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")).stdout
        self.assertIn("SYNOPSIS", shown)
        self.assertEqual([line for line in shown.splitlines() if len(line) > 80], [])

    def bash_complete(self, *words):
        script = os.path.join(self.share, "bash-completion/completions/tessel-convert")
        code = 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); _tessel_convert; ' \
               'printf "%s\n" "${COMPREPLY[@]}"'
        result = subprocess.run(["bash", "-c", code, "bash", script, "tessel-convert", *words], capture_output=True,
                                text=True, cwd=self.dir, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [line for line in result.stdout.splitlines() if line]

    def test_bash_completes_commands_options_values_and_files(self):
        self.write("in.bin", b"")
        members = list(COMPLETE_DOCUMENT)
        cases = [
            ([""], ["convert", "unite", "defaults", "help"]),
            (["un"], ["unite"]),
            (["-"], ["-h", "--help", "-V", "--version"]),
            (["convert", "--pro"], ["--progress="]),
            (["convert", "--progress", "j"], ["json"]),
            (["convert", "--progress", "=", ""], ["auto", "json", "none"]),  # '=' breaks words
            (["convert", "--progress=n"], ["--progress=none"]),
            (["convert", "--set", "Audio"], [m + "=" for m in members if m.startswith("Audio")]),
            (["convert", "--set", "VideoWidth", "=", ""], []),
            (["convert", "--args", "i"], ["in.bin"]),
            (["convert", "i"], ["in.bin"]),
            (["unite", "--s"], []),
            (["help", "c"], ["convert"]),
            (["defaults", ""], []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.bash_complete(*words), expected)
        for command in ("convert", "unite", "defaults", "help"):
            with self.subTest(command=command):
                offered = [w.rstrip("=") for w in self.bash_complete(command, "--")]
                self.assertEqual(sorted(offered), self.options_of(command))

    @unittest.skipUnless(shutil.which("zsh"), "zsh is not installed")
    def test_zsh_completes_commands_options_and_values(self):
        cases = [
            ("tessel-convert conv", "tessel-convert convert "),
            ("tessel-convert convert --pro", "tessel-convert convert --progress="),
            ("tessel-convert convert --progress=j", "tessel-convert convert --progress=json "),
            ("tessel-convert convert --set AcceleratorAc", "tessel-convert convert --set AcceleratorActivated="),
            ("tessel-convert unite --fo", "tessel-convert unite --force "),
            ("tessel-convert help de", "tessel-convert help defaults "),
        ]
        for typed, completed in cases:
            with self.subTest(typed=typed):
                self.assertEqual(self.zsh_complete(typed), completed)

    def zsh_complete(self, typed):
        """The command line zsh makes of `typed` and a Tab, in a shell of its
        own on a pseudo-terminal, with the generated function on its fpath.
        The line is then wrapped into a `print` of itself (Ctrl-A, Ctrl-E)
        and run: what it prints does not depend on when zsh redraws."""
        functions = os.path.join(self.share, "zsh/site-functions")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir, "TERM": "dumb"}
        terminal = Terminal.__new__(Terminal)
        terminal.pid, terminal.controller = pty.fork()
        if terminal.pid == 0:
            try:
                os.execve(shutil.which("zsh"), ["zsh", "-f", "-i"], env)
            finally:
                os._exit(127)
        terminal.shown = b""
        try:
            terminal.type(f"bindkey -e; fpath=({functions} $fpath); autoload -Uz compinit; compinit -u -D; "
                          f"PS1='> '\n".encode())
            # An X typed after the completion keeps the suffix it added (a
            # space, '='), which a movement would take away.
            terminal.type(typed.encode() + b'\tX\x01print -r -- "[\x05]"\n')
            shown = terminal.read_until(rb"\r\n\[(tessel-convert[^\]\r\n]*)\]\r\n")
            terminal.type(b"exit\n")
        finally:
            terminal.finish()
        line = re.search(rb"\r\n\[(tessel-convert[^\]\r\n]*)\]\r\n", shown).group(1).decode()
        return line.removesuffix("X")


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

    def test_a_signal_cancels_the_conversion_and_leaves_no_output(self):
        data = patterned(300 * 1024, 5)
        source = self.write("in.bin", data)
        for signal_number, status, name in ((signal.SIGINT, 130, "SIGINT"), (signal.SIGTERM, 143, "SIGTERM"),
                                            (signal.SIGHUP, 129, "SIGHUP")):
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
                self.assertRegex(stderr, rf"conversion cancelled by {name}; no output was written\n$")
                self.assertEqual(os.listdir(self.dir), ["in.bin"])

    def test_ctrl_c_on_a_terminal_cancels_the_conversion(self):
        source = self.write("in.bin", patterned(300 * 1024, 6))
        terminal = self.on_terminal("convert", source, self.path("out.bin"), env=dict(self.env, **SLOW))
        terminal.read_until(rb"\r\[[#-]+\] +[1-9]\d*\.\d%")
        terminal.type(b"\x03")
        status, text = terminal.finish()
        self.assertEqual(status, 130, text)
        # The bar's line is ended before the message.
        self.assertRegex(text, r"\n[^\r\n]*conversion cancelled by SIGINT; no output was written")

    def test_uniting_cannot_be_stopped_midway(self):
        first = self.write("a.bin", patterned(200 * 1024, 1))
        second = self.write("b.bin", patterned(200 * 1024, 2))
        out = self.path("ab.bin")
        expected = "uniting cannot be stopped midway; ended by %s: no output was written"

        terminal = self.on_terminal("unite", first, second, out, env=dict(self.env, **SLOW))
        terminal.read_until(rb"~[1-9][.\d]*%  [1-9][.\d]* KiB of 400\.0 KiB")
        terminal.type(b"\x03")
        status, text = terminal.finish()
        self.assertEqual(status, 130, text)
        self.assertIn(expected % "SIGINT", text)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bin", "b.bin"])

        for signal_number, status, name in ((signal.SIGTERM, 143, "SIGTERM"), (signal.SIGHUP, 129, "SIGHUP")):
            with self.subTest(name):
                process = self.start_piped(["unite", first, second, out, "--progress=json"])
                while not json.loads(process.stdout.readline())["bytes"]:
                    pass
                returncode, stdout, stderr = self.stop_piped(process, signal_number)
                self.assertEqual(returncode, status, stderr)
                self.assertIn(expected % name, stderr)
                last = json.loads(stdout.splitlines()[-1])
                self.assertEqual((last["outcome"], last["outputComplete"]), ("interrupted", False))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bin", "b.bin"])


HOLD_OPEN = os.environ.get("TESSEL_CONVERT_HOLD_OPEN", "")


class HeldConverterTest(ToolTest):
    """The converter held at its opening of the output (the preloaded
    hold_output_open.c), so that a test acts between the tool's checks and
    the converter's first touch of the output, never by timing."""

    def setUp(self):
        super().setUp()
        if not os.path.isfile(HOLD_OPEN):
            self.skipTest("TESSEL_CONVERT_HOLD_OPEN names no built seam")

    def start_held(self, args, output, stdout=subprocess.PIPE):
        """Starts the tool on `args`; returns once the converter is held at
        opening `output`, with the process and a function that lets it go."""
        held_reader, held_writer = os.pipe()
        go_reader, go_writer = os.pipe()
        # (An ASan build's runtime then comes after the seam: let it.)
        env = dict(self.env, LD_PRELOAD=" ".join(filter(None, [self.env.get("LD_PRELOAD"), HOLD_OPEN])),
                   TESSEL_TEST_HOLD_PATH=output, TESSEL_TEST_HOLD_FDS=f"{go_reader},{held_writer}",
                   ASAN_OPTIONS=":".join(filter(None, [self.env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])))
        process = subprocess.Popen([TOOL, *args], stdout=stdout, stderr=subprocess.PIPE, text=True, errors="replace",
                                   env=env, pass_fds=(go_reader, held_writer))
        os.close(go_reader)
        os.close(held_writer)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        try:
            self.assertEqual(os.read(held_reader, 1), b"x", "the converter never opened the output")
        finally:
            os.close(held_reader)

        def release():
            os.write(go_writer, b"x")
            os.close(go_writer)
        return process, release

    @staticmethod
    def proc(process, name):
        with open(f"/proc/{process.pid}/{name}") as file:
            return file.read()

    def wait_for(self, condition, failure):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            self.assertLess(time.monotonic(), deadline, failure)
            select.select([], [], [], 0.01)

    def test_a_second_run_and_a_planted_link_find_the_new_output_taken(self):
        first = self.write("a.bin", b"first ")
        second = self.write("b.bin", b"second")
        victim = self.write("victim.bin", b"precious")
        for command, inputs, expected in (("convert", [first], b"first "), ("unite", [first, second], b"first second")):
            with self.subTest(command):
                out = self.path(f"{command}.bin")
                process, release = self.start_held([command, *inputs, out, "-q"], out)
                # The tool made the output before the library could: the
                # name is taken for a link and for a second run alike.
                with self.assertRaises(FileExistsError):
                    os.symlink(victim, out)
                self.assertRefused(self.run_tool(command, *reversed(inputs), out), f"'{out}' already exists")
                release()
                _, stderr = process.communicate(timeout=TIMEOUT)
                self.assertEqual((process.returncode, stderr), (0, ""))
                self.assertEqual(self.read(out), expected)
                self.assertEqual(self.read("victim.bin"), b"precious")

    def test_a_file_put_in_place_of_the_claim_is_left_by_a_failed_job(self):
        source = self.write("in.bin", b"abc")
        out = self.path("out.bin")
        self.env["TESSEL_STANDIN_FULL_AFTER_BYTES"] = "0"
        process, release = self.start_held(["convert", source, out, "-q"], out)
        # An empty file of someone else's now stands where the claim was.
        os.remove(out)
        self.write("out.bin", b"")
        replacement = os.stat(out).st_ino
        release()
        _, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 1, stderr)
        self.assertEqual((os.stat(out).st_ino, os.path.getsize(out)), (replacement, 0))
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.bin", "out.bin"])

    def test_a_signal_after_the_end_is_told_as_the_end(self):
        first = self.write("a.bin", patterned(8 * 1024, 1))
        second = self.write("b.bin", patterned(8 * 1024, 2))
        cases = (("convert", [first], "converted", f"converted '{first}'", "conversion", "8.0 KiB"),
                 ("unite", [first, second], "united", f"united '{first}' + '{second}'", "uniting", "16.0 KiB"))
        for command, inputs, outcome, closing, noun, size in cases:
            with self.subTest(command):
                out = self.path(f"{command}.bin")
                status, stderr, last = self.signal_after_the_end([command, *inputs, out, "--progress=json"], out)
                self.assertEqual(status, 0, stderr)
                self.assertRegex(stderr, rf"^tessel-convert: {re.escape(closing)} -> '{re.escape(out)}': {size} in "
                                         rf"\d+:\d\d \(SIGTERM came after the {noun} had ended\)\n$")
                self.assertEqual((last["outcome"], last["outputComplete"]), (outcome, True))
                self.assertEqual(self.read(out), b"".join(self.read(i) for i in inputs))

    def signal_after_the_end(self, args, out):
        """Runs the command and sends SIGTERM after the converter ended and
        before the tool looked again; returns the exit status, standard
        error and the last JSON line."""
        # Standard output a full pipe: the tool's first JSON line, written
        # after a look that saw the command running, waits there.
        reader, writer = os.pipe()
        fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
        os.set_blocking(writer, False)
        filler = 0
        try:
            while True:
                filler += os.write(writer, b" " * 4096)
        except BlockingIOError:
            pass
        os.set_blocking(writer, True)
        process, release = self.start_held(args, out, stdout=writer)
        os.close(writer)
        self.wait_for(lambda: "pipe_write" in self.proc(process, f"task/{process.pid}/wchan"),
                      "the tool never waited to write")
        tasks = set(os.listdir(f"/proc/{process.pid}/task"))
        release()
        # The command has ended when the thread that waited for the library
        # (its worker, or the tool's uniting thread) has gone: the process
        # has fewer threads than while held (the converter's writing thread
        # came and went before).
        self.wait_for(lambda: set(os.listdir(f"/proc/{process.pid}/task")) < tasks, "the command did not end")
        process.send_signal(signal.SIGTERM)
        with os.fdopen(reader, "rb") as stdout:
            shown = stdout.read()[filler:].decode()
        _, stderr = process.communicate(timeout=TIMEOUT)
        return process.returncode, stderr, json.loads(shown.splitlines()[-1])


class ClosedDescriptorsTest(ToolTest):
    """Started with standard input, output or error closed, the tool opens
    /dev/null onto them before anything else: no file of the job takes
    their numbers."""

    def test_the_output_never_takes_a_closed_standard_descriptor(self):
        data = patterned(300000, 3)
        source = self.write("in.bin", data)
        for closing, extra in (("<&- 2>&-", []), ("<&- >&-", ["--progress=json"]), ("<&- >&- 2>&-", []),
                               ("<&- >&- 2>&-", ["--progress=json"])):
            with self.subTest(closing=closing, extra=extra):
                out = self.path("out.bin")
                if os.path.exists(out):
                    os.remove(out)
                env = dict(self.env, TESSEL_STANDIN_CHUNK_BYTES="4096")
                result = subprocess.run(["sh", "-c", f'exec "$0" convert "$@" {closing}', TOOL, source, out,
                                         *extra], capture_output=True, env=env, timeout=TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read(out), data)

    def test_unite_too(self):
        first = self.write("a.bin", patterned(100000, 1))
        second = self.write("b.bin", patterned(100000, 2))
        out = self.path("ab.bin")
        result = subprocess.run(["sh", "-c", 'exec "$0" unite "$1" "$2" "$3" <&- 2>&-', TOOL, first, second, out],
                                capture_output=True, env=self.env, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(out), self.read("a.bin") + self.read("b.bin"))


class OutputGoneTest(ToolTest):
    def test_an_output_removed_while_written_is_told_missing(self):
        first = self.write("a.bin", patterned(8 * 1024, 1))
        second = self.write("b.bin", patterned(8 * 1024, 2))
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="100", TESSEL_STANDIN_CHUNK_BYTES="4096")
        for command, inputs, verb in (("convert", [first], "converting"), ("unite", [first, second], "uniting")):
            with self.subTest(command):
                out = self.path(f"{command}.bin")
                process = subprocess.Popen([TOOL, command, *inputs, out, "--progress=json"], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True, env=env)
                # Once the first chunk is there, the converter writes on into
                # the file it opened.
                while not json.loads(process.stdout.readline())["bytes"]:
                    pass
                os.remove(out)
                stdout, stderr = process.communicate(timeout=TIMEOUT)
                self.assertEqual(process.returncode, 1, stderr)
                self.assertRegex(stderr, rf"^tessel-convert: {verb} '.*' failed: the output '{re.escape(out)}' "
                                         r"was removed or replaced during the job: the result was not put there")
                self.assertEqual(json.loads(stdout.splitlines()[-1])["outcome"], "failed")
                self.assertFalse(os.path.exists(out))


class WithoutConverterTest(ToolTest):
    """A copy of the tool as it is installed (bin/ beside the library's
    folder), with the library and without the converter, or without both."""

    def setUp(self):
        super().setUp()
        ldconfig = shutil.which("ldconfig") or "/sbin/ldconfig"
        cached = subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout if os.path.exists(ldconfig) else ""
        if "libtessel.so " in cached:
            self.skipTest("the loader's cache has a converter")
        os.mkdir(self.path("bin"))
        self.tool = shutil.copy(TOOL, self.path("bin"))
        self.env.pop("LD_LIBRARY_PATH", None)
        library = re.search(r"^library: (.*)$", self.run_tool("--version").stdout, re.M).group(1)
        self.library = shutil.copy(library, self.path(os.path.basename(re.sub(r"(\.so\.\d+).*", r"\1", library))))

    def run_copy(self, *args):
        return self.run_tool(*args, tool=self.tool)

    def test_help_version_and_defaults_run_and_a_conversion_names_what_is_missing(self):
        source = self.write("in.bin", b"abc")
        for missing in ("the converter", "the library"):
            with self.subTest(missing):
                if missing == "the library":
                    os.remove(self.library)
                for args in (["--help"], ["help", "convert"], ["defaults"]):
                    result = self.run_copy(*args)
                    self.assertEqual((result.returncode, result.stderr), (0, ""), args)
                version = self.run_copy("--version")
                self.assertEqual(version.returncode, 0, version.stderr)
                lines = version.stdout.splitlines()
                if missing == "the converter":
                    expected = [r"library: not loaded, as the converter was not found",
                                rf"converter: not found: '{re.escape(os.path.realpath(self.library))}' needs "
                                r"libtessel\.so, which is in none of the places it looks: its run path "
                                rf"\((.*, )?'{re.escape(os.path.realpath(self.dir))}/standins'\), the loader's cache .*"]
                else:
                    expected = [rf"library: not loaded: libtessel-duvu\.so\.\d+ was not found: looked in "
                                rf"(.*, )?'{re.escape(self.path('bin'))}/\.\.', .* and the loader's cache",
                                r"converter: not loaded"]
                for line, pattern in zip(lines[1:3], expected):
                    self.assertRegex(line, rf"^{pattern}$")
                self.assertEqual(lines[3], "logging service: not loaded")
                for args in (["convert", source, self.path("out.bin")],
                             ["unite", source, source, self.path("out.bin")]):
                    result = self.run_copy(*args)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertRegex(result.stderr, r"^tessel-convert: cannot (convert|unite) '.*' into '.*out\.bin': "
                                                    r".*(libtessel\.so|libtessel-duvu\.so\.\d+)")
                    self.assertFalse(os.path.exists(self.path("out.bin")))


if __name__ == "__main__":
    unittest.main()
