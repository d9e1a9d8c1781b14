"""scripts/lib/release-artifacts.py against fixture dist/ folders made from
the release's own list: the whole release passes; a missing file, a file
the list does not name, a NuGet package or npm stand-ins package lacking a
platform, the binding lacking a platform package fail, each named; the
options that leave platforms out, and --only, ask for just the rest."""
import io
import json
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "lib", "release-artifacts.py")
VERSION = "9.8.7"
with open(os.path.join(ROOT, "contract", "release-artifacts.json"), encoding="utf-8") as f:
    DATA = json.load(f)
PLATFORMS = {p["name"]: p for p in DATA["platforms"]}


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


def listed(*options):
    result = run("list", VERSION, *options)
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


def add_tar(archive, name, data=b""):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    archive.addfile(info, io.BytesIO(data))


def make_dist(dist, options=(), skip_platform=None):
    """Every file of the list, packages holding what they carry (less skip_platform's)."""
    left_out = [p for p in PLATFORMS.values() if p.get("leave_out") in options]
    carried = [p for p in PLATFORMS.values() if p not in left_out and p["name"] != skip_platform]
    for path in listed(*[f"--leave-out={o}" for o in options]):
        full = os.path.join(dist, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if path.endswith(".nupkg"):
            with zipfile.ZipFile(full, "w") as archive:
                for platform in carried:
                    if "nuget" in platform:
                        archive.writestr(f"runtimes/{platform['nuget']}/native/lib", b"")
        elif path.startswith("npm/tessel-duvu-standins-") or path == f"npm/tessel-duvu-{VERSION}.tgz":
            npm = [p["npm"] for p in carried if "npm" in p]
            with tarfile.open(full, "w:gz") as archive:
                if "standins" in path:
                    manifest = {"name": "tessel-duvu-standins", "cpu": sorted({n.split("-")[1] for n in npm})}
                    for name in npm:
                        add_tar(archive, f"package/{name}/" + ("tessel.dll" if name.startswith("win32") else "libtessel.so"))
                else:
                    manifest = {"name": "tessel-duvu", "optionalDependencies": {f"@tessel-duvu/{n}": VERSION for n in npm}}
                add_tar(archive, "package/package.json", json.dumps(manifest).encode())
        else:
            open(full, "wb").close()


class ReleaseArtifacts(unittest.TestCase):
    def setUp(self):
        self.dist = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dist]))

    def check(self, *options):
        return run("check", self.dist, VERSION, *options)

    def test_the_whole_release_passes(self):
        make_dist(self.dist)
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_missing_or_unlisted_file_is_named(self):
        make_dist(self.dist)
        cases = [  # (what is done to the fixture, the message)
            ("remove", f"python/tessel_duvu-{VERSION}-py3-none-manylinux_2_31_aarch64.whl", "missing: "),
            ("remove", f"windows/tessel-duvu-{VERSION}-windows-x86.zip", "missing: "),
            ("remove", f"deb/i386/tessel-duvu-standins_{VERSION}_i386.deb", "missing: "),
            ("add", "npm/tessel-duvu-linux-riscv64-9.8.7.tgz", "not in the release's list"),
        ]
        for action, path, message in cases:
            with self.subTest(path=path):
                full = os.path.join(self.dist, path)
                os.remove(full) if action == "remove" else open(full, "wb").close()
                result = self.check()
                self.assertEqual(result.returncode, 1)
                self.assertIn(message + path if message == "missing: " else path, result.stderr)
                open(full, "wb").close() if action == "remove" else os.remove(full)

    def test_a_package_lacking_a_platform_it_carries_is_named(self):
        make_dist(self.dist, skip_platform="linux-arm64")
        result = self.check()
        self.assertEqual(result.returncode, 1)
        for text in (f"tessel-duvu.{VERSION}.nupkg has no runtimes/linux-arm64/native/",
                     f"tessel-duvu-standins-{VERSION}.tgz has no linux-arm64/libtessel.so",
                     f"tessel-duvu-{VERSION}.tgz does not depend on @tessel-duvu/linux-arm64"):
            self.assertIn(text, result.stderr)

    def test_options_leave_their_platforms_out(self):
        for options in (["--leave-out=--no-windows"], ["--leave-out=--no-arm64"],
                        ["--leave-out=--no-windows", "--leave-out=--no-arm64"]):
            with self.subTest(options=options):
                subprocess.run(["rm", "-rf", self.dist])
                os.makedirs(self.dist)
                make_dist(self.dist, [o.split("=", 1)[1] for o in options])
                result = self.check(*options)
                self.assertEqual(result.returncode, 0, result.stderr)
                # ...and without the option the same folder is short.
                self.assertEqual(self.check().returncode, 1)
        files = listed("--leave-out=--no-windows")
        self.assertFalse([f for f in files if "windows" in f or "win32" in f])

    def test_only_is_one_ecosystems_linux_x64_files(self):
        self.assertEqual(listed("--only", "nuget"),
                         [f"nuget/tessel-duvu-standins.{VERSION}.nupkg", f"nuget/tessel-duvu.{VERSION}.nupkg",
                          f"nuget/tessel-duvu.{VERSION}.snupkg"])
        self.assertEqual(listed("--only", "wheel"),
                         [f"python/tessel-duvu-{VERSION}.tar.gz", f"python/tessel_duvu-{VERSION}-py3-none-linux_x86_64.whl",
                          f"python/tessel_duvu_standins-{VERSION}-py3-none-linux_x86_64.whl"])
        self.assertNotEqual(run("list", VERSION, "--only", "rpm").returncode, 0)


if __name__ == "__main__":
    unittest.main()
