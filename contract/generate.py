#!/usr/bin/env python3
"""Writes the contract's tables into every host from contract/contract.json,
or checks that they are what it would write.

    python3 contract/generate.py            check; exit 1 naming each table that differs
    python3 contract/generate.py --write    rewrite the tables in place

A table lives between two marker lines in its file, in that file's comment
syntax, for instance

    # contract:codes (generated from contract/contract.json by contract/generate.py)
    ...
    # /contract:codes

in Python, and `<!-- contract:codes -->` ... `<!-- /contract:codes -->` in
Markdown. Only the lines between the markers are generated; the rest of the
file is left as it is. The header's function comments are generated from
their `@return` line to the end of the comment.

Markdown tables may stand in README.md, any file under docs/ or a package
page (MARKDOWN_FILES): each block found there is checked, and each table must
stand somewhere among them. Besides the contract, the Markdown tables are
written from the public header (the entry points), the log catalogue (the
log messages) and the release's list of artifacts and their platforms
(contract/release-artifacts.json).
"""

from __future__ import annotations

import argparse
import difflib
import glob
import json
import os
import re
import sys
import textwrap
from typing import Callable, Dict, Iterator, List, Optional, Sequence, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
CONTRACT = "contract/contract.json"
# The hosts' file policy: one row a scenario, run by each host's suite.
FILE_POLICY = "contract/file-policy.json"
NOTE = f"generated from {CONTRACT} by contract/generate.py"

Lines = List[str]


class Contract:
    """The contract file, with the look-ups the renderers share."""

    def __init__(self, data: dict) -> None:
        self.codes: List[dict] = data["codes"]
        self.results: List[dict] = data["results"]
        self.members: List[dict] = data["members"]
        self.blocks: Dict[str, dict] = data["blocks"]
        self.types: Dict[str, str] = data["types"]
        self.by_name = {code["name"]: code for code in self.codes}
        self.policy: dict = data.get("filePolicy", {"scenarios": []})
        # Set by main: the release's platforms and the header's entry points.
        self.platforms: List[dict] = []
        self.ecosystems: Dict[str, dict] = {}
        self.entry_points: List[Tuple[str, List[str], str]] = []
        self.log_sites: List[Tuple[int, int, str]] = []
        self._check()

    def _check(self) -> None:
        names = [member["name"] for member in self.members]
        if len(names) != 16 or len(set(names)) != 16:
            raise SystemExit(f"{CONTRACT}: sixteen distinct members expected, found {len(set(names))}")
        for result in self.results:
            for entry in result["codes"]:
                if entry["code"] not in self.by_name:
                    raise SystemExit(f"{CONTRACT}: {result['of']} names an unknown code {entry['code']}")
        for member in self.members:
            if member["type"] not in self.types:
                raise SystemExit(f"{CONTRACT}: {member['name']} has an unknown type {member['type']}")
        check_policy(self.policy)

    def value(self, name: str) -> int:
        return self.by_name[name]["value"]

    def default_document(self) -> str:
        return "{" + ",".join(f'"{m["name"]}":{m["default"]}' for m in self.members) + "}"

    def listed(self, result: dict) -> Iterator[Tuple[dict, str]]:
        """(code, text) of each code `result` lists: the short text hosts show."""
        for entry in result["codes"]:
            yield self.by_name[entry["code"]], entry["text"]

    def documented(self, result: dict) -> Iterator[Tuple[dict, str]]:
        """(code, text) of each code `result` lists, with the detail the
        reference documentation adds."""
        for entry in result["codes"]:
            detail = entry.get("detail")
            yield self.by_name[entry["code"]], entry["text"] + (f"; {detail}" if detail else "")

    @staticmethod
    def unlisted(result: dict) -> str:
        """What any other code means for `result`."""
        return result.get("otherwise") or f"not a result of {result['of']}"

    def goes_to(self, member: dict) -> str:
        if member["block"] == "option":
            return f'the transcoder option "{member["name"]}"'
        if member["block"] == "switch":
            return "the factory's acceleration switch"
        return f"{member['block']} block, offset {member['offset']}"

    def stored_as(self, member: dict) -> str:
        text = self.types[member["type"]]
        return text + ", sent as decimal text" if member["block"] == "option" else text


# ---------------------------------------------------------------- helpers


def wrap(text: str, width: int, first: str, rest: str) -> Lines:
    return textwrap.wrap(text, width=width, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def single_quoted(text: str) -> str:
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def double_quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def long_literal(head: str, text: str, tail: str, quote: Callable[[str], str], joiner: str,
                 width: int = 110, wrap_in_parens: bool = False) -> Lines:
    """`head` + the literal `text` + `tail`, on several lines when one is too long:
    pieces joined by `joiner` (" +" in JavaScript and C#, "" in Python within parentheses)."""
    if len(head) + len(quote(text)) + len(tail) <= width:
        return [head + quote(text) + tail]
    indent = " " * (len(head) - len(head.lstrip()) + 4)
    pieces = textwrap.wrap(text, width=width - len(indent) - 4, drop_whitespace=False,
                           break_long_words=False, break_on_hyphens=False)
    if wrap_in_parens:
        return [head + "("] + [indent + quote(piece) for piece in pieces] + [indent[:-4] + ")" + tail]
    lines = [head.rstrip()] + [indent + quote(piece) + joiner for piece in pieces]
    lines[-1] = lines[-1][:len(lines[-1]) - len(joiner)] + tail
    return lines


def short_name(code: dict) -> str:
    """TESSEL_E_UNITE_FAILED -> E_UNITE_FAILED (Python, Node.js)."""
    return code["name"][len("TESSEL_"):]


def pascal_name(code: dict) -> str:
    """TESSEL_E_UNITE_FAILED -> UniteFailed, TESSEL_OK -> Ok (.NET)."""
    name = re.sub(r"^TESSEL_(E_)?", "", code["name"])
    return "".join(part.capitalize() for part in name.split("_"))


def c_value(value: int) -> str:
    return f"({value})" if value < 0 else str(value)


def capitalised(text: str) -> str:
    return text[:1].upper() + text[1:]


# ---------------------------------------------------------------- C header


def header_codes(c: Contract) -> Lines:
    out: Lines = []
    for code in c.codes:
        out += wrap(code["doc"], 78, "/** ", " *  ")
        out[-1] += " */"
        out.append(f"#define {code['name']} {c_value(code['value'])}")
    out += [
        "",
        "/** Which call a code came from, for tessel_result_text(). */",
        "typedef enum tessel_result_of {",
    ]
    for index, result in enumerate(c.results):
        comma = "," if index + 1 < len(c.results) else ""
        out.append(f"    {result['enum']} = {index}{comma} /**< {result['doc']} */")
    out += [
        "} tessel_result_of;",
        "",
        "/**",
        " * What a code means as the result of a call, in a few words.",
        " *",
        " * @param of    the call the code came from.",
        " * @param code  the code it returned (or, for TESSEL_RESULT_OF_TASK, wrote).",
        " * @return a static NUL-terminated UTF-8 text, never NULL.",
        " */",
        "static inline const char* tessel_result_text(tessel_result_of of, int code) {",
        "    switch (of) {",
    ]
    for result in c.results:
        out.append(f"    case {result['enum']}:")
        for code, text in c.listed(result):
            out.append(f"        if (code == {code['name']})")
            out += c_return("            return ", text)
        out += c_return("        return ", c.unlisted(result))
    out += [
        "    }",
        '    return "not a call of this library";',
        "}",
        "",
        "/** The default argument document: all sixteen members, with the values",
        " *  the hosts send for the members they are not given. */",
        "#define TESSEL_DEFAULT_ARGUMENTS_JSON \\",
    ]
    pieces = [f'"{m["name"]}":{m["default"]}' for m in c.members]
    rows = [("{" if i == 0 else "") + ",".join(pieces[i:i + 4]) + ("," if i + 4 < len(pieces) else "}")
            for i in range(0, len(pieces), 4)]
    for index, row in enumerate(rows):
        tail = " \\" if index + 1 < len(rows) else ""
        out.append(f"    {double_quoted(row)}{tail}")
    return out


def c_return(head: str, text: str) -> Lines:
    """`head` and `text` as a C string, split into adjacent literals to keep lines short."""
    pieces = textwrap.wrap(text, width=96 - len(head), drop_whitespace=False,
                           break_long_words=False, break_on_hyphens=False)
    lines = [head + double_quoted(pieces[0])]
    lines += [" " * len(head) + double_quoted(piece) for piece in pieces[1:]]
    lines[-1] += ";"
    return lines


def header_returns(c: Contract, result: dict) -> Lines:
    """The @return paragraph of an entry point's comment."""
    out = [" * @return"]
    for code, text in c.documented(result):
        out += wrap(f"- {code['value']} ({code['name']}): {text}.", 78, " *   ", " *     ")
    if result.get("otherwise"):
        out += wrap(f"- any other code: {result['otherwise']}.", 78, " *   ", " *     ")
    return out


def rewrite_header_returns(c: Contract, text: str, path: str) -> str:
    for result in c.results:
        if result["of"] == "task":
            continue
        declaration = text.find(f"TESSEL_DUVU_CALL {result['of']}(")
        start = text.rfind("/**", 0, declaration)
        end = text.rfind("*/", 0, declaration)
        if declaration < 0 or start < 0 or end < start:
            raise Failure(f"{path}: no comment before the declaration of {result['of']}")
        comment = text[start:end]
        at = comment.find(" * @return")
        if at < 0:
            raise Failure(f"{path}: the comment of {result['of']} has no @return")
        rendered = "\n".join(header_returns(c, result)) + "\n "
        text = text[:start + at] + rendered + text[end:]
    return text


# ---------------------------------------------------------------- Markdown


def markdown_codes(c: Contract) -> Lines:
    out = ["| Call | Code | Meaning |", "|---|---|---|"]
    for result in c.results:
        call = ("a task's `errorCode`" if result["of"] == "task" else f"`{result['of']}`")
        for code, text in c.documented(result):
            out.append(f"| {call} | {code['value']} `{code['name']}` | {text} |")
            call = ""
        if result.get("otherwise"):
            out.append(f"| {call} | any other | {result['otherwise']} |")
    return out


def markdown_members(c: Contract) -> Lines:
    """The members for users: default, what each sets, what the library keeps of it."""
    out = ["| Member | Default | What it sets | Kept as |", "|---|---:|---|---|"]
    for m in c.members:
        sets = m["description"]
        if m["block"] == "option":
            sets += f": {c.goes_to(m)}"
        elif m["block"] == "switch":
            sets = c.goes_to(m)
        if m.get("createTranscoder"):
            sets += " (also passed to `createTranscoder`)"
        out.append(f"| `{m['name']}` | {m['default']} | {sets} | {c.stored_as(m)} |")
    return out


def markdown_layout(c: Contract) -> Lines:
    """The members for contributors: where each lands in the parameter blocks."""
    out = ["| Member | Goes to | Stored as |", "|---|---|---|"]
    for m in c.members:
        out.append(f"| `{m['name']}` | {c.goes_to(m)} | {c.stored_as(m)} |")
    return out


def check_policy(policy: dict) -> None:
    """Each scenario names a known before, action, hold point, outcome and
    what is left, and no id twice."""
    seen = set()
    for row in policy["scenarios"]:
        where = f"{FILE_POLICY}: scenario {row.get('id')!r}"
        if row["id"] in seen:
            raise SystemExit(f"{where} is there twice")
        seen.add(row["id"])
        for key, known in (("before", "before"), ("action", "actions"), ("outcome", "outcomes"), ("left", "left")):
            if row[key] not in policy[known]:
                raise SystemExit(f"{where}: unknown {key} {row[key]!r}")
        if row.get("at", "started") not in policy["at"]:
            raise SystemExit(f"{where}: unknown hold point {row['at']!r}")
        if row.get("second", "exists") not in policy["outcomes"]:
            raise SystemExit(f"{where}: unknown outcome of the second job {row['second']!r}")
        if row["job"] not in ("convert", "unite"):
            raise SystemExit(f"{where}: unknown job {row['job']!r}")


def markdown_file_policy(c: Contract) -> Lines:
    """The hosts' file policy: the scenarios, then what each outcome is in each host."""
    policy = c.policy
    out = ["| Scenario | Job | Output before | Replace | Converter | Action | Outcome | Left at the name | Why |",
           "|---|---|---|---|---|---|---|---|---|"]
    for row in policy["scenarios"]:
        converter = ", ".join(f"`{k[len('TESSEL_STANDIN_'):]}={v}`" for k, v in row.get("converter", {}).items())
        action = row["action"] if row["action"] == "none" else f"{row['action']} ({row.get('at', 'started')})"
        outcome = row["outcome"] + (f" {row['code']}" if "code" in row else "")
        if "second" in row:
            outcome += f"; the second job: {row['second']}"
        if row.get("words"):
            outcome += "; says " + ", ".join(f"\"{w}\"" for w in row["words"])
        left = row["left"]
        if "target" in row:
            left += f" (its target: {row['target']})"
        if "partial" in row:
            partial = "a prefix of the input" if row["partial"] == "prefix" else f"{row['partial']} bytes of the input"
            left += f"; OUTPUT.partial: {partial}"
        replace = "yes" if row["replace"] else "no"
        if row.get("keepPartial"):
            replace += ", keep partial"
        hosts = f" (only {', '.join(row['hosts'])})" if "hosts" in row else ""
        out.append(f"| `{row['id']}`{hosts} | {row['job']} | {row['before']} | {replace} | {converter or '—'} | "
                   f"{action} | {outcome} | {left} | {row['why']} |")
    out += ["", "| Outcome | tessel-convert | Python | Node.js | .NET |", "|---|---|---|---|---|"]
    for name, hosts in policy["outcomes"].items():
        out.append(f"| {name} | {hosts['tool']} | {hosts['python']} | {hosts['node']} | {hosts['dotnet']} |")
    out += ["", "| Term | Meaning |", "|---|---|"]
    for group in ("files", "before", "actions", "at", "left"):
        for name, text in policy[group].items():
            out.append(f"| {name} | {text} |")
    return out


def markdown_entry_points(c: Contract) -> Lines:
    """The six declarations of the public header, each with its first line of documentation."""
    out = ["| Function | Parameters | What it does |", "|---|---|---|"]
    for name, parameters, summary in c.entry_points:
        listed = ", ".join(f"`{p}`" for p in parameters)
        out.append(f"| `{name}` | {listed} | {summary} |")
    return out


def markdown_log_sites(c: Contract) -> Lines:
    """Every message the library writes: its level, line number and first text piece."""
    out = ["| Level | Line | The message begins |", "|---:|---:|---|"]
    for level, line, text in c.log_sites:
        shown = text.replace("|", "\\|")
        out.append(f"| {level} | {line} | \"{shown}\" |")
    return out


def catalogue_sites(catalogue: str) -> List[Tuple[int, int, str]]:
    """(level, line, text) of each site of the log catalogue, in its order."""
    levels = {name: int(value) for name, value in
              re.findall(r"inline constexpr int (k\w+) = (\d+);", catalogue)}
    sites = []
    for level, line, text in re.findall(r"inline constexpr Site k\w+\{(k\w+), (\d+),\s*\"((?:[^\"\\\\]|\\\\.)*)\"\};",
                                        catalogue):
        sites.append((levels[level], int(line), text))
    return sites


def _platform_rows(c: Contract, key: str) -> List[dict]:
    return [p for p in c.platforms if p.get(key)]


def _label(p: dict) -> str:
    """A platform's short name: its title without what stands in brackets."""
    return p["title"].split(" (")[0]


def _archive(c: Contract, p: dict) -> str:
    """The name of the platform's install tree (tarball) or Windows zip, or ""."""
    for ecosystem in ("tarball", "windows"):
        for entry in c.ecosystems.get(ecosystem, {}).get("files", []):
            if p["name"] in entry.get("platforms", []):
                values = {k: v for k, v in p.items() if isinstance(v, str)}
                return os.path.basename(entry["file"].format(**{**values, "version": "VERSION"}))
    return ""


def markdown_platforms(c: Contract) -> Lines:
    """Every platform of a release with each ecosystem's artifact for it."""
    out = ["| Platform | C / C++ | Python wheel | npm | NuGet | Debian |", "|---|---|---|---|---|---|"]
    for p in c.platforms:
        archive = _archive(c, p)
        cells = [f"`{archive}`" if archive else "", f"`{p['wheel']}`" if p.get("wheel") else "",
                 f"`@tessel-duvu/{p['npm']}`" if p.get("npm") else "",
                 f"`runtimes/{p['nuget']}/native`" if p.get("nuget") else "",
                 f"`{p['debian']}` (`dist/deb/{p['deb_dir']}`)" if p.get("debian") else ""]
        out.append(f"| {_label(p)} | " + " | ".join(cell or "—" for cell in cells) + " |")
    return out


def markdown_platforms_python(c: Contract) -> Lines:
    return [f"- {_label(p)}: `tessel_duvu-VERSION-py3-none-{p['wheel']}.whl`" for p in _platform_rows(c, "wheel")]


def markdown_platforms_npm(c: Contract) -> Lines:
    """npm's names: the package @tessel-duvu/OS-CPU is for that os and cpu."""
    out = ["| Platform | Package | `os` | `cpu` |", "|---|---|---|---|"]
    for p in _platform_rows(c, "npm"):
        os_name, cpu = p["npm"].split("-")
        out.append(f"| {_label(p)} | `@tessel-duvu/{p['npm']}` | `{os_name}` | `{cpu}` |")
    return out


def markdown_platforms_nuget(c: Contract) -> Lines:
    return [f"- {_label(p)}: `runtimes/{p['nuget']}/native/`" for p in _platform_rows(c, "nuget")]


def header_entry_points(header: str) -> List[Tuple[str, List[str], str]]:
    """(name, parameter names, first sentence of its comment) of each entry point the header declares."""
    found = []
    pattern = re.compile(r"/\*\*\n((?:(?!\*/).)*?)\*/\nTESSEL_DUVU_API int TESSEL_DUVU_CALL (\w+)\(([^)]*)\);", re.S)
    for match in pattern.finditer(header):
        comment = " ".join(line.strip().lstrip("*").strip() for line in match.group(1).splitlines())
        summary = comment.split("@")[0].strip()
        parameters = [" ".join(p.split()) for p in match.group(3).split(",")]
        found.append((match.group(2), parameters, summary))
    return found


# ---------------------------------------------------------------- Python


def python_codes(c: Contract) -> Lines:
    out: Lines = []
    for code in c.codes:
        out += wrap(code["doc"], 100, "#: ", "#: ")
        out.append(f"{short_name(code)} = {code['value']}")
    out += ["", "#: What each code means, by the call that gave it (\"task\": a task's error code).",
            "MEANINGS: Mapping[str, Mapping[int, str]] = {"]
    for result in c.results:
        out.append(f"    {double_quoted(result['of'])}: {{")
        for code, text in c.listed(result):
            out += long_literal(f"        {short_name(code)}: ", text, ",", double_quoted, "", wrap_in_parens=True)
        out.append("    },")
    out += ["}", "", "#: What a code that MEANINGS does not list means, by the call that gave it.",
            "OTHERWISE: Mapping[str, str] = {"]
    for result in c.results:
        out.append(f"    {double_quoted(result['of'])}: {double_quoted(c.unlisted(result))},")
    out.append("}")
    return out


def python_members(c: Contract) -> Lines:
    out = ["#: The complete default argument document: all sixteen members, in the order",
           "#: the library checks them.",
           "DEFAULT_MEMBERS: Mapping[str, int] = {"]
    out += [f"    {double_quoted(m['name'])}: {m['default']}," for m in c.members]
    out += ["}", "", "",
            "class Members(TypedDict, total=False):",
            '    """The members of the argument document as keywords: each an int within',
            "    signed 64 bits; each left out takes its value from DEFAULT_MEMBERS.\"\"\"",
            ""]
    for m in c.members:
        out += wrap(f"{m['description']}; {c.goes_to(m)}, {c.stored_as(m)}; default {m['default']}",
                    100, "    #: ", "    #: ")
        out.append(f"    {m['name']}: int")
    return out


# ---------------------------------------------------------------- Node.js


def node_codes(c: Contract) -> Lines:
    out = ["/** Result codes of the entry points. */", "const codes = Object.freeze({"]
    out += [f"  {short_name(code)}: {code['value']}," for code in c.codes]
    out += ["});", "", "// What each code means, by the call that gave it ('task': a task's error code).",
            "const meanings = Object.freeze({"]
    for result in c.results:
        out.append(f"  {result['of']}: Object.freeze({{")
        for code, text in c.listed(result):
            out += long_literal(f"    [codes.{short_name(code)}]: ", text, ",", single_quoted, " +")
        out.append("  }),")
    out += ["});", "", "// What a code that `meanings` does not list means, by the call that gave it.",
            "const otherwise = Object.freeze({"]
    out += [f"  {result['of']}: {single_quoted(c.unlisted(result))}," for result in c.results]
    out.append("});")
    return out


def node_members(c: Contract) -> Lines:
    out = ["/** The complete default document, in the order the library checks it. */",
           "const DEFAULT_MEMBERS = Object.freeze({"]
    out += [f"  {m['name']}: {m['default']}," for m in c.members]
    out.append("});")
    return out


def typescript_codes(c: Contract) -> Lines:
    out = ["/** Result codes of the library's entry points. */", "export declare const codes: Readonly<{"]
    for code in c.codes:
        out += wrap(code["doc"], 100, "  /** ", "   *  ")
        out[-1] += " */"
        out.append(f"  {short_name(code)}: {code['value']};")
    out.append("}>;")
    return out


def typescript_members(c: Contract) -> Lines:
    out = ["/** The sixteen members of the argument document; each left out takes its default. */",
           "export interface Members {"]
    for m in c.members:
        out.append(f"  /** {capitalised(m['description'])}; default {m['default']}. */")
        out.append(f"  {m['name']}?: MemberValue;")
    out.append("}")
    return out


# ---------------------------------------------------------------- .NET


def csharp_codes(c: Contract) -> Lines:
    out: Lines = []
    for code in c.codes:
        out.append(f"/// <summary>{code['doc']}</summary>")
        out.append(f"public const int {pascal_name(code)} = {code['value']};")
        out.append("")
    out += ["// What a code means as the result of the call `of` (\"task\": a task's error",
            "// code); null for a code the call does not list.",
            "[return: System.Diagnostics.CodeAnalysis.MaybeNull]",
            "private static string Listed(string of, int code)",
            "{",
            "    switch (of)",
            "    {"]
    for result in c.results:
        out.append(f"        case {double_quoted(result['of'])}:")
        for code, text in c.listed(result):
            out.append(f"            if (code == {pascal_name(code)})")
            out += long_literal("                return ", text, ";", double_quoted, " +", width=100)
        out.append("            return null;")
    out += ["        default:", "            return null;", "    }", "}", "",
            "// What any other code means as the result of the call `of`; null for",
            "// a call whose codes are all listed.",
            "[return: System.Diagnostics.CodeAnalysis.MaybeNull]",
            "private static string Otherwise(string of)",
            "{",
            "    switch (of)",
            "    {"]
    for result in c.results:
        if result.get("otherwise"):
            out.append(f"        case {double_quoted(result['of'])}: return {double_quoted(result['otherwise'])};")
    out += ["        default: return null;", "    }", "}"]
    return out


CSHARP_TYPES = {"int64": "long", "float64": "long", "int32": "int", "switch": "bool"}


def csharp_members(c: Contract) -> Lines:
    names = [m["name"] for m in c.members]
    out = ["// The members in the order the library checks them, which is the",
           "// order they are written in.",
           "private enum Member",
           "{"]
    out += wrap(", ".join(names) + ",", 100, "    ", "    ")
    out += ["}", "", "private static readonly string[] Names = Enum.GetNames(typeof(Member));", "",
            "private static readonly long[] Defaults =", "{"]
    out += wrap(", ".join(str(m["default"]) for m in c.members) + ",", 100, "    ", "    ")
    out += ["};", "", "private readonly long[] values = (long[])Defaults.Clone();", ""]
    out += ["/// <summary>The names of the sixteen members, in the order the library checks them.</summary>",
            "public static IReadOnlyList<string> MemberNames { get; } = new ReadOnlyCollection<string>(Names);",
            ""]
    for m in c.members:
        name, kind = m["name"], CSHARP_TYPES[m["type"]]
        default = ("on" if m["default"] == 1 else "off") if m["type"] == "switch" else str(m["default"])
        out.append(f"/// <summary>{capitalised(m['description'])}; default {default}.</summary>")
        if kind == "bool":
            out += [f"public bool {name}",
                    "{",
                    f"    get {{ return values[(int)Member.{name}] == 1; }}",
                    f"    set {{ Set(Member.{name}, value ? 1 : 0); }}",
                    "}"]
        elif kind == "int":
            out.append(f"public int {name} {{ get {{ return Get32(Member.{name}); }} "
                       f"set {{ Set(Member.{name}, value); }} }}")
        else:
            out.append(f"public long {name} {{ get {{ return values[(int)Member.{name}]; }} "
                       f"set {{ Set(Member.{name}, value); }} }}")
        out.append("")
    wide = [m["name"] for m in c.members if CSHARP_TYPES[m["type"]] == "long"]
    switches = [m["name"] for m in c.members if m["type"] == "switch"]
    out += ["// The members the library keeps at their full 64 bits.",
            "private static bool IsWide(Member member)",
            "{",
            "    return " + " || ".join(f"member == Member.{name}" for name in wide) + ";",
            "}",
            "",
            "// The members that are a switch: 1 on, 0 off.",
            "private static bool IsSwitch(Member member)",
            "{",
            "    return " + " || ".join(f"member == Member.{name}" for name in switches) + ";",
            "}"]
    return out


def csharp_file_policy(c: Contract) -> Lines:
    """The file policy's rows for the .NET tests (which read no JSON)."""
    def text(value: Optional[str]) -> str:
        return "null" if value is None else double_quoted(value)

    def texts(values: Optional[Sequence[str]]) -> str:
        if values is None:
            return "null"
        return "new[] { " + ", ".join(double_quoted(v) for v in values) + " }" if values else "new string[0]"

    out = ["internal static readonly PolicyRow[] Rows =", "{"]
    for row in c.policy["scenarios"]:
        partial = row.get("partial")
        partial_value = -1 if partial is None else -2 if partial == "prefix" else int(partial)
        converter = [f"{k}={v}" for k, v in row.get("converter", {}).items()]
        fields = [
            f"Id = {text(row['id'])}", f"Job = {text(row['job'])}", f"Before = {text(row['before'])}",
            f"Replace = {'true' if row['replace'] else 'false'}",
            f"KeepPartial = {'true' if row.get('keepPartial') else 'false'}",
            f"Converter = {texts(converter)}", f"Action = {text(row['action'])}", f"At = {text(row.get('at'))}",
            f"Outcome = {text(row['outcome'])}", f"Code = {row.get('code', -1)}", f"Second = {text(row.get('second'))}",
            f"Words = {texts(row.get('words', []))}", f"Left = {text(row['left'])}", f"Target = {text(row.get('target'))}",
            f"Partial = {partial_value}", f"Hosts = {texts(row.get('hosts'))}",
        ]
        out.append("    new PolicyRow")
        out.append("    {")
        out += ["        " + field + "," for field in fields]
        out.append("    },")
    out.append("};")
    return out


# ---------------------------------------------------------------- the tool and the core tests


def tool_codes(c: Contract) -> Lines:
    out = ["const std::vector<CodeTable> kCodeTables{"]
    for result in c.results:
        out.append(f"    {{{result['enum']}, {double_quoted(result['of'])},")
        out.append("     {")
        for code, text in c.listed(result):
            out += long_literal(f"         {{{code['name']}, ", text, "},", double_quoted, "")
        out.append("     },")
        otherwise = double_quoted(result["otherwise"]) if result.get("otherwise") else "nullptr"
        out.append(f"     {otherwise}}},")
    out.append("};")
    return out


def tool_members(c: Contract) -> Lines:
    out = ["const std::array<Member, 16> kMembers{{"]
    out += [f"    {{{double_quoted(m['name'])}, {m['default']}, {double_quoted(m['description'])}}},"
            for m in c.members]
    out.append("}};")
    return out


CORE_TYPES = {"int64": "Type::Int64", "int32": "Type::Int32", "float64": "Type::Double", "switch": "Type::Switch"}
CORE_BLOCKS = {"video": "Block::Video", "audio": "Block::Audio", "option": "Block::Option", "switch": "Block::Switch"}


def core_members(c: Contract) -> Lines:
    out = [f"constexpr std::size_t kVideoBlockSize = {c.blocks['video']['size']};",
           f"constexpr std::size_t kAudioBlockSize = {c.blocks['audio']['size']};",
           "constexpr ContractMember kContractMembers[] = {"]
    for m in c.members:
        offset = m["offset"] if m["offset"] is not None else 0
        out.append(f"    {{{double_quoted(m['name'])}, {CORE_BLOCKS[m['block']]}, {offset}, "
                   f"{CORE_TYPES[m['type']]}, {m['default']}}},")
    out.append("};")
    return out


# ---------------------------------------------------------------- the files


Renderer = Callable[[Contract], Lines]


class Style:
    """How a file's marker lines look: comment opener and closer."""

    def __init__(self, opener: str, closer: str = "") -> None:
        self.opener, self.closer = opener, closer

    def begin(self, name: str) -> str:
        note = NOTE
        if name.startswith("platforms"):
            note = "generated from contract/release-artifacts.json by contract/generate.py"
        elif name == "entry-points":
            note = "generated from include/tessel-duvu/tessel-duvu.h by contract/generate.py"
        elif name == "log-sites":
            note = "generated from src/support/LogCatalogue.h by contract/generate.py"
        return f"{self.opener} contract:{name} ({note}){self.closer}"

    def end(self, name: str) -> str:
        return f"{self.opener} /contract:{name}{self.closer}"


HASH, SLASHES, C_COMMENT, HTML = Style("#"), Style("//"), Style("/*", " */"), Style("<!--", " -->")

# Each file with its blocks, in the order they stand in it.
FILES: List[Tuple[str, Style, Sequence[Tuple[str, Renderer]]]] = [
    ("include/tessel-duvu/tessel-duvu.h", C_COMMENT, [("codes", header_codes)]),
    ("python/tessel_duvu/_errors.py", HASH, [("codes", python_codes)]),
    ("python/tessel_duvu/_arguments.py", HASH, [("members", python_members)]),
    ("bindings/node/lib/errors.js", SLASHES, [("codes", node_codes)]),
    ("bindings/node/lib/arguments.js", SLASHES, [("members", node_members)]),
    ("bindings/node/index.d.ts", SLASHES, [("codes", typescript_codes), ("members", typescript_members)]),
    ("bindings/dotnet/src/ResultCodes.cs", SLASHES, [("codes", csharp_codes)]),
    ("bindings/dotnet/src/ConversionArguments.cs", SLASHES, [("members", csharp_members)]),
    ("tools/tessel-convert/ResultCodes.cpp", SLASHES, [("codes", tool_codes)]),
    ("tools/tessel-convert/ArgumentDocument.cpp", SLASHES, [("members", tool_members)]),
    ("tests/unit/ContractTest.cpp", SLASHES, [("members", core_members)]),
    ("bindings/dotnet/tests/FilePolicyTests.cs", SLASHES, [("file-policy", csharp_file_policy)]),
]
MARKDOWN_FILES = ["README.md", "docs/**/*.md", "python/README.md", "bindings/node/packaging/README.md",
                  "bindings/dotnet/packaging/README.md"]
MARKDOWN_BLOCKS: Dict[str, Renderer] = {"codes": markdown_codes, "members": markdown_members,
                                        "layout": markdown_layout, "entry-points": markdown_entry_points,
                                        "log-sites": markdown_log_sites,
                                        "platforms": markdown_platforms,
                                        "platforms-python": markdown_platforms_python,
                                        "platforms-npm": markdown_platforms_npm,
                                        "platforms-nuget": markdown_platforms_nuget,
                                        "file-policy": markdown_file_policy}
# The release's own list of artifacts and platforms, which the platform tables are written from.
PLATFORMS = "contract/release-artifacts.json"
HEADER = "include/tessel-duvu/tessel-duvu.h"
# The library's log messages, which the reference's table of them is written from.
CATALOGUE = "src/support/LogCatalogue.h"


class Failure(Exception):
    """A file whose markers cannot be followed."""


def replace_blocks(text: str, path: str, style: Style, renderers: Dict[str, Renderer], c: Contract,
                   required: bool) -> Tuple[str, List[str]]:
    """`text` with each marked block rendered anew, and the names of the blocks found."""
    marker = re.compile(r"^([ \t]*)" + re.escape(style.opener) + r" (/?)contract:([a-z-]+)\b.*$", re.M)
    out, found, at = [], [], 0
    matches = list(marker.finditer(text))
    index = 0
    while index < len(matches):
        begin = matches[index]
        indent, closing, name = begin.group(1), begin.group(2), begin.group(3)
        line = text.count("\n", 0, begin.start()) + 1
        if closing:
            raise Failure(f"{path}:{line}: /contract:{name} without its contract:{name}")
        if index + 1 >= len(matches) or matches[index + 1].group(2) != "/" or matches[index + 1].group(3) != name:
            raise Failure(f"{path}:{line}: contract:{name} is not closed by /contract:{name} before the next marker")
        if name not in renderers:
            raise Failure(f"{path}:{line}: no table is called contract:{name} here "
                          f"(known: {', '.join(sorted(renderers))})")
        end = matches[index + 1]
        body = [indent + row if row else "" for row in renderers[name](c)]
        out.append(text[at:begin.start()])
        out.append(indent + style.begin(name) + "\n" + "\n".join(body) + "\n" + indent + style.end(name))
        at = end.end()
        found.append(name)
        index += 2
    out.append(text[at:])
    if required:
        missing = [name for name in renderers if name not in found]
        if missing:
            raise Failure(f"{path}: the table contract:{missing[0]} is missing "
                          f"(its markers: {style.begin(missing[0])} ... {style.end(missing[0])})")
    return "".join(out), found


def generated(root: str, c: Contract) -> Iterator[Tuple[str, str, str]]:
    """(path, text now, text as generated) of every file with a table."""
    for relative, style, blocks in FILES:
        path = os.path.join(root, relative)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        new, _ = replace_blocks(text, relative, style, dict(blocks), c, required=True)
        if relative.endswith("tessel-duvu.h"):
            new = rewrite_header_returns(c, new, relative)
        yield relative, text, new
    seen: Dict[str, str] = {}
    paths = sorted({p for pattern in MARKDOWN_FILES for p in glob.glob(os.path.join(root, pattern), recursive=True)})
    for path in paths:
        relative = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        new, found = replace_blocks(text, relative, HTML, MARKDOWN_BLOCKS, c, required=False)
        for name in found:
            seen.setdefault(name, relative)
        yield relative, text, new
    for name in MARKDOWN_BLOCKS:
        if name not in seen:
            raise Failure(f"no Markdown file ({', '.join(MARKDOWN_FILES)}) holds the table contract:{name} "
                          f"(its markers: {HTML.begin(name)} ... {HTML.end(name)})")


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--write", action="store_true", help="rewrite the tables instead of checking them")
    parser.add_argument("--root", default=os.path.dirname(HERE), help="the source tree (default: this one's)")
    args = parser.parse_args(argv)
    with open(os.path.join(args.root, CONTRACT), encoding="utf-8") as file:
        data = json.load(file)
    with open(os.path.join(args.root, FILE_POLICY), encoding="utf-8") as file:
        data["filePolicy"] = json.load(file)
    contract = Contract(data)
    with open(os.path.join(args.root, PLATFORMS), encoding="utf-8") as file:
        artifacts = json.load(file)
    contract.platforms, contract.ecosystems = artifacts["platforms"], artifacts["ecosystems"]
    with open(os.path.join(args.root, HEADER), encoding="utf-8") as file:
        contract.entry_points = header_entry_points(file.read())
    with open(os.path.join(args.root, CATALOGUE), encoding="utf-8") as file:
        catalogue = file.read()
    contract.log_sites = catalogue_sites(catalogue)
    if len(contract.log_sites) != catalogue.count("inline constexpr Site "):
        print(f"generate.py: {CATALOGUE}: a site is not of the form "
              "inline constexpr Site kName{kLevel, line, \"text\"};", file=sys.stderr)
        return 1
    if len(contract.entry_points) != 6:
        print(f"generate.py: {HEADER} declares {len(contract.entry_points)} entry points, six expected",
              file=sys.stderr)
        return 1
    try:
        results = list(generated(args.root, contract))
    except (Failure, OSError) as error:
        print(f"generate.py: {error}", file=sys.stderr)
        return 1
    differing = [(path, old, new) for path, old, new in results if old != new]
    if args.write:
        for path, _, new in differing:
            with open(os.path.join(args.root, path), "w", encoding="utf-8") as file:
                file.write(new)
            print(f"rewrote {path}")
        return 0
    for path, old, new in differing:
        sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                   f"{path} (as committed)", f"{path} (from {CONTRACT})"))
        print(f"generate.py: {path} differs from {CONTRACT}", file=sys.stderr)
    if differing:
        print(f"generate.py: change {CONTRACT}, not the tables, then run: python3 contract/generate.py --write",
              file=sys.stderr)
        return 1
    print(f"{len(results)} files agree with {CONTRACT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
