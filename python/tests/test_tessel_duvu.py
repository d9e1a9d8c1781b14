"""Tests of the tessel_duvu binding through the built library, whose path
comes from TESSEL_DUVU_LIBRARY, and the stand-in converter."""

import asyncio
import contextlib
import ctypes
import errno
import gc
import inspect
import os
import pydoc
import re
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
from unittest import mock

import tessel_duvu
from scratch import ScratchTestCase, patterned
from tessel_duvu import TesselError

LIBRARY_PATH = os.environ[tessel_duvu.LIBRARY_ENV]


def registered(task_id):
    """Whether the library still knows the task, asked without the binding."""
    library = ctypes.CDLL(LIBRARY_PATH)
    percent, error_code = ctypes.c_double(), ctypes.c_int()
    result = library.tessel_conv_getProgress_raw(
        ctypes.c_uint64(task_id), ctypes.byref(percent), ctypes.byref(error_code)
    )
    return result == tessel_duvu.OK


@contextlib.contextmanager
def slow_conversions():
    """The stand-in converter copies 1 KiB and then pauses for a minute (cut
    short by a close): a conversion of more than 1 KiB cannot end meanwhile.
    Tasks started inside must be closed inside."""
    settings = {"TESSEL_STANDIN_CHUNK_BYTES": "1024", "TESSEL_STANDIN_DELAY_MS": "60000"}
    with mock.patch.dict(os.environ, settings):
        yield


class BindingTest(ScratchTestCase):
    prefix = "tessel-duvu-py-"

    @classmethod
    def setUpClass(cls):
        cls.library = tessel_duvu.load()

    def next_task_id(self):
        """The id the library hands to the next task (each start uses one)."""
        with tessel_duvu.convert(self.write("probe.bin", b""), self.path("probe-out.bin"), overwrite=True) as task:
            return task.id + 1


class ConvertTest(BindingTest):
    def test_converts_files_with_non_ascii_and_non_bmp_names(self):
        data = patterned(300 * 1024, 9)
        for name in ("plain.bin", "vidéo-😀.bin", "日本語 𝄞 名前.bin"):
            with self.subTest(name=name):
                source = self.write("in-" + name, data)
                destination = self.path("out-" + name)
                seen = []
                with tessel_duvu.convert(source, destination, ConvPriority=2) as task:
                    self.assertIsNone(task.wait(on_progress=seen.append, poll_interval=0.01))
                    self.assertEqual(task.progress(), (100.0, 0))
                self.assertTrue(task.closed)
                self.assertEqual(seen[-1], 100.0)
                self.assertEqual(seen, sorted(set(seen)), "each percent is reported once, in order")
                self.assertEqual(self.read(destination), data)

    def test_leaving_the_block_waits_for_the_conversion(self):
        data = patterned(200 * 1024, 3)
        with tessel_duvu.convert(self.write("in.bin", data), self.path("out.bin")) as task:
            pass
        self.assertTrue(task.closed)
        self.assertEqual(self.read("out.bin"), data)

    def test_failed_task_names_its_files_code_and_output(self):
        # A converter that cannot write a byte.
        source = self.write("in.bin", b"data")
        destination = self.path("out.bin")
        for leave in ("wait", "block"):
            with self.subTest(leave=leave), mock.patch.dict(os.environ, {"TESSEL_STANDIN_FULL_AFTER_BYTES": "0"}):
                with self.assertRaises(TesselError) as caught:
                    with tessel_duvu.convert(source, destination, overwrite=True) as task:
                        if leave == "wait":
                            task.wait(poll_interval=0.01)
                error = caught.exception
                self.assertTrue(task.closed)
                self.assertNotEqual(error.code, 0)
                self.assertEqual(error.entry_point, "tessel_conv_getProgress_raw")
                self.assertEqual((error.source, error.destination), (source, destination))
                for part in (repr(source), repr(destination), f"error code {error.code}", "no output was left"):
                    self.assertIn(part, str(error))

    def test_a_failure_says_what_it_left_at_the_output(self):
        source = self.write("in.bin", patterned(4096, 1))
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        # The stand-in refuses to write a FIFO (code 3) and never opens it;
        # on a full device it writes nothing and fails (code 5).
        full = {"TESSEL_STANDIN_FULL_AFTER_BYTES": "0"}
        cases = [
            ("a FIFO", fifo, {}, f"the output {fifo!r} is as it was"),
            ("a new file, device full", self.path("new.bin"), full, f"no output was left behind at {self.path('new.bin')!r}"),
            ("an old file, device full", self.path("old.bin"), full, f"the output {self.path('old.bin')!r} is as it was"),
        ]
        for name, output, settings, left in cases:
            for job in ("convert", "unite"):
                with self.subTest(name, job=job), mock.patch.dict(os.environ, settings):
                    if output.endswith("old.bin"):
                        self.write("old.bin", b"old data")
                    with self.assertRaises(TesselError) as caught:
                        if job == "convert":
                            with tessel_duvu.convert(source, output, overwrite=True) as task:
                                task.wait(poll_interval=0.01)
                        else:
                            tessel_duvu.unite(source, source, output, overwrite=True)
                    self.assertTrue(str(caught.exception).endswith(left), str(caught.exception))
                    if output.endswith("old.bin"):
                        self.assertEqual(self.read("old.bin"), b"old data")

    def test_negative_task_codes_are_failures(self):
        # A query that reports the end (100 %) with the library's own codes.
        source = self.write("in.bin", b"data")
        for code in (tessel_duvu.E_TASK_NO_TRANSCODER, tessel_duvu.E_TASK_FAILED):
            with self.subTest(code=code):

                def ended(task_id):
                    return 100.0, code

                with tessel_duvu.convert(source, self.path(f"out{code}.bin")) as task:
                    with mock.patch.object(self.library._exports, "conv_progress", ended):
                        with self.assertRaises(TesselError) as caught:
                            task.wait(poll_interval=0.01)
                self.assertEqual(caught.exception.code, code)
                self.assertIn(f"error code {code} (", str(caught.exception))
        # The library's own -9: the converter's progress query throws.
        with mock.patch.dict(os.environ, {"TESSEL_STANDIN_THROW_IN": "getProgress"}):
            with self.assertRaises(TesselError) as caught:
                with tessel_duvu.convert(source, self.path("thrown.bin")):
                    pass
        self.assertEqual(caught.exception.code, tessel_duvu.E_TASK_FAILED)

    def test_refused_starts_raise_with_the_result_code(self):
        without_height = {k: v for k, v in tessel_duvu.DEFAULT_MEMBERS.items() if k != "VideoHeight"}
        cases = [
            ("member missing", without_height, 100001, "VideoHeight is missing"),
            ("not JSON", "{not json", 100006, "not JSON"),
        ]
        source = self.write("in.bin", b"data")
        for name, arguments, code, reason in cases:
            with self.subTest(name):
                with self.assertRaises(TesselError) as caught:
                    tessel_duvu.convert(source, self.path("out.bin"), arguments)
                self.assertEqual(caught.exception.code, code)
                self.assertEqual(caught.exception.entry_point, "tessel_conv_raw")
                self.assertIn(reason, str(caught.exception))
                self.assertIn(repr(source), str(caught.exception))

    def test_member_values_are_checked_before_the_call(self):
        cases = [
            ("VideoWidth", 2.5, TypeError),
            ("AudioChannels", "2", TypeError),
            ("AcceleratorActivated", True, TypeError),
            ("VideoId", None, TypeError),
            ("VideoBitrate", 2**63, ValueError),
            ("AudioBitrate", -(2**63) - 1, ValueError),
        ]
        source = self.write("in.bin", b"data")
        expected_id = self.next_task_id()
        for member, value, error in cases:
            for form in ("keyword", "mapping"):
                with self.subTest(member=member, form=form):
                    with self.assertRaisesRegex(error, member):
                        if form == "keyword":
                            tessel_duvu.convert(source, self.path("out.bin"), **{member: value})
                        else:
                            document = dict(tessel_duvu.DEFAULT_MEMBERS, **{member: value})
                            tessel_duvu.convert(source, self.path("out.bin"), document)
        self.assertEqual(self.next_task_id(), expected_id + 1, "no task was started")
        for extreme in (-(2**63), 2**63 - 1):
            with tessel_duvu.convert(source, self.path(f"out{extreme}.bin"), VideoFrameRate=extreme) as task:
                task.wait(poll_interval=0.01)

    def test_unknown_member_is_a_value_error(self):
        source = self.write("in.bin", b"data")
        for members in ({"Bogus": 1}, {"videowidth": 1280}):
            with self.subTest(members=members):
                with self.assertRaises(ValueError):
                    tessel_duvu.convert(source, self.path("out.bin"), **members)
        with self.assertRaises(ValueError):
            tessel_duvu.convert(source, self.path("out.bin"), {}, VideoWidth=1)
        self.assertFalse(os.path.exists(self.path("out.bin")))

    def test_arguments_dict_is_sent_as_given(self):
        data = patterned(4096, 4)
        source = self.write("in.bin", data)
        document = dict(tessel_duvu.DEFAULT_MEMBERS, Comment="other members pass unchecked")
        with tessel_duvu.convert(source, self.path("out.bin"), document) as task:
            task.wait(poll_interval=0.01)
        self.assertEqual(self.read(self.path("out.bin")), data)


class FileChecksTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.source = self.write("in.bin", b"data")
        os.mkdir(self.path("folder"))

    def check_refused(self, call, error, path):
        with self.assertRaises(error) as caught:
            call()
        self.assertIn(repr(path), str(caught.exception))

    def test_mistaken_paths_are_refused_before_any_task_starts(self):
        os.link(self.source, self.path("hard-link.bin"))
        os.symlink(self.source, self.path("soft-link.bin"))
        missing = self.path("missing.bin")
        cases = [
            ("missing source", missing, self.path("out.bin"), FileNotFoundError, missing),
            ("source is a folder", self.path("folder"), self.path("out.bin"), IsADirectoryError, self.path("folder")),
            ("source is no regular file", os.devnull, self.path("out.bin"), OSError, os.devnull),
            ("no output folder", self.source, self.path("nowhere/out.bin"), FileNotFoundError, self.path("nowhere")),
            ("output is a folder", self.source, self.path("folder"), IsADirectoryError, self.path("folder")),
            ("output is the source", self.source, self.source, ValueError, self.source),
            ("output is a hard link to it", self.source, self.path("hard-link.bin"), ValueError, self.path("hard-link.bin")),
            ("output is a symbolic link to it", self.source, self.path("soft-link.bin"), ValueError, self.path("soft-link.bin")),
        ]
        expected_id = self.next_task_id()
        for name, source, destination, error, path in cases:
            with self.subTest(name):
                self.check_refused(lambda: tessel_duvu.convert(source, destination), error, path)
        self.assertEqual(self.next_task_id(), expected_id + 1, "no task was started")
        self.assertEqual(self.read(self.source), b"data")

    def test_unreadable_source_and_unwritable_folder(self):
        # Root reads and writes everything, so the permission answers are
        # faked: access, and the open that creates the output in the folder.
        real_open = os.open

        def open_denied_in_folder(name, flags, *args, **kwargs):
            if os.path.dirname(name) == os.fsencode(self.dir) and flags & os.O_CREAT:
                raise PermissionError(errno.EACCES, "Permission denied", name)
            return real_open(name, flags, *args, **kwargs)

        for denied, mode, path in (
            (self.source, os.R_OK, self.source),
            (self.dir, os.W_OK | os.X_OK, self.dir),
        ):
            with self.subTest(path=path):
                # The checks name files by their UTF-8 bytes.
                answers = {(os.fsencode(denied), mode): False}
                with mock.patch("tessel_duvu._paths.os.access", lambda p, m: answers.get((p, m), True)), \
                        mock.patch("tessel_duvu._output.os.open", open_denied_in_folder):
                    self.check_refused(lambda: tessel_duvu.convert(self.source, self.path("out.bin")), PermissionError, path)
                self.assertFalse(os.path.exists(self.path("out.bin")))

    def test_an_existing_output_is_replaced_only_with_overwrite(self):
        def converted(output, **option):
            with tessel_duvu.convert(self.source, output, VideoWidth=1920, **option):
                pass

        def united(output, **option):
            tessel_duvu.unite(self.source, self.source, output, **option)

        def united_async(output, **option):
            asyncio.run(tessel_duvu.unite_async(self.source, self.source, output, **option))

        jobs = [(converted, b"data"), (united, b"datadata"), (united_async, b"datadata")]
        options = [({}, FileExistsError), ({"overwrite": False}, FileExistsError), ({"overwrite": 1}, TypeError)]
        for job, written in jobs:
            for option, error in options + [({"overwrite": True}, None)]:
                with self.subTest(job=job.__name__, **option):
                    output = self.write("out.bin", b"old")
                    if error is None:
                        job(output, **option)
                        self.assertEqual(self.read(output), written)
                        continue
                    with self.assertRaisesRegex(error, "overwrite") as caught:
                        job(output, **option)
                    self.assertEqual(self.read(output), b"old")
                    if error is FileExistsError:
                        self.assertEqual((caught.exception.errno, caught.exception.filename), (errno.EEXIST, output))
                        self.assertIn("pass overwrite=True to replace it", str(caught.exception))
        clashes = set(inspect.signature(tessel_duvu.convert).parameters) & set(tessel_duvu.DEFAULT_MEMBERS)
        self.assertEqual(clashes, set(), "a member keyword would be taken for a parameter of convert")

    def test_unite_checks_both_inputs_and_the_output(self):
        missing = self.path("missing.bin")
        for first, second, output, error, path in (
            (self.source, missing, self.path("ab.bin"), FileNotFoundError, missing),
            (self.source, self.source, self.source, ValueError, self.source),
        ):
            with self.subTest(path=path):
                self.check_refused(lambda: tessel_duvu.unite(first, second, output), error, path)

    def test_paths_the_library_would_misread_are_refused(self):
        for path in ("in\0.bin", "in-\udcff.bin"):
            with self.subTest(path=path):
                with self.assertRaises(ValueError):
                    tessel_duvu.audio_convert(path, self.path("out.pcm"), 48000, 2)

    def test_a_name_that_is_not_utf8_is_refused_before_any_file_is_looked_at(self):
        # os.listdir shows the byte FF of a name as U+DCFF; the library would
        # name another file, so it is refused even where that name exists.
        existing = os.path.join(os.fsencode(self.dir), b"old-\xff.bin")
        with open(existing, "wb") as old:
            old.write(b"old")
        jobs = [
            ("convert", lambda output: tessel_duvu.convert(self.source, output), "the destination"),
            ("unite", lambda output: tessel_duvu.unite(self.source, self.source, output), "the output"),
            ("audio_convert", lambda output: tessel_duvu.audio_convert(self.source, output, 48000, 2), "the destination"),
        ]
        for name, job, role in jobs:
            for output, reason in ((os.fsdecode(existing), "unpaired surrogate"), (existing, "is not UTF-8")):
                with self.subTest(job=name, output=output):
                    with self.assertRaisesRegex(ValueError, f"^{role} .*old-.*{reason}"):
                        job(output)
        with self.assertRaisesRegex(ValueError, "^the source .*is not UTF-8"):
            tessel_duvu.convert(existing, self.path("out.bin"))
        self.assertEqual(os.listdir(os.fsencode(self.dir)).count(b"old-\xff.bin"), 1)
        with open(existing, "rb") as old:
            self.assertEqual(old.read(), b"old")

    def test_files_are_checked_by_their_utf8_names_whatever_the_file_system_encoding(self):
        # With an ASCII file system encoding, Python's own file functions
        # cannot name "é" and would misname UTF-8 bytes; the library names
        # files by UTF-8 all the same.
        script = (
            "import sys, tessel_duvu\n"
            "assert sys.getfilesystemencoding() == 'ascii', sys.getfilesystemencoding()\n"
            "folder = sys.argv[1]\n"
            "with tessel_duvu.convert(folder + '/vid\\u00e9o.bin', folder + '/s\\u00f6rtie.bin') as task:\n"
            "    pass\n"
            "try:\n"
            "    tessel_duvu.unite(folder.encode() + b'/vid\\xc3\\xa9o.bin', folder + '/in.bin',\n"
            "                      folder.encode() + b'/s\\xc3\\xb6rtie.bin')\n"
            "except FileExistsError as error:\n"
            "    print('refused, errno', error.errno)\n"
        )
        self.write("vidéo.bin", b"media")
        environment = dict(os.environ, PYTHONUTF8="0", PYTHONCOERCECLOCALE="0", LC_ALL="C")
        child = subprocess.run(
            [sys.executable, "-c", script, self.dir], env=environment, capture_output=True, text=True, check=False
        )
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(self.read("sörtie.bin"), b"media")
        self.assertIn("refused, errno 17", child.stdout)


class ExclusiveOutputTest(BindingTest):
    """Without overwrite the output is created exclusively before the library
    is called: of two jobs into one new output only one runs, and nothing
    planted at its name is followed."""

    def setUp(self):
        super().setUp()
        self.inputs = [self.write(f"in{seed}.bin", patterned(16 * 1024, seed)) for seed in (1, 2)]

    def converted(self, source, output):
        with tessel_duvu.convert(source, output) as task:
            task.wait(poll_interval=0.01)

    def united(self, source, output):
        tessel_duvu.unite(source, source, output)

    def test_two_jobs_racing_into_one_new_output_only_one_runs(self):
        # The first job is held just before its library call, after every
        # check, until the second, on another thread, has been refused (or
        # has started: then both would write the output).
        for job, name, copies in ((self.converted, "conv_raw", 1), (self.united, "uniteStreams", 2)):
            with self.subTest(job=job.__name__):
                output = self.path(f"{job.__name__}.bin")
                exports = self.library._exports
                call = getattr(exports, name)
                first_inside, second_done = threading.Event(), threading.Event()

                def holding(*args):
                    if not first_inside.is_set():
                        first_inside.set()
                        second_done.wait(30)
                    return call(*args)

                with mock.patch.object(exports, name, holding):
                    first = threading.Thread(target=job, args=(self.inputs[0], output))
                    first.start()
                    self.assertTrue(first_inside.wait(30))
                    try:
                        with self.assertRaisesRegex(FileExistsError, "pass overwrite=True"):
                            job(self.inputs[1], output)
                    finally:
                        second_done.set()
                        first.join()
                self.assertEqual(self.read(output), self.read(self.inputs[0]) * copies)

    def plant_link_before(self, name, output, victim):
        """Makes the library call `name` first try to plant a symbolic link to
        `victim` at `output`, as another process could between the checks
        and the converter's open."""
        exports = self.library._exports
        call = getattr(exports, name)

        def planting(*args):
            try:
                os.symlink(victim, output)
            except FileExistsError:
                pass
            return call(*args)

        return mock.patch.object(exports, name, planting)

    def test_a_link_planted_before_the_library_is_called_is_not_followed(self):
        for job, name, copies in ((self.converted, "conv_raw", 1), (self.united, "uniteStreams", 2)):
            with self.subTest(job=job.__name__):
                victim = self.write("victim.bin", b"precious")
                output = self.path(f"{job.__name__}.bin")
                with self.plant_link_before(name, output, victim):
                    job(self.inputs[0], output)
                self.assertEqual(self.read(victim), b"precious")
                self.assertFalse(os.path.islink(output))
                self.assertEqual(self.read(output), self.read(self.inputs[0]) * copies)

    def test_anything_at_the_name_is_refused_without_overwrite_and_left_alone(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        dangling = self.path("dangling.bin")
        os.symlink(self.path("target.bin"), dangling)
        linked = self.path("linked.bin")
        os.symlink(self.write("victim.bin", b"precious"), linked)
        for job in (self.converted, self.united):
            for output in (fifo, dangling, linked):
                with self.subTest(job=job.__name__, output=output):
                    with self.assertRaisesRegex(FileExistsError, "pass overwrite=True") as caught:
                        job(self.inputs[0], output)
                    self.assertEqual(caught.exception.filename, output)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertFalse(os.path.lexists(self.path("target.bin")))
        self.assertEqual(self.read("victim.bin"), b"precious")

    def test_a_refused_or_failed_job_removes_only_the_empty_output_it_created(self):
        def refused_start(output, **option):
            tessel_duvu.convert(self.inputs[0], output, "{not json", **option)

        def failed_uniting(output, **option):
            with mock.patch.dict(os.environ, {"TESSEL_STANDIN_THROW_IN": "open"}):
                tessel_duvu.unite(self.inputs[0], self.inputs[1], output, **option)

        def failed_conversion(output, **option):
            with mock.patch.dict(os.environ, {"TESSEL_STANDIN_FULL_AFTER_BYTES": "0"}):
                with tessel_duvu.convert(self.inputs[0], output, **option) as task:
                    task.wait(poll_interval=0.01)

        for job in (refused_start, failed_uniting, failed_conversion):
            with self.subTest(job=job.__name__):
                output = self.path("new.bin")
                with self.assertRaises(TesselError) as caught:
                    job(output)
                self.assertFalse(os.path.lexists(output))
                self.assertNotIn("is as it was", str(caught.exception))
                # An existing output, replaced with overwrite, stays.
                self.write("new.bin", b"old")
                with self.assertRaises(TesselError):
                    job(output, overwrite=True)
                self.assertTrue(os.path.exists(output))
                os.unlink(output)
        # What the converter wrote before failing goes, unless asked for:
        # then it is kept beside the output, and said.
        with mock.patch.dict(os.environ, {"TESSEL_STANDIN_FULL_AFTER_BYTES": "100", "TESSEL_STANDIN_CHUNK_BYTES": "64"}):
            with self.assertRaisesRegex(TesselError, "no output was left behind"):
                self.converted(self.inputs[0], self.path("part.bin"))
            self.assertFalse(os.path.lexists(self.path("part.bin.partial")))
            with self.assertRaisesRegex(TesselError, r"kept as '.*part\.bin\.partial' \(100 bytes\)"):
                with tessel_duvu.convert(self.inputs[0], self.path("part.bin"), keep_partial=True) as task:
                    task.wait(poll_interval=0.01)
        self.assertFalse(os.path.lexists(self.path("part.bin")))
        self.assertEqual(self.read("part.bin.partial"), self.read(self.inputs[0])[:100])


class TaskLifetimeTest(BindingTest):
    def test_leaving_the_block_by_an_exception_cancels_and_closes(self):
        data = patterned(8 * 1024, 1)
        for raised in (RuntimeError("leaving the block"), KeyboardInterrupt()):
            with self.subTest(raised=type(raised).__name__):
                destination = self.path(f"out-{type(raised).__name__}.bin")

                def interrupt_once_written(percent):
                    if percent > 0.0:
                        raise raised

                with slow_conversions(), self.assertRaises(type(raised)) as caught:
                    with tessel_duvu.convert(self.write("in.bin", data), destination) as task:
                        task.wait(on_progress=interrupt_once_written, poll_interval=0.01)
                self.assertTrue(task.closed)
                self.assertFalse(registered(task.id))
                note = " ".join(getattr(caught.exception, "__notes__", []))
                self.assertIn("was cancelled", note)
                self.assertIn(f"no output was left behind at {destination!r}", note)
                self.assertFalse(os.path.lexists(destination))

    def test_wait_times_out_and_the_task_goes_on(self):
        with slow_conversions():
            with tessel_duvu.convert(self.write("in.bin", patterned(8 * 1024, 2)), self.path("out.bin")) as task:
                with self.assertRaises(TimeoutError):
                    task.wait(timeout=0.05, on_progress=lambda percent: None, poll_interval=0.01)
                self.assertFalse(task.closed)
                self.assertLess(task.progress()[0], 100.0)
                task.close()

    def test_waiting_on_a_task_closed_meanwhile_says_it_was_cancelled(self):
        with slow_conversions():
            task = tessel_duvu.convert(self.write("in.bin", patterned(8 * 1024, 2)), self.path("out.bin"))
            task.close()
        with self.assertRaisesRegex(TesselError, "was cancelled"):
            task.wait()

    def test_dropped_task_is_closed_with_a_resource_warning(self):
        task = tessel_duvu.convert(self.write("in.bin", b"x"), self.path("out.bin"))
        task_id = task.id
        with self.assertWarns(ResourceWarning) as caught:
            del task
            gc.collect()
        self.assertIn(f"task {task_id}", str(caught.warning))
        self.assertFalse(registered(task_id))

    def test_closed_task_gives_no_warning(self):
        task = tessel_duvu.convert(self.write("in.bin", b"x"), self.path("out.bin"))
        task.close()
        with warnings.catch_warnings():
            warnings.simplefilter("error", ResourceWarning)
            del task
            gc.collect()

    def test_close_is_idempotent_and_queries_fail_after_it(self):
        task = tessel_duvu.convert(self.write("in.bin", b"x"), self.path("out.bin"))
        task.close()
        task.close()
        self.assertTrue(task.closed)
        self.assertIn("closed", repr(task))
        with self.assertRaises(TesselError) as caught:
            task.progress()
        self.assertEqual(caught.exception.code, tessel_duvu.E_FAILED)
        self.assertEqual(caught.exception.entry_point, "tessel_conv_getProgress_raw")

    def test_task_ids_are_distinct(self):
        source = self.write("in.bin", b"x")
        with tessel_duvu.convert(source, self.path("a.bin")) as first, tessel_duvu.convert(
            source, self.path("b.bin")
        ) as second:
            self.assertGreater(first.id, 0)
            self.assertNotEqual(first.id, second.id)


class ForkTest(BindingTest):
    """os.fork() while a conversion runs, as multiprocessing's fork start
    method does in ordinary use."""

    def wait_for_child(self, pid, seconds=30.0):
        """The child's exit status; fails the test if it has not ended in time."""
        deadline = time.monotonic() + seconds
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                return os.waitstatus_to_exitcode(status)
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                self.fail(f"the forked child had not exited after {seconds} s")
            time.sleep(0.01)

    def child_checks(self, parents_task):
        """Run in the child: 0 when all hold, else which one failed."""
        if registered(parents_task.id):
            return 10  # the parent's task is known in the child
        os.environ["TESSEL_STANDIN_DELAY_MS"] = "0"  # the child's own copy goes at full speed
        source = self.write("child-in.bin", patterned(4 * 1024, 4))
        with tessel_duvu.convert(source, self.path("child-out.bin")) as own:
            if own.id <= parents_task.id:
                return 11  # an id the parent handed out
        return 0 if self.read("child-out.bin") == patterned(4 * 1024, 4) else 12

    @unittest.skipUnless(hasattr(os, "fork"), "os.fork() is not available here")
    def test_child_forked_while_a_task_runs_inherits_none_and_exits(self):
        with slow_conversions(), tessel_duvu.convert(
            self.write("in.bin", patterned(8 * 1024, 3)), self.path("out.bin")
        ) as task:
            # Forked once the copy runs (its first KiB written), so that no
            # thread of the parent is being made at the fork: sanitizer
            # runtimes cannot start a thread in such a child.
            deadline = time.monotonic() + 30
            while task.progress()[0] == 0.0 and time.monotonic() < deadline:
                time.sleep(0.01)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)  # fork of a threaded process
                pid = os.fork()
            if pid == 0:
                status = 2
                try:
                    status = self.child_checks(task)
                finally:
                    # C's exit(): the library's teardown runs at once, the
                    # parent's interpreter state (its test runner) does not.
                    ctypes.CDLL(None).exit(status)
            self.assertEqual(self.wait_for_child(pid), 0, "10-12: a check in the child failed")
            self.assertTrue(registered(task.id))
            self.assertLess(task.progress()[0], 100.0)  # still held by the slow copy
            task.close()


class AsyncTest(BindingTest):
    def test_await_converts_and_reports_progress(self):
        data = patterned(200 * 1024, 5)
        source = self.write("in.bin", data)

        async def main():
            seen = []
            with tessel_duvu.convert(source, self.path("a.bin")) as task:
                await task
            async with tessel_duvu.convert(source, self.path("b.bin")) as task:
                await task.wait_async(on_progress=seen.append, poll_interval=0.01)
            await tessel_duvu.unite_async(self.path("a.bin"), self.path("b.bin"), self.path("ab.bin"))
            return seen, task

        seen, task = asyncio.run(main())
        self.assertEqual(seen[-1], 100.0)
        self.assertTrue(task.closed)
        self.assertEqual(self.read("ab.bin"), data + data)

    def test_cancelling_the_awaiting_task_closes_the_conversion(self):
        async def main(source, destination):
            task = tessel_duvu.convert(source, destination)
            polled = asyncio.Event()
            waiting = asyncio.create_task(task.wait_async(on_progress=lambda _: polled.set(), poll_interval=0.01))
            await polled.wait()  # the loop runs on while the task is awaited
            waiting.cancel()
            with self.assertRaises(asyncio.CancelledError) as caught:
                await waiting
            return task, caught.exception

        with slow_conversions():
            task, error = asyncio.run(main(self.write("in.bin", patterned(8 * 1024, 6)), self.path("out.bin")))
        self.assertTrue(task.closed)
        self.assertFalse(registered(task.id))
        self.assertIn("was cancelled", " ".join(getattr(error, "__notes__", [])))


class UniteAndPassThroughTest(BindingTest):
    def test_unite_gives_the_concatenation(self):
        first = self.write("é-a.bin", patterned(50 * 1024, 1))
        second = self.write("😀-b.bin", patterned(20 * 1024 + 1, 2))
        output = self.path("ab.bin")
        self.assertIsNone(tessel_duvu.unite(first, second, output))
        self.assertEqual(self.read(output), self.read(first) + self.read(second))

    def test_save_frame_forwards_the_converter_result(self):
        self.assertEqual(tessel_duvu.save_frame(0, 0, 0.0), 0)
        with self.assertRaises(TesselError) as caught:
            tessel_duvu.save_frame(-1, 0, 0.0)
        self.assertNotEqual(caught.exception.code, 0)
        self.assertEqual(caught.exception.entry_point, "tessel_saveFrameRaw")
        with self.assertRaisesRegex(ValueError, "frame_number"):
            tessel_duvu.save_frame(0, 2**32, 0.0)

    def test_audio_convert_forwards_the_converter_result(self):
        data = patterned(8 * 1024, 6)
        source = self.write("sön-😀.pcm", data)
        output = self.path("out.pcm")
        self.assertEqual(tessel_duvu.audio_convert(source, output, 48000, 2), 0)
        self.assertEqual(self.read(output), data)
        with self.assertRaises(TesselError) as caught:
            tessel_duvu.audio_convert(source, output, 0, 2, overwrite=True)
        self.assertNotEqual(caught.exception.code, 0)
        self.assertEqual(caught.exception.entry_point, "tessel_audioConvRaw")

    def test_audio_convert_checks_its_files_first(self):
        source = self.write("in.pcm", b"pcm")
        existing = self.write("old.pcm", b"old")
        for destination, error in ((existing, FileExistsError), (source, ValueError), (self.dir, IsADirectoryError)):
            with self.subTest(destination=destination):
                self.check_files_refused(lambda: tessel_duvu.audio_convert(source, destination, 48000, 2), error)
        with self.assertRaises(FileNotFoundError):
            tessel_duvu.audio_convert(self.path("missing.pcm"), self.path("out.pcm"), 48000, 2)
        self.assertEqual((self.read(existing), self.read(source)), (b"old", b"pcm"))
        self.assertEqual(tessel_duvu.audio_convert(source, existing, 48000, 2, overwrite=True), 0)
        self.assertEqual(self.read(existing), b"pcm")

    def test_audio_convert_refuses_anything_at_its_destination_without_overwrite(self):
        source = self.write("in.pcm", b"pcm")
        fifo = self.path("out.fifo")
        os.mkfifo(fifo)
        dangling = self.path("dangling.pcm")
        os.symlink(self.path("nowhere.pcm"), dangling)
        for destination in (fifo, dangling):
            with self.subTest(destination=destination):
                with self.assertRaisesRegex(FileExistsError, "already exists"):
                    tessel_duvu.audio_convert(source, destination, 48000, 2)
        self.assertFalse(os.path.lexists(self.path("nowhere.pcm")))

    def test_relative_paths_are_made_absolute_once_for_every_call(self):
        # The library is handed the names the checks looked at, whatever
        # the working folder is when the converter opens them.
        source = self.write("in.bin", b"data")
        os.chdir(self.dir)
        self.addCleanup(os.chdir, os.path.dirname(self.dir))
        exports = tessel_duvu.load()._exports
        seen = []

        def recording(name, count):
            real = getattr(exports, name)

            def call(*args):
                seen.append((name, [arg.decode("utf-16-le").rstrip("\0") for arg in args[:count]]))
                return real(*args)
            return mock.patch.object(exports, name, call)

        with recording("conv_raw", 2), recording("uniteStreams", 3), recording("audioConvRaw", 2):
            with tessel_duvu.convert("in.bin", "out.bin") as task:
                task.wait(poll_interval=0.01)
            tessel_duvu.unite("in.bin", "in.bin", "twice.bin")
            asyncio.run(tessel_duvu.unite_async("in.bin", "in.bin", "twice-async.bin"))
            tessel_duvu.audio_convert("in.bin", "out.pcm", 48000, 2)
        self.assertEqual([name for name, _ in seen], ["conv_raw", "uniteStreams", "uniteStreams", "audioConvRaw"])
        for name, paths in seen:
            self.assertTrue(paths and all(os.path.dirname(path) == self.dir for path in paths), (name, paths))
        self.assertEqual(self.read("out.bin"), b"data")
        self.assertEqual(self.read("twice-async.bin"), b"datadata")

    def check_files_refused(self, call, error):
        with self.assertRaises(error):
            call()


class LoadingAndEncodingTest(ScratchTestCase):
    def test_explicit_path_and_environment(self):
        self.assertEqual(tessel_duvu.Library(LIBRARY_PATH).path, LIBRARY_PATH)
        self.assertEqual(tessel_duvu.Library().path, LIBRARY_PATH)
        missing = os.path.join(tempfile.gettempdir(), "no-such-dir", "libnothing.so")
        with self.assertRaisesRegex(OSError, "no-such-dir"):
            tessel_duvu.Library(missing)
        with mock.patch.dict(os.environ, {tessel_duvu.LIBRARY_ENV: missing}):
            with self.assertRaisesRegex(OSError, f"no-such-dir.*{tessel_duvu.LIBRARY_ENV}"):
                tessel_duvu.Library()

    def test_not_found_names_the_variable_and_the_places_searched(self):
        with mock.patch.dict(os.environ), mock.patch(
            "tessel_duvu._native.LIBRARY_NAME", "libtessel-duvu-absent.so"
        ), mock.patch("tessel_duvu._native.LIBRARY_SONAME", "libtessel-duvu-absent.so.0"):
            os.environ.pop(tessel_duvu.LIBRARY_ENV)
            with self.assertRaises(tessel_duvu.LibraryNotFoundError) as caught:
                tessel_duvu.Library()
        message = str(caught.exception)
        self.assertIn(tessel_duvu.LIBRARY_ENV, message)
        package = os.path.dirname(tessel_duvu.__file__)
        for name in ("libtessel-duvu-absent.so.0", "libtessel-duvu-absent.so"):
            self.assertIn(repr(os.path.join(package, name)), message)
        self.assertIn("loader path", message)

    def load_from_recorded_folder(self, name):
        """A Library() of an installed package whose recorded folder holds the
        built library as `name`, with no TESSEL_DUVU_LIBRARY set."""
        os.symlink(LIBRARY_PATH, self.path(name))
        package = os.path.dirname(tessel_duvu.__file__)
        with mock.patch.dict(os.environ), mock.patch(
            "tessel_duvu._location.INSTALLED_LIBRARY_DIR", os.path.relpath(self.dir, package)
        ):
            os.environ.pop(tessel_duvu.LIBRARY_ENV)
            return tessel_duvu.Library()

    def test_an_installed_package_finds_the_library_by_its_recorded_folder(self):
        library = self.load_from_recorded_folder(tessel_duvu.LIBRARY_NAME)
        self.assertEqual(library.path, self.path(tessel_duvu.LIBRARY_NAME))

    def test_the_converter_and_logging_service_are_named_stand_ins_as_such(self):
        info = tessel_duvu.converter()
        self.assertTrue(info.is_standin)
        for library, name, what in ((info.tessel, "libtessel.so", "converter: copies bytes, converts nothing"),
                                    (info.plinth, "libplinth.so", "logging service")):
            with self.subTest(name):
                self.assertEqual(os.path.basename(library.path), name)
                self.assertTrue(os.path.isfile(library.path))
                self.assertRegex(library.standin, rf"^tessel-duvu {re.escape(tessel_duvu.__version__)} stand-in {what}")
        self.assertEqual(tessel_duvu.Library(LIBRARY_PATH).converter, info)

    def test_a_folder_with_only_the_runtime_name_serves(self):
        # What the runtime package alone installs: libtessel-duvu.so.0, no development link.
        library = self.load_from_recorded_folder(tessel_duvu.LIBRARY_SONAME)
        self.assertEqual(library.path, self.path(tessel_duvu.LIBRARY_SONAME))
        self.assertRegex(tessel_duvu.LIBRARY_SONAME, r"^libtessel-duvu\.so\.\d+$")

    def test_paths_are_nul_terminated_utf16le_with_surrogate_pairs(self):
        from tessel_duvu._native import utf16_path

        self.assertEqual(utf16_path("é😀"), b"\xe9\x00\x3d\xd8\x00\xde\x00\x00")

    def test_module_functions_show_their_real_documentation(self):
        for name in ("convert", "unite", "unite_async", "save_frame", "audio_convert"):
            with self.subTest(name=name):
                text = pydoc.render_doc(getattr(tessel_duvu, name), renderer=pydoc.plaintext)
                self.assertIn("Raises:", text)
                self.assertIn(getattr(tessel_duvu.Library, name).__doc__.split("\n")[0], text)


if __name__ == "__main__":
    unittest.main()


class QueryOutValuesTest(unittest.TestCase):
    """Queries that overlap on one thread or on two each read their own
    task's values (the binding keeps no out-values of its own: ctypes makes
    and reads them for each call)."""

    class Exports:
        """Answers a task's query with (id * 10.0, id); `during` runs inside
        the call, as a signal handler or another thread may."""

        def __init__(self):
            self.during = {}

        def conv_progress(self, task_id):
            reading = (task_id * 10.0, task_id)
            self.during.pop(task_id, lambda: None)()
            return reading

        def conv_close_raw(self, task_id):
            return tessel_duvu.OK

    def tasks(self, *ids):
        exports = self.Exports()
        tasks = [tessel_duvu.Task(exports, task_id, "in.bin", "out.bin") for task_id in ids]
        for task in tasks:
            self.addCleanup(task.close)
        return exports, tasks

    def test_a_query_made_inside_another_on_the_same_thread(self):
        exports, (outer, inner) = self.tasks(1, 2)
        inner_reading = []
        exports.during[1] = lambda: inner_reading.append(inner.progress())
        self.assertEqual(outer.progress(), (10.0, 1))
        self.assertEqual(inner_reading, [(20.0, 2)])
        self.assertEqual(outer.progress(), (10.0, 1))

    def test_a_query_made_by_another_thread_meanwhile(self):
        exports, (first, second) = self.tasks(3, 4)
        second_reading = []

        def query_on_another_thread():
            thread = threading.Thread(target=lambda: second_reading.append(second.progress()))
            thread.start()
            thread.join()

        exports.during[3] = query_on_another_thread
        self.assertEqual(first.progress(), (30.0, 3))
        self.assertEqual(second_reading, [(40.0, 4)])
