#!/usr/bin/env python3
"""Makes the demo's opening movie and its looping background frames with FFmpeg's command-line
tool (Debian package ffmpeg).

The outputs are committed, so building the demo needs none of this. Run it again after changing
the movie here:

    python3 games/demo/tools/generate_movies.py

Outputs:
  movies/OPENING.mpg   MPEG-1 video with MPEG-1 layer II sound (the opening, played by default)
  movies/OPENING.ogv   the same as Ogg Theora with Vorbis sound
  vt_jpg/SEA01.jpg ... SEA12.jpg   a twelve-frame loop for a background animation
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
W, H = 800, 600
SECONDS = 3
RATE = 24

# A dark sky with the title's colours: a drifting gradient, a sun rising across it and a bar of
# light sweeping the horizon. Everything is computed per pixel, so the movie is the same each run.
VIDEO = (
    f"color=c=0x102040:s={W}x{H}:r={RATE}:d={SECONDS},"
    "geq="
    "r='clip(30+90*Y/H+120*exp(-((X-W*(0.2+0.6*T/3))^2+(Y-H*(0.75-0.4*T/3))^2)/4000),0,255)':"
    "g='clip(40+60*Y/H+100*exp(-((X-W*(0.2+0.6*T/3))^2+(Y-H*(0.75-0.4*T/3))^2)/4000),0,255)':"
    "b='clip(110-40*Y/H+60*exp(-((Y-H*0.8)^2)/300)*(0.5+0.5*sin(X/40-4*T)),0,255)'"
)
# A steady 440 Hz tone, so the sound of the movie can be told from silence.
AUDIO = f"sine=frequency=440:duration={SECONDS}:sample_rate=44100"


def ffmpeg(*args):
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args]
    subprocess.run(cmd, check=True)


def main():
    if not shutil.which("ffmpeg"):
        sys.exit("ffmpeg is needed (apt-get install ffmpeg)")
    movies = os.path.join(ROOT, "movies")
    frames = os.path.join(ROOT, "vt_jpg")
    os.makedirs(movies, exist_ok=True)
    os.makedirs(frames, exist_ok=True)
    sources = ["-f", "lavfi", "-i", VIDEO, "-f", "lavfi", "-i", AUDIO,
               "-filter:a", "volume=2", "-ac", "2", "-bitexact"]
    ffmpeg(*sources, "-c:v", "mpeg1video", "-q:v", "8", "-g", "12", "-bf", "0",
           "-c:a", "mp2", "-b:a", "96k", "-f", "mpeg", os.path.join(movies, "OPENING.mpg"))
    ffmpeg(*sources, "-c:v", "libtheora", "-q:v", "5", "-g", "12",
           "-c:a", "libvorbis", "-q:a", "1", os.path.join(movies, "OPENING.ogv"))

    # Twelve frames of waves: the sweep of the movie's horizon, one loop of its sine.
    for i in range(12):
        t = i / 12.0
        pattern = (
            f"color=c=black:s={W}x{H}:d=1,format=rgb24,"
            "geq="
            "r='20+30*Y/H':"
            "g='70+60*Y/H':"
            f"b='clip(120+70*sin(X/50-{6.2832 * t:.4f})*exp(-((Y-H*0.6)^2)/9000)+40*Y/H,0,255)'"
        )
        ffmpeg("-f", "lavfi", "-i", pattern, "-frames:v", "1", "-q:v", "8",
               os.path.join(frames, f"SEA{i + 1:02d}.jpg"))
    for name in sorted(os.listdir(movies)) + sorted(os.listdir(frames)):
        print(name)


if __name__ == "__main__":
    main()
