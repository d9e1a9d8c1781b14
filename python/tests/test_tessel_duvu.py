"""Tests of the tessel_duvu binding through the built library, whose path
comes from TESSEL_DUVU_LIBRARY."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))

import tessel_duvu  # noqa: E402
from scratch import ScratchTestCase, patterned  # noqa: E402
from tessel_duvu import TesselError  # noqa: E402


class BindingTest(ScratchTestCase):
    prefix = "tessel-duvu-py-"

    @classmethod
    def setUpClass(cls):
        cls.library = tessel_duvu.load()



class ConvertTest(BindingTest):
    def test_converts_files_with_non_ascii_and_non_bmp_names(self):
        data = patterned(300 * 1024, 9)
        for name in ("plain.bin", "vidéo-😀.bin", "日本語 𝄞 名前.bin"):
            with self.subTest(name=name):
                source = self.write("in-" + name, data)
                destination = self.path("out-" + name)
                seen = []
                with tessel_duvu.convert(source, destination, ConvPriority=2) as task:
                    self.assertEqual(task.wait(poll_interval=0.01, on_progress=seen.append), 0)
                    self.assertEqual(task.progress(), (100.0, 0))
                self.assertTrue(task.closed)
                self.assertEqual(seen[-1], 100.0)
                self.assertEqual(seen, sorted(seen))
                self.assertEqual(self.read(destination), data)

    def test_missing_input_ends_the_task_with_its_error_code(self):
        with tessel_duvu.convert(self.path("missing.bin"), self.path("out.bin")) as task:
            with self.assertRaises(TesselError) as caught:
                task.wait(poll_interval=0.01)
            percent, error_code = task.progress()
        self.assertEqual(percent, 100.0)
        self.assertNotEqual(error_code, 0)
        self.assertEqual(caught.exception.code, error_code)
        self.assertEqual(caught.exception.entry_point, "tessel_conv_getProgress_raw")

    def test_refused_starts_raise_with_the_result_code(self):
        complete = dict(tessel_duvu.DEFAULT_MEMBERS)
        without_height = {k: v for k, v in complete.items() if k != "VideoHeight"}
        cases = [
            ("fraction", {"members": {"VideoWidth": 2.5}}, 100001),
            ("text", {"members": {"AudioChannels": "2"}}, 100001),
            ("boolean", {"members": {"AcceleratorActivated": True}}, 100001),
            ("null", {"members": {"VideoId": None}}, 100001),
            ("member missing", {"arguments": without_height}, 100001),
            ("not JSON", {"arguments": "{not json"}, 100006),
        ]
        source = self.write("in.bin", b"data")
        for name, call, code in cases:
            with self.subTest(name):
                with self.assertRaises(TesselError) as caught:
                    tessel_duvu.convert(
                        source, self.path("out.bin"), call.get("arguments"), **call.get("members", {})
                    )
                self.assertEqual(caught.exception.code, code)
                self.assertEqual(caught.exception.entry_point, "tessel_conv_raw")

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
        with tessel_duvu.convert(source, self.path("out.bin"), dict(tessel_duvu.DEFAULT_MEMBERS)) as task:
            task.wait(poll_interval=0.01)
        self.assertEqual(self.read(self.path("out.bin")), data)


class TaskLifetimeTest(BindingTest):
    def test_context_manager_closes_on_exception(self):
        source = self.write("in.bin", patterned(1024, 1))
        with self.assertRaises(RuntimeError):
            with tessel_duvu.convert(source, self.path("out.bin")) as task:
                raise RuntimeError("leaving the block")
        self.assertTrue(task.closed)
        with self.assertRaises(TesselError) as caught:
            task.progress()
        self.assertEqual(caught.exception.code, tessel_duvu.E_FAILED)
        self.assertEqual(caught.exception.entry_point, "tessel_conv_getProgress_raw")

    def test_close_is_idempotent(self):
        task = tessel_duvu.convert(self.write("in.bin", b"x"), self.path("out.bin"))
        task.close()
        task.close()
        self.assertTrue(task.closed)
        self.assertIn("closed", repr(task))

    def test_task_ids_are_distinct(self):
        source = self.write("in.bin", b"x")
        with tessel_duvu.convert(source, self.path("a.bin")) as first, tessel_duvu.convert(
            source, self.path("b.bin")
        ) as second:
            self.assertGreater(first.id, 0)
            self.assertNotEqual(first.id, second.id)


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

    def test_audio_convert_forwards_the_converter_result(self):
        data = patterned(8 * 1024, 6)
        source = self.write("sön-😀.pcm", data)
        output = self.path("out.pcm")
        self.assertEqual(tessel_duvu.audio_convert(source, output, 48000, 2), 0)
        self.assertEqual(self.read(output), data)
        with self.assertRaises(TesselError) as caught:
            tessel_duvu.audio_convert(self.path("missing.pcm"), output, 48000, 2)
        self.assertNotEqual(caught.exception.code, 0)
        self.assertEqual(caught.exception.entry_point, "tessel_audioConvRaw")


class LoadingAndEncodingTest(unittest.TestCase):
    def test_explicit_path_and_environment(self):
        path = os.environ[tessel_duvu.LIBRARY_ENV]
        self.assertEqual(tessel_duvu.Library(path).path, path)
        self.assertEqual(tessel_duvu.Library().path, path)
        with self.assertRaises(OSError):
            tessel_duvu.Library(os.path.join(tempfile.gettempdir(), "no-such-dir", "libnothing.so"))

    def test_paths_are_nul_terminated_utf16le_with_surrogate_pairs(self):
        buffer = tessel_duvu._path_buffer("é😀")
        self.assertEqual(buffer.raw[:8], b"\xe9\x00\x3d\xd8\x00\xde\x00\x00")


if __name__ == "__main__":
    unittest.main()
