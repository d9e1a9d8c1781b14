"""Every row of the hosts' file policy (contract/file-policy.json) run
through the Python binding against the stand-ins."""

import os
import unittest

import file_policy
import tessel_duvu
from scratch import ScratchTestCase

OUTCOMES = {"exists": FileExistsError, "failed": tessel_duvu.TesselError, "changed": tessel_duvu.TesselError,
            "cancelled": tessel_duvu.TesselError}


class FilePolicyTest(ScratchTestCase):
    prefix = "tessel-duvu-policy-"

    def setUp(self):
        super().setUp()
        self.folder = os.getcwd()
        self.environment = {k: v for k, v in os.environ.items() if k.startswith("TESSEL_STANDIN_")}

    def tearDown(self):
        os.chdir(self.folder)
        for name in [k for k in os.environ if k.startswith("TESSEL_STANDIN_")]:
            del os.environ[name]
        os.environ.update(self.environment)
        super().tearDown()

    def job(self, row, paths):
        """Runs the row's job and action; returns the exception it ended with
        (None: it succeeded) and the second job's, if any."""
        options = {"overwrite": row["replace"]}
        if row.get("keepPartial"):
            options["keep_partial"] = True
        if row["job"] == "unite":
            try:
                tessel_duvu.unite(paths["input"], paths["second"], paths["output"], **options)
            except Exception as error:  # noqa: BLE001 - compared with the table
                return error, None
            return None, None
        action, at = row["action"], row.get("at")
        source, destination = paths["input"], paths["output"]
        if action == "chdir":
            os.chdir(self.dir)
            source, destination = "input.bin", "output.bin"
        try:
            task = tessel_duvu.convert(source, destination, **options)
        except Exception as error:  # noqa: BLE001
            return error, None
        second = None
        try:
            try:
                if action == "chdir":
                    os.chdir(paths["elsewhere"])
                elif action == "second-job":
                    try:
                        tessel_duvu.convert(source, destination, **options).close()
                    except Exception as error:  # noqa: BLE001
                        second = error
                elif action in ("remove-output", "replace-output"):
                    file_policy.act_on_output(row, paths)
                elif action == "cancel":
                    if at == "progress":
                        # The converter pauses a minute after each chunk.
                        while task.progress()[0] <= 0:
                            pass
                    elif at == "ended":
                        while task.progress()[0] < 100:
                            pass
                    task.close()
                task.wait()
            except Exception as error:  # noqa: BLE001
                return error, second
        finally:
            task.close()
        return None, second

    def run_row(self, row):
        paths = file_policy.lay_out(self.dir, row)
        os.environ.update(row.get("converter", {}))
        error, second = self.job(row, paths)
        os.chdir(self.folder)
        if row["outcome"] == "success":
            self.assertIsNone(error, f"{row['id']}: {error!r}")
        else:
            self.assertIsInstance(error, OUTCOMES[row["outcome"]], f"{row['id']}: {error!r}")
            file_policy.check_words(self, row, str(error))
            if "code" in row:
                self.assertEqual(error.code, row["code"])
        if "second" in row:
            self.assertIsInstance(second, OUTCOMES[row["second"]], f"{row['id']}: {second!r}")
            file_policy.check_words(self, row, str(second))
        file_policy.check_left(self, row, paths)

    def test_every_row(self):
        file_policy.run_every_row(self, "python", self.run_row)


if __name__ == "__main__":
    unittest.main()
