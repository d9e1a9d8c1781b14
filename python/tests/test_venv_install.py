"""pip installs the package into a fresh virtual environment, offline and
without build isolation, from Debian's wheels of pip, setuptools and wheel;
the installed copy is typed, has its version and converts a file."""

import glob
import json
import os
import shutil
import subprocess
import sys
import unittest

from scratch import ScratchTestCase, patterned

SOURCE = os.environ["TESSEL_DUVU_PYTHON_SOURCE"]
VERSION = os.environ["TESSEL_DUVU_VERSION"]
WHEELS = "/usr/share/python-wheels"

# What the installed package reports, run from outside the source tree.
PROBE = """
import json, os, sys
import tessel_duvu
package = os.path.dirname(tessel_duvu.__file__)
with tessel_duvu.convert(sys.argv[1], sys.argv[2]) as task:
    pass
print(json.dumps({"version": tessel_duvu.__version__, "package": package,
                  "typed": os.path.exists(os.path.join(package, "py.typed"))}))
"""


def wheel(name):
    found = sorted(glob.glob(os.path.join(WHEELS, f"{name}-*.whl")))
    if not found:
        raise AssertionError(f"no {name} wheel in {WHEELS}: bash scripts/setup.sh installs python3-{name}-whl")
    return found[-1]


class VenvInstallTest(ScratchTestCase):
    def run_checked(self, *command, **options):
        result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
        self.assertEqual(result.returncode, 0, f"{' '.join(command)}\n{result.stdout}\n{result.stderr}")
        return result.stdout

    def test_pip_installs_offline_into_a_fresh_venv(self):
        # A copy, so that the build leaves nothing in the source tree.
        os.mkdir(self.path("python"))
        for name in ("pyproject.toml", "README.md"):
            shutil.copy(os.path.join(SOURCE, name), self.path("python"))
        shutil.copytree(
            os.path.join(SOURCE, "tessel_duvu"),
            self.path("python/tessel_duvu"),
            ignore=shutil.ignore_patterns("__pycache__"),
        )
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
        env.update(PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1", PYTHONNOUSERSITE="1")
        data = patterned(100 * 1024, 7)
        source_file = self.write("in.bin", data)
        for way in ("system site packages", "seeded from the wheels"):
            with self.subTest(way):
                venv = self.path(way.replace(" ", "-"))
                python, pip = (os.path.join(venv, "bin", name) for name in ("python", "pip"))
                if way == "system site packages":
                    # As the README says, from the folder that holds python/.
                    self.run_checked(sys.executable, "-m", "venv", "--system-site-packages", venv, env=env)
                else:
                    self.run_checked(sys.executable, "-m", "venv", "--without-pip", venv, env=env)
                    seeds = [wheel("pip"), wheel("setuptools"), wheel("wheel")]
                    self.run_checked(python, os.path.join(seeds[0], "pip"), "install", "--no-index", *seeds, env=env)
                self.run_checked(pip, "install", "--no-index", "--no-build-isolation", "./python", env=env, cwd=self.dir)

                report = json.loads(
                    self.run_checked(python, "-c", PROBE, source_file, self.path("out.bin"), env=env, cwd=self.dir)
                )
                self.assertEqual(report["version"], VERSION)
                self.assertTrue(report["package"].startswith(venv), report["package"])
                self.assertTrue(report["typed"])
                self.assertEqual(self.read("out.bin"), data)
                os.remove(self.path("out.bin"))
                shutil.rmtree(self.path("python/build"), ignore_errors=True)

if __name__ == "__main__":
    unittest.main()
