#!/usr/bin/env python3
"""Runs bench_raster with interleaved repetitions and prints the ratios the raster code is
held to, from the medians of one run (the machine is noisy; only ratios within a run mean
anything).

  python3 bench/render/ratios.py build/bench/render/bench_raster [extra benchmark flags]
  PLENWICK_SIMD=sse2 python3 bench/render/ratios.py ...
"""
import json
import subprocess
import sys

MODES = ["Copy", "Alpha", "Add", "Sub", "Mul", "Half", "ThreeQuarters", "Quarter", "Lighten"]


def run(binary, extra):
    cmd = [binary, "--benchmark_format=json", "--benchmark_repetitions=7",
           "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.05"] + extra
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    med = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            med[b["run_name"]] = b
    return data["context"], med


def main():
    binary, extra = sys.argv[1], sys.argv[2:]
    context, med = run(binary, extra)
    rate = lambda name: med[name]["items_per_second"] / 1e9
    ns = lambda name: med[name]["cpu_time"] if med[name]["time_unit"] == "ns" else None
    print(f"simd level: {context.get('simd')}")
    print()
    print("| check | ours | reference | ratio | target |")
    print("|---|---|---|---|---|")

    def row(label, ours, ref, target):
        r = rate(ours) / rate(ref)
        print(f"| {label} | {rate(ours):.2f} Gpx/s | {rate(ref):.2f} Gpx/s | {r:.2f} | {target} |")

    for shape, t in (("1920x1080", ">= 0.9"), ("320x174", ">= 0.85")):
        row(f"Copy fill / memset {shape}", f"FillRect/Copy/{shape}", f"memset/{shape}", t)
        row(f"Copy blit / memcpy {shape}", f"BlitPixels/Copy/{shape}", f"memcpy/{shape}", t)
        row(f"Copy span / memset {shape}", f"DrawSpan/Copy/{shape}", f"memset/{shape}", "")
    for shape in ("320x174", "1920x1080", "2048x2048"):
        row(f"Alpha fill / pixman OVER solid {shape}", f"FillRect/Alpha/{shape}",
            f"pixman_OVER_solid/{shape}", ">= 1.4")
        row(f"Alpha blit / pixman OVER a8r8g8b8 {shape}", f"BlitPixels/Alpha/{shape}",
            f"pixman_OVER_a8r8g8b8/{shape}", ">= 2")
        row(f"Add fill / pixman ADD solid {shape}", f"FillRect/Add/{shape}",
            f"pixman_ADD_solid/{shape}", ">= 1")
        row(f"Add blit / pixman ADD a8r8g8b8 {shape}", f"BlitPixels/Add/{shape}",
            f"pixman_ADD_a8r8g8b8/{shape}", ">= 1")
    print()
    small = "5x5_in_320x174"
    print(f"5x5 (ns per call; pixman_fill {ns('pixman_fill/' + small):.1f}, "
          f"memset rows {ns('memset/' + small):.1f}, target < 40):")
    print("| mode | FillRect | BlitPixels | DrawSpan x5 |")
    print("|---|---|---|---|")
    for m in MODES:
        print(f"| {m} | {ns(f'FillRect/{m}/{small}'):.1f} | {ns(f'BlitPixels/{m}/{small}'):.1f} "
              f"| {ns(f'DrawSpan/{m}/{small}'):.1f} |")
    print()
    print("Slowest mode / Copy (target <= 4), Gpx/s per mode:")
    shapes = ["320x174", "1920x1080", "2048x2048", "5x1000_in_1920", small]
    for fam in ("FillRect", "BlitPixels", "DrawSpan"):
        print(f"| {fam} | " + " | ".join(shapes) + " |")
        print("|---|" + "---|" * len(shapes))
        for m in MODES:
            print(f"| {m} | " + " | ".join(f"{rate(f'{fam}/{m}/{s}'):.2f}" for s in shapes) + " |")
        worst = []
        for s in shapes:
            copy = rate(f"{fam}/Copy/{s}")
            worst.append(max(copy / rate(f"{fam}/{m}/{s}") for m in MODES))
        print("| worst / Copy | " + " | ".join(f"{w:.2f}" for w in worst) + " |")
        print()
    print("References (Gpx/s):")
    for ref in ("memset", "memcpy", "pixman_fill", "pixman_blt", "pixman_OVER_solid",
                "pixman_ADD_solid", "pixman_OVER_a8r8g8b8", "pixman_ADD_a8r8g8b8"):
        print(f"| {ref} | " + " | ".join(f"{rate(f'{ref}/{s}'):.2f}" for s in shapes) + " |")


if __name__ == "__main__":
    main()
