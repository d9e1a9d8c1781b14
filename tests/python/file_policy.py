"""The hosts' file policy (contract/file-policy.json) for the Python-driven
suites: each scenario's files laid out in a folder, and the files a host
left there checked against the row. Each host's runner does the job its
own way and calls these."""

import json
import os
import re
import stat

HERE = os.path.dirname(os.path.abspath(__file__))
POLICY_FILE = os.path.join(HERE, os.pardir, os.pardir, "contract", "file-policy.json")

with open(POLICY_FILE, encoding="utf-8") as _file:
    POLICY = json.load(_file)

INPUT = bytes(i % 251 for i in range(300000))
SECOND = b"u" * 1000
OLD = b"precious old output\n"
OTHER = b"other\n"

# A hidden file of a host's own beside an output.
HIDDEN = re.compile(r"^\..*\.[a-z0-9]{6}\.tessel-part$")


def scenarios(host):
    """(row, reason to skip or None) of each scenario, for `host` ("tool",
    "python", "node", "dotnet")."""
    for row in POLICY["scenarios"]:
        hosts = row.get("hosts")
        reason = None if hosts is None or host in hosts else f"the row is for {', '.join(hosts)} only"
        yield row, reason


def run_every_row(test, host, run_row, skip=lambda row: None):
    """Runs `run_row(row)` for each scenario of `host`, each as a subtest of
    `test` with a fresh fixture (its tearDown, then setUp); a row for other
    hosts, or one `skip(row)` gives a reason for, is skipped with it."""
    for row, reason in scenarios(host):
        with test.subTest(row["id"]):
            reason = reason or skip(row)
            if reason:
                test.skipTest(reason)
            test.tearDown()
            test.setUp()
            run_row(row)


def expected_status(row, host, outcome=None):
    """What the table says `host` gives for the row's outcome (or `outcome`)."""
    return POLICY["outcomes"][outcome or row["outcome"]][host]


def lay_out(folder, row):
    """Makes the row's files in `folder`; returns the paths by role:
    input, second, output (and, for "chdir", the second folder)."""
    paths = {"input": os.path.join(folder, "input.bin"), "second": os.path.join(folder, "second.bin"),
             "output": os.path.join(folder, "output.bin"), "target": os.path.join(folder, "target.bin")}
    with open(paths["input"], "wb") as file:
        file.write(INPUT)
    with open(paths["second"], "wb") as file:
        file.write(SECOND)
    before = row["before"]
    if before == "file":
        with open(paths["output"], "wb") as file:
            file.write(OLD)
        os.chmod(paths["output"], 0o640)
    elif before == "symlink":
        with open(paths["target"], "wb") as file:
            file.write(OLD)
        os.symlink("target.bin", paths["output"])
    elif before == "dangling":
        os.symlink("nowhere.bin", paths["output"])
    elif before == "fifo":
        os.mkfifo(paths["output"])
    if row["action"] == "chdir":
        elsewhere = os.path.join(folder, "elsewhere")
        os.mkdir(elsewhere)
        with open(os.path.join(elsewhere, "input.bin"), "wb") as file:
            file.write(OTHER)
        with open(os.path.join(elsewhere, "output.bin"), "wb") as file:
            file.write(OLD)
        paths["elsewhere"] = elsewhere
    return paths


def new_bytes(row):
    return INPUT + SECOND if row["job"] == "unite" else INPUT


def read(path):
    with open(path, "rb") as file:
        return file.read()


def check_words(test, row, message):
    for word in row.get("words", []):
        test.assertIn(word.lower(), message.lower(), f"{row['id']}: the message lacks {word!r}")


def check_left(test, row, paths, permissions=True):
    """What is at the output's name and beside it is what the row says."""
    output = paths["output"]
    left = row["left"]
    where = f"{row['id']}: {output}"
    if left == "none":
        test.assertFalse(os.path.lexists(output), f"{where} is there")
    elif left == "fifo":
        test.assertTrue(stat.S_ISFIFO(os.lstat(output).st_mode), f"{where} is no FIFO")
    elif left == "link":
        test.assertTrue(os.path.islink(output), f"{where} is no link")
        test.assertEqual(os.readlink(output), "target.bin" if row["before"] == "symlink" else "nowhere.bin")
    else:
        test.assertTrue(stat.S_ISREG(os.lstat(output).st_mode), f"{where} is no regular file")
        wanted = {"new": new_bytes(row), "old": OLD, "other": OTHER}[left]
        got = read(output)
        test.assertEqual((len(got), got == wanted), (len(wanted), True), f"{where} holds other bytes")
        if permissions and left == "new" and row["before"] == "file" and row["action"] == "none":
            # The result keeps the permissions of the file it replaced.
            test.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o640, where)
    if "target" in row:
        test.assertEqual(read(paths["target"]), OLD, f"{row['id']}: the link's target changed")
    partial = output + ".partial"
    if "partial" not in row:
        test.assertFalse(os.path.lexists(partial), f"{row['id']}: {partial} is there")
    else:
        data = read(partial)
        test.assertTrue(new_bytes(row).startswith(data), f"{row['id']}: {partial} is no prefix of the input")
        if row["partial"] == "prefix":
            test.assertGreater(len(data), 0)
        else:
            test.assertEqual(len(data), row["partial"])
    folder = os.path.dirname(output)
    hidden = [name for name in os.listdir(folder) if HIDDEN.match(name)]
    test.assertEqual(hidden, [], f"{row['id']}: hidden files left in {folder}")
    if "elsewhere" in paths:
        test.assertEqual(read(os.path.join(paths["elsewhere"], "input.bin")), OTHER)
        test.assertEqual(read(os.path.join(paths["elsewhere"], "output.bin")), OLD,
                         f"{row['id']}: the second folder's output was written")


def act_on_output(row, paths):
    """The row's change to the output's name during the job."""
    if row["action"] == "remove-output":
        os.remove(paths["output"])
    elif row["action"] == "replace-output":
        other = paths["output"] + ".other"
        with open(other, "wb") as file:
            file.write(OTHER)
        os.replace(other, paths["output"])
