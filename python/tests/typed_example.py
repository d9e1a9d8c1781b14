"""A typed caller of tessel_duvu: mypy --strict checks it against the
package's annotations."""

from __future__ import annotations

import asyncio
from pathlib import Path
from typing import List, Tuple

import tessel_duvu
from tessel_duvu import Task, TesselError


def convert_file(source: Path, destination: str) -> List[float]:
    seen: List[float] = []
    with tessel_duvu.convert(source, destination, VideoWidth=1920, ConvPriority=-3, overwrite=True) as task:
        task.wait(timeout=60.0, on_progress=seen.append)
    return seen


def convert_hd(source: str, destination: str) -> None:
    members: tessel_duvu.Members = {"VideoWidth": 1920, "VideoHeight": 1080}
    with tessel_duvu.convert(source, destination, overwrite=True, **members) as task:
        task.wait()


def progress_of(task: Task) -> Tuple[float, int]:
    percent, error_code = task.progress()
    return percent, error_code


def failure(error: TesselError) -> str:
    return f"{error.entry_point} {error.code} {error.source} {error.destination}"


async def convert_and_unite(first: str, second: str, united: str) -> None:
    library = tessel_duvu.load()
    async with library.convert(first, second, dict(tessel_duvu.DEFAULT_MEMBERS), overwrite=True) as task:
        await task.wait_async(on_progress=lambda percent: print(f"{percent:.0f}%"))
    with tessel_duvu.convert(first, second, '{"AudioBitrate": 1}', overwrite=True) as task:
        await task
    await tessel_duvu.unite_async(first, second, united, overwrite=True)


if __name__ == "__main__":
    asyncio.run(convert_and_unite("a.bin", "b.bin", "ab.bin"))
    print(tessel_duvu.__version__, tessel_duvu.save_frame(0, 0, 0.0))
