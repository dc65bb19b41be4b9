#!/usr/bin/env python3
"""Seed inputs for the fuzz targets from what velt-tool makes of the demo game.

    tests/fuzz/make_seeds.py BUILD_DIR OUT_DIR

BUILD_DIR holds velt-tool and the built demo (build/demo); a headless run of the demo writes
saves first. Writes OUT_DIR/<target>/<name>, to be minimised into tests/fuzz/corpus/<target>/
with each target's -merge=1 (.ci/fuzz-long --minimise OUT_DIR).
"""
import os
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

SCRAMBLE_KEY = b"Velt:ScriptKey-17"


def container_parts(data):
    """(code, strings) of a compiled-script container, or None."""
    if len(data) < 16:
        return None
    body, code_size, nstrings, nlabels = struct.unpack_from("<IIHH", data, 0)
    pos = 16
    code = data[pos:pos + code_size]
    pos += code_size + 2 * nlabels
    strings = []
    for _ in range(nstrings):
        end = data.index(b"\0", pos)
        strings.append(data[pos:end])
        pos = end + 1
    return code, strings


def descramble(entry):
    out = bytearray(entry)
    for p in range(16, len(out)):
        out[p] = (out[p] + SCRAMBLE_KEY[p % 17]) & 0xFF
    return bytes(out)


def archive_entries(path):
    data = path.read_bytes()
    if len(data) < 16:
        return data, []
    record_size, count = struct.unpack_from("<HH", data, 4)
    entries = []
    for i in range(count):
        rec = data[16 + i * record_size:16 + (i + 1) * record_size]
        name = rec[:record_size - 13].split(b"\0")[0].decode("latin-1")
        size, offset = struct.unpack_from("<iI", rec, record_size - 8)
        entries.append((name, rec[record_size - 13], data[offset:offset + size]))
    return data, entries


def main():
    build, out = Path(sys.argv[1]), Path(sys.argv[2])
    tool = build / "velt-tool"
    demo = build / "demo"

    def put(target, name, data):
        d = out / target
        d.mkdir(parents=True, exist_ok=True)
        (d / name).write_bytes(data)

    # Archives: whole when small, else the header and index alone.
    for vlt in sorted(demo.glob("*.vlt")):
        data, entries = archive_entries(vlt)
        if not data:
            continue
        index_end = 16 + struct.unpack_from("<H", data, 4)[0] * struct.unpack_from("<H", data, 6)[0]
        put("archive_index", vlt.stem, data if len(data) <= 16384 else data[:index_end])

    # Compiled scripts and definition tables of the script archive.
    _, scripts = archive_entries(demo / "vt_scr.vlt")
    tables = {"_MAP": ["map_table", "click_map"], "_SPRSET": ["set_tables"],
              "_BGSET": ["set_tables"], "_VIEW": ["view_table"],
              "SELTREE": ["seltree_table", "selection_tree"],
              "MAPCTRL": ["mapctrl_table", "battle_table"], "_OBJECT": ["symbol_compiler"]}
    for name, _, entry in scripts:
        plain = descramble(entry)
        put("script_container", name, plain)
        code, strings = container_parts(plain)
        put("interpreter", name, b"\0" + code)
        text = b"\n".join(strings)
        for target in tables.get(name, []):
            put(target, name, text)
        if name not in tables:
            for i, s in enumerate(strings[:8]):
                put("message_text", f"{name}_{i}", b"\x14\x03" + s)

    # Script sources as the compiler reads them (Shift_JIS), in two of its modes.
    src = Path(__file__).resolve().parents[2] / "games" / "demo" / "scripts"
    for s in sorted(src.glob("*.S")):
        text = s.read_text("utf-8").encode("shift_jis", "replace")
        put("script_compiler", s.stem, b"\0" + text)
        put("script_compiler", s.stem + "_modes", b"\x04" + text)

    # Pictures: engine images of the graphics archive, and PNG files both ways.
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([tool, "extract", demo / "vt_gra.vlt", "-o", tmp], check=True,
                       stdout=subprocess.DEVNULL)
        for f in sorted(Path(tmp).iterdir()):
            if f.stat().st_size <= 8192:
                put("image_decoder", f.name, f.read_bytes())
                png = Path(tmp) / (f.name + ".png")
                subprocess.run([tool, "image", "decode", f, png], check=True)
                if png.stat().st_size <= 8192:
                    put("tool_picture", f.name, png.read_bytes())
        # Music: the entries, cut short, and the WAV files the decoder makes of them.
        subprocess.run([tool, "extract", demo / "vt_bgm.vlt", "-o", tmp + "/bgm"], check=True,
                       stdout=subprocess.DEVNULL)
        for f in sorted(Path(tmp, "bgm").iterdir()):
            put("wady", f.name, f.read_bytes()[:4096])
            wav = Path(tmp) / (f.name + ".wav")
            subprocess.run([tool, "wady", "decode", f, wav], check=True)
            data = bytearray(wav.read_bytes()[:4096])
            # Chunk sizes that match the cut.
            struct.pack_into("<I", data, 4, len(data) - 8)
            struct.pack_into("<I", data, 40, len(data) - 44)
            put("tool_wav", f.name, bytes(data))
            put("sound_file", f.name + ".wav", bytes(data))
        # Loose sounds as the game folder holds them: the demo's voices and effects (Ogg Vorbis),
        # and silent MP3 frames (MPEG-1 layer III, 32 kbit/s, 32 kHz, mono, 144 bytes each).
        for folder in ("vt_cv", "vt_se"):
            for f in sorted((demo / folder).glob("*.ogg")):
                if f.stat().st_size <= 16384:
                    put("sound_file", f.name, f.read_bytes())
        put("sound_file", "silent.mp3", (b"\xff\xfb\x18\xc0" + bytes(140)) * 8)
        # Installation settings, as bytes and as text.
        cfg = demo / "_CONFIG.VLT"
        put("config_text", "config", cfg.read_bytes())
        text = subprocess.run([tool, "config", "dump", cfg], check=True,
                              capture_output=True).stdout
        put("config_text", "config_text", text)

    # The font set file a headless run leaves next to the game: a length byte that asks the
    # target for the whole atlas's length, then the header and the first cells.
    fontset = demo / "_FONTSET.VLT"
    if fontset.exists():
        put("font_set_file", "fontset", b"\x03" + fontset.read_bytes()[:192])

    # Saves from a headless run (made by the caller into BUILD_DIR/seed-saves).
    # The target puts back the zeros after what it reads: the header block alone, without its
    # zero tail.
    for f in sorted((build / "seed-saves").glob("*.sav")):
        data = f.read_bytes()
        put("save_file", f.name, (data if f.name == "save00.sav" else data[:32768]).rstrip(b"\0"))


if __name__ == "__main__":
    main()
