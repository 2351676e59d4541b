#!/usr/bin/python3
"""Measures the web page export (bench/web-bench.sh runs it). Prints one line of key=value.

    web_measure.py export TOOL CATALOGUE SITE
        the export's time, its peak resident memory, and the peak of its own (anonymous) memory,
        which leaves out the catalogue file as the engine's reader maps it
    web_measure.py page SITE [RUNS]
        the site in headless Chromium: the time from opening the page to the first list drawn,
        the time of each search keystroke (from the key to the list drawn at the found title,
        measured inside the page), the page's memory, and the time to print the most films the
        page prints at once (2000, from the middle of the list) to PDF; with the machine's load
        average before and after
"""

import os
import resource
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

# Searches typed a key at a time, each from an empty box: Russian and Latin titles of the
# generated catalogues, and places far apart in the list.
SEARCHES = ["мир", "Пут", "ёжик", "The", "зо", "Star", "яб", "кра", "Ночь", "alpha"]


def kib_line(path, key):
    """The value in KiB of the line `key:` of a /proc file such as status or smaps_rollup."""
    with open(path) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def renderer_memory_kib(profile):
    """The page's memory: the proportional set size (its private pages and its share of the
    shared ones) of the largest renderer process of this browser, the one showing the page."""
    largest = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().decode(errors="replace")
            if profile not in command or "--type=renderer" not in command:
                continue
            largest = max(largest, kib_line(f"/proc/{pid}/smaps_rollup", "Pss"))
        except OSError:
            continue
    return largest


def measure_once(site):
    driver = browser.start(1280, 900)
    try:
        browser.open_site(driver, site)
        first_list = driver.execute_script("return CINODEX.firstList")
        # A reader looks at the page a moment before typing: the files the first letters land
        # in load meanwhile.
        browser.wait_for(driver, "return !CINODEX.prefetching()", timeout=30, what="the prefetch")
        box = driver.find_element(By.ID, "search")
        keystrokes = []
        for text in SEARCHES:
            box.clear()
            for ch in text:
                done = driver.execute_script("return CINODEX.searches.length")
                box.send_keys(ch)
                browser.wait_for(driver, f"return CINODEX.searches.length > {done}",
                                 what="the search")
                keystrokes.append(driver.execute_script("return CINODEX.searches.at(-1)"))
        # Scroll through the list a while, as a reader would, before the memory is read.
        for _ in range(20):
            driver.execute_script("document.getElementById('list').scrollTop += 5000")
            time.sleep(0.02)
        driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
        heap = driver.execute_cdp_cmd("Runtime.getHeapUsage", {})["usedSize"]
        memory = renderer_memory_kib(driver.cinodex_profile)
        return first_list, keystrokes, heap, memory, measure_print(driver)
    finally:
        browser.stop(driver)


def measure_print(driver):
    """Seconds to make the printed list ready from the middle of the catalogue (its data files
    loaded) and to print it to PDF, and how many entries the note says were printed."""
    box = driver.find_element(By.ID, "search")
    box.clear()
    box.send_keys("м")
    time.sleep(0.5)
    started = time.monotonic()
    driver.set_script_timeout(300)
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "CINODEX.preparePrint().then(function again(ready) {"
        "  if (ready) done(true); else CINODEX.preparePrint().then(again); });")
    ready = time.monotonic() - started
    driver.execute_cdp_cmd("Page.printToPDF", {})
    printed = driver.execute_script(
        "return document.querySelectorAll('#print-list li').length")
    return ready, time.monotonic() - started, printed


def load_average():
    return "/".join(f"{value:.2f}" for value in os.getloadavg())


def measure_export(tool, catalogue, site):
    started = time.monotonic()
    process = subprocess.Popen([tool, "export", "--catalogue", catalogue, "--format", "html", site],
                               stdout=subprocess.PIPE, text=True)
    anonymous = 0
    while process.poll() is None:
        try:
            anonymous = max(anonymous, kib_line(f"/proc/{process.pid}/status", "RssAnon"))
        except OSError:
            pass
        time.sleep(0.05)
    elapsed = time.monotonic() - started
    output = process.stdout.read().strip()
    if process.returncode != 0:
        sys.exit(f"export failed: {process.returncode}")
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"export_s={elapsed:.1f} peak_rss_mib={peak / 1024:.0f} "
          f"peak_anonymous_mib={anonymous / 1024:.0f} report=\"{output}\"")


def main():
    if sys.argv[1] == "export":
        measure_export(*sys.argv[2:5])
        return
    site = sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    load_before = load_average()
    first, strokes, heaps, rss, prints = [], [], [], [], []
    for _ in range(runs):
        f, k, h, r, p = measure_once(site)
        first.append(f)
        strokes += k
        heaps.append(h)
        rss.append(r)
        prints.append(p)
    strokes.sort()
    ready, printed_s, printed = sorted(prints)[len(prints) // 2]
    print(f"first_list_ms={statistics.median(first):.0f} "
          f"keystroke_median_ms={statistics.median(strokes):.1f} "
          f"keystroke_p95_ms={strokes[int(len(strokes) * 0.95)]:.1f} "
          f"keystroke_max_ms={strokes[-1]:.1f} keystrokes={len(strokes)} "
          f"js_heap_mib={max(heaps) / 1048576:.1f} page_pss_mib={max(rss) / 1024:.0f} "
          f"print_ready_s={ready:.1f} print_pdf_s={printed_s:.1f} printed={printed} "
          f"load_average={load_before}..{load_average()}")


if __name__ == "__main__":
    main()
