"""The argument document of a conversion: its sixteen members, their
defaults, and the checks made on their values before the library sees them."""

from __future__ import annotations

import json
from typing import Any, Dict, Mapping, Optional, TypedDict, Union

# contract:members (generated from contract/contract.json by contract/generate.py)
#: The complete default argument document: all sixteen members, in the order
#: the library checks them.
DEFAULT_MEMBERS: Mapping[str, int] = {
    "AudioBitrate": 128000,
    "AudioChannels": 2,
    "AudioFormat": 1,
    "AudioSampleRate": 48000,
    "AudioIndex": 0,
    "AudioId": 0,
    "Container": 1,
    "VideoCodec": 1,
    "VideoBitrate": 2000000,
    "VideoFrameRate": 25,
    "VideoHeight": 720,
    "VideoWidth": 1280,
    "VideoIndex": 0,
    "VideoId": 0,
    "ConvPriority": 1,
    "AcceleratorActivated": 0,
}


class Members(TypedDict, total=False):
    """The members of the argument document as keywords: each an int within
    signed 64 bits; each left out takes its value from DEFAULT_MEMBERS."""

    #: audio bit rate, bits per second; audio block, offset 8, signed 64-bit; default 128000
    AudioBitrate: int
    #: audio channel count; audio block, offset 20, low 32 bits; default 2
    AudioChannels: int
    #: the converter's audio format code; audio block, offset 32, low 32 bits; default 1
    AudioFormat: int
    #: audio sample rate, Hz; audio block, offset 16, low 32 bits; default 48000
    AudioSampleRate: int
    #: index of the audio stream; audio block, offset 4, low 32 bits; default 0
    AudioIndex: int
    #: id of the audio stream; audio block, offset 0, low 32 bits; default 0
    AudioId: int
    #: the converter's container format code; video block, offset 40, low 32 bits; default 1
    Container: int
    #: the converter's video codec code; video block, offset 44, low 32 bits; default 1
    VideoCodec: int
    #: video bit rate, bits per second; video block, offset 16, signed 64-bit; default 2000000
    VideoBitrate: int
    #: video frames per second, a whole number; video block, offset 24, double, from the whole
    #: 64-bit value; default 25
    VideoFrameRate: int
    #: video height, pixels; video block, offset 12, low 32 bits; default 720
    VideoHeight: int
    #: video width, pixels; video block, offset 8, low 32 bits; default 1280
    VideoWidth: int
    #: index of the video stream; video block, offset 4, low 32 bits; default 0
    VideoIndex: int
    #: id of the video stream; video block, offset 0, low 32 bits; default 0
    VideoId: int
    #: conversion priority; the transcoder option "ConvPriority", low 32 bits, sent as decimal text;
    #: default 1
    ConvPriority: int
    #: hardware acceleration, on when 1; the factory's acceleration switch, on exactly when the low
    #: 32 bits equal 1; default 0
    AcceleratorActivated: int
# /contract:members

#: What `convert` takes as `arguments`: a mapping of members, or the JSON text itself.
Arguments = Union[Mapping[str, Any], str]

INT64_RANGE = (-(2**63), 2**63 - 1)
INT32_RANGE = (-(2**31), 2**31 - 1)


def check_integer(name: str, value: object, bounds: tuple[int, int]) -> int:
    """`value` as an int within `bounds`; a TypeError or ValueError naming
    `name` otherwise. bool is refused: True is not the integer 1 here."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__} ({value!r})")
    low, high = bounds
    if not low <= value <= high:
        raise ValueError(f"{name} = {value} is outside the range {low} to {high}")
    return int(value)


def first_missing(document: Mapping[str, Any]) -> Optional[str]:
    """The first required member, in the library's order, that `document` lacks."""
    return next((name for name in DEFAULT_MEMBERS if name not in document), None)


# The default document's text, made once: a start without members sends it.
_DEFAULT_DOCUMENT = json.dumps(dict(DEFAULT_MEMBERS))


def document_text(arguments: Optional[Arguments], members: Mapping[str, object]) -> str:
    """The JSON text for a conversion.

    With no `arguments`, the default document with each of `members`
    overriding its namesake; with a mapping, that mapping; with a text, the
    text unchanged. The values of the sixteen members are checked as
    signed 64-bit integers; other members are passed on as they are.

    Raises:
        ValueError: a keyword names no member, both `arguments` and keywords
            were given, or a value is out of range.
        TypeError: a value is not an int, or `arguments` is neither a
            mapping nor a text.
    """
    if arguments is None and not members:
        return _DEFAULT_DOCUMENT
    unknown = sorted(set(members) - set(DEFAULT_MEMBERS))
    if unknown:
        raise ValueError(f"unknown argument member(s): {', '.join(unknown)}")
    if arguments is not None and members:
        raise ValueError("give either `arguments` or member keywords, not both")
    if isinstance(arguments, str):
        return arguments
    if arguments is not None and not isinstance(arguments, Mapping):
        raise TypeError(f"arguments must be a mapping of members or the JSON text, not {type(arguments).__name__}")
    # The defaults need no check; every value given does.
    given = members if arguments is None else arguments
    document: Dict[str, Any] = dict(DEFAULT_MEMBERS) if arguments is None else dict(arguments)
    for name in DEFAULT_MEMBERS:
        if name in given:
            document[name] = check_integer(name, given[name], INT64_RANGE)
    return json.dumps(document)
