"""Runs the Windows build of tessel-convert (TESSEL_CONVERT, a .exe) under
wine (TESSEL_CONVERT_RUNNER, the command that runs a Windows program), as a
Windows user would: names beyond ASCII on a UTF-16 command line, through
pipes, and on a console (wine makes one of a pseudo-terminal) for the bar
and Ctrl-C. Files are named relative to the test's folder, the program's
working folder."""

import fcntl
import json
import os
import pty
import re
import select
import shlex
import shutil
import struct
import subprocess
import termios
import time
import unittest

from scratch import ScratchTestCase, patterned

TOOL = os.environ.get("TESSEL_CONVERT", "tessel-convert.exe")
RUNNER = shlex.split(os.environ.get("TESSEL_CONVERT_RUNNER", "wine"))
TIMEOUT = 120

# Latin, CJK and a character beyond the Basic Multilingual Plane.
NAME = "caf\u00e9 \u6f22\u5b57 \U0001F3B5"
# One chunk, then a second's pause after each.
SLOW = {"TESSEL_STANDIN_DELAY_MS": "1000", "TESSEL_STANDIN_CHUNK_BYTES": "4096"}
# What the console's redrawing puts between the characters.
CONSOLE_CODES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class WindowsToolTest(ScratchTestCase):
    prefix = "tessel-convert-windows-test-"

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ)
        for name in ("TESSEL_STANDIN_DELAY_MS", "TESSEL_STANDIN_CHUNK_BYTES", "PLINTH_LOG_LEVEL"):
            self.env.pop(name, None)

    def run_tool(self, *args, env=None, tool=TOOL):
        result = subprocess.run([*RUNNER, tool, *args], capture_output=True, timeout=TIMEOUT,
                                env=env or self.env, cwd=self.dir, stdin=subprocess.DEVNULL)
        # Text as a Windows program writes it: UTF-8, lines ending in CR LF.
        result.stdout = result.stdout.decode("utf-8").replace("\r\n", "\n")
        result.stderr = result.stderr.decode("utf-8").replace("\r\n", "\n")
        self.assertNotIn("terminate called", result.stderr)
        return result

    def on_console(self, args, env, columns):
        """Runs the tool on a console `columns` wide; returns the child's pid
        and the controller of its pseudo-terminal."""
        pid, controller = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.dir)
                os.execvpe(RUNNER[0], [*RUNNER, TOOL, *args], env)
            finally:
                os._exit(127)
        fcntl.ioctl(controller, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        return pid, controller

    @staticmethod
    def read_console(controller, until, deadline):
        """Reads the console until `until(shown)` holds, the tool ends or the deadline."""
        shown = b""
        while time.monotonic() < deadline and not until(shown):
            ready, _, _ = select.select([controller], [], [], 1)
            if ready:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
        return shown

    @staticmethod
    def plain(shown):
        """What the console shows, without its control codes and blanks."""
        return re.sub(r"\s", "", CONSOLE_CODES.sub(b"", shown).decode("utf-8", errors="replace"))


class ConvertOnWindows(WindowsToolTest):
    def test_converts_a_file_with_a_non_ascii_name_byte_for_byte(self):
        data = b"line one\r\nline two\r\n\x1a after Ctrl-Z\n" + patterned(100 * 1024, 7) + b"\r\n\x1a"
        self.write(NAME + ".in", data)
        result = self.run_tool("convert", NAME + ".in", NAME + ".out")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(NAME + ".out"), data)
        self.assertEqual(result.stdout, "")
        self.assertIn("progress: 100%", result.stderr.splitlines())
        self.assertRegex(result.stderr.splitlines()[-1],
                         rf"^converted '{re.escape(NAME)}\.in' -> '{re.escape(NAME)}\.out': "
                         r"100\.\d KiB in \d+:\d\d$")

    def test_converts_a_path_longer_than_max_path(self):
        # Past MAX_PATH (260 characters), which the manifest's longPathAware allows.
        folder = "\\".join(["a folder with a long name " + "x" * 30] * 5)
        os.makedirs(os.path.join(self.dir, folder.replace("\\", "/")))
        data = patterned(20 * 1024, 3)
        self.write(folder.replace("\\", "/") + "/in.bin", data)
        result = self.run_tool("convert", folder + "\\in.bin", folder + "\\out.bin")
        self.assertGreater(len(folder + "\\out.bin"), 260)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(folder.replace("\\", "/") + "/out.bin"), data)

    def test_unites_files_with_non_ascii_names(self):
        first, second = patterned(30 * 1024, 1), b"\r\n\x1a" + patterned(20 * 1024, 2)
        self.write(NAME + " 1", first)
        self.write(NAME + " 2", second)
        result = self.run_tool("unite", NAME + " 1", NAME + " 2", NAME + " both")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(NAME + " both"), first + second)
        self.assertIn(f"united '{NAME} 1' + '{NAME} 2' -> '{NAME} both'", result.stderr)

    def test_refusals_have_the_messages_and_status_of_the_posix_build(self):
        self.write("in.bin", b"bytes")
        self.write("old.bin", b"old")
        os.mkdir(self.path("folder"))
        cases = [
            (["convert", "missing.bin", "out.bin"],
             "cannot read the input 'missing.bin': No such file or directory"),
            (["convert", "folder", "out.bin"], "cannot read the input 'folder': Is a directory"),
            (["convert", "in.bin", "old.bin"],
             "the output 'old.bin' already exists; give -f (--force) to overwrite it"),
            (["convert", "in.bin", "in.bin", "-f"],
             "the output 'in.bin' is the input 'in.bin' (the same file); choose another output"),
            (["convert", "in.bin", "no-such-folder\\out.bin"],
             "cannot write the output 'no-such-folder\\out.bin': its folder 'no-such-folder' does not exist"),
            (["convert", "in.bin", "folder", "-f"], "cannot write the output 'folder': Is a directory"),
            (["convert", "NUL", "out.bin"], "cannot read the input 'NUL': not a regular file"),
            (["unite", "in.bin", "missing.bin", "out.bin"],
             "cannot read the second input 'missing.bin': No such file or directory"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"tessel-convert: {message}\n")
        self.assertEqual(self.read("old.bin"), b"old")
        self.assertFalse(os.path.exists(self.path("out.bin")))

    def test_json_progress_goes_to_standard_output(self):
        data = patterned(64 * 1024, 3)
        self.write(NAME, data)
        env = dict(self.env, TESSEL_STANDIN_DELAY_MS="5", TESSEL_STANDIN_CHUNK_BYTES="8192")
        result = self.run_tool("convert", NAME, "out.bin", "--progress=json", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        records = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(records[-1]["outcome"], "converted")
        percents = [r["percent"] for r in records if "percent" in r and r["percent"] is not None]
        self.assertEqual(percents, sorted(percents))
        self.assertEqual(self.read("out.bin"), data)

    def test_version_names_the_dlls_it_runs_with(self):
        result = self.run_tool("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"^tessel-convert \d+\.\d+\.\d+\nlibrary: .*\\tessel-duvu\.dll\n"
                                        r"converter: .*\\tessel\.dll \(tessel-duvu .* stand-in converter: [^)]*\)\n"
                                        r"logging service: .*\\plinth\.dll \(tessel-duvu .* stand-in logging service: "
                                        r"[^)]*\)\n$")

    def test_a_failed_start_removes_the_output_the_tool_created(self):
        self.write("in.bin", b"abc")
        result = self.run_tool("convert", "in.bin", "out.bin", env=dict(self.env, TESSEL_STANDIN_NO_FACTORY="1"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("could not start: result code 100006 (", result.stderr)
        self.assertIn("; no output was written", result.stderr)
        self.assertFalse(os.path.exists(self.path("out.bin")))

    def test_help_and_version_run_without_the_converter(self):
        self.write("in.bin", b"abc")
        # The tool in a folder of its own, with the C++ runtime's DLLs where
        # the build shares them.
        folder = os.path.dirname(os.path.abspath(TOOL))
        os.mkdir(self.path("bin"))
        for name in [os.path.basename(TOOL), "tessel-duvu.dll",
                     *(n for n in os.listdir(folder) if re.match(r"lib(gcc|stdc|winpthread).*\.dll$", n))]:
            shutil.copy(os.path.join(folder, name), self.path("bin"))
        tool = os.path.join(self.path("bin"), os.path.basename(TOOL))
        cases = [("tessel.dll", r"converter: not found: '.*\\tessel-duvu\.dll' needs tessel\.dll, which was "
                                r"found neither beside it nor on the system's path"),
                 ("tessel-duvu.dll", r"library: not loaded: tessel-duvu\.dll was not found: looked for "
                                     r"'.*\\bin\\tessel-duvu\.dll'")]
        for missing, line in cases:
            with self.subTest(missing=missing):
                if missing == "tessel-duvu.dll":
                    os.remove(self.path("bin/tessel-duvu.dll"))
                for args in (["--help"], ["defaults"]):
                    self.assertEqual(self.run_tool(*args, tool=tool).returncode, 0, args)
                version = self.run_tool("--version", tool=tool)
                self.assertEqual(version.returncode, 0, version.stderr)
                self.assertRegex(version.stdout, rf"\n{line}\n")
                result = self.run_tool("convert", "in.bin", "out.bin", tool=tool)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertRegex(result.stderr, rf"^tessel-convert: cannot convert 'in\.bin' into 'out\.bin': .*"
                                                rf"{re.escape(missing)}")
                self.assertFalse(os.path.exists(self.path("out.bin")))


class ConsoleOnWindows(WindowsToolTest):
    def test_ctrl_c_cancels_and_leaves_no_output(self):
        self.write(NAME, patterned(200 * 1024, 5))
        env = dict(self.env, **SLOW)
        pid, controller = self.on_console(["convert", NAME, "out.bin"], env, 60)
        deadline = time.monotonic() + TIMEOUT
        # The bar is up once its closing bracket and a percent are shown.
        shown = self.read_console(controller, lambda s: re.search(r"\]\d+\.\d%", self.plain(s)), deadline)
        self.assertRegex(self.plain(shown), r"\[[#-]+\]\d+\.\d%")
        os.write(controller, b"\x03")
        shown += self.read_console(controller, lambda s: False, deadline)
        os.close(controller)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 130, shown)
        self.assertRegex(self.plain(shown), r"conversioncancelledbyCtrl-C;nooutputwaswritten")
        self.assertEqual(os.listdir(self.dir), [NAME])

    @staticmethod
    def widest_column(shown):
        """The rightmost column the console's output reaches (from 1)."""
        column = widest = 0
        for token in re.findall(rb"\x1b\[[0-9;?]*[A-Za-z]|[\r\n]|[^\x1b\r\n]", shown):
            if token in (b"\r", b"\n"):
                column = 0
            elif token.startswith(b"\x1b["):
                if token.endswith(b"C"):
                    column += int(token[2:-1] or b"1")
            elif (token[0] & 0xC0) != 0x80:  # a character's first byte
                column += 1
            widest = max(widest, column)
        return widest

    def test_the_bar_fits_the_console(self):
        self.write("in.bin", patterned(200 * 1024, 6))
        env = dict(self.env, **SLOW)
        bars = {}
        for columns in (60, 200):
            with self.subTest(columns=columns):
                pid, controller = self.on_console(["convert", "in.bin", "out.bin", "-f"], env, columns)
                deadline = time.monotonic() + TIMEOUT
                shown = self.read_console(controller, lambda s: re.search(r"\]\d+\.\d%", self.plain(s)),
                                          deadline)
                os.write(controller, b"\x03")
                self.read_console(controller, lambda s: False, deadline)
                os.close(controller)
                os.waitpid(pid, 0)
                # The first drawing of the line shows the whole bar, and the
                # line leaves the console's last column free.
                bar = re.search(r"\[([#-]+)\]", self.plain(shown))
                self.assertIsNotNone(bar, shown)
                bars[columns] = len(bar.group(1))
                self.assertLessEqual(self.widest_column(shown), columns - 1, shown)
        self.assertGreater(bars[200], bars[60])

    @unittest.skip("wine's console cannot be closed under a running program from a test; the handler "
                   "takes CTRL_CLOSE_EVENT as it takes Ctrl-C and holds the process for the cancel")
    def test_closing_the_console_cancels(self):
        pass


class ReaderGoneOnWindows(WindowsToolTest):
    def test_a_pipe_whose_reader_has_gone_ends_the_tool_as_on_linux(self):
        # The C runtime says EINVAL for a write to a pipe whose reader went
        # away (ERROR_NO_DATA): the tool tells it as a broken pipe, 141.
        self.write("in.bin", patterned(300 * 1024, 5))
        process = subprocess.Popen([*RUNNER, TOOL, "convert", "in.bin", "out.bin", "--progress=json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   env=dict(self.env, **SLOW), cwd=self.dir)
        try:
            process.stdout.readline()
            process.stdout.close()
            stderr = process.stderr.read().decode("utf-8").replace("\r\n", "\n")
            status = process.wait(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(status, 141, stderr)
        self.assertIn("cannot write to standard output (Broken pipe): conversion cancelled; no output was written",
                      stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.bin"])


if __name__ == "__main__":
    unittest.main()
