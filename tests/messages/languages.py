#!/usr/bin/python3
"""The built cinodex-catalogue over a table of failing inputs, in each language: under a Russian
locale nothing it prints may hold an English word, under LANG=C nothing may hold Cyrillic.

Usage: languages.py --tool PATH --fixtures DIR
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

# Words that are names in both languages: formats, libraries, other programs, units.
NAMES = {
    "XML", "CSV", "TSV", "JSON", "UTF", "zip", "zlib", "CRC", "GCstar", "Tellico", "Ant", "Movie", "Book", "Music", "Comic", "Game",
    "Catalog", "Collector", "Data", "Crow", "IMDb", "Letterboxd", "MiB", "KiB", "html", "csv",
    "tsv", "json", "Films", "db", "BMP", "AVI", "PNG", "JPEG", "Windows", "KOI",
    # the commands, as typed
    "import", "export", "check",
}


def make_inputs(work, fixtures):
    """The failing inputs, each a file or folder in `work`; returns their names."""
    def write(name, data):
        with open(os.path.join(work, name), "wb") as file:
            file.write(data)

    write("good.csv", b"title,genre\nAlpha,Drama\n")
    write("damaged.tc", b"PK\x03\x04" + b"\x00" * 40 + b"damaged")
    with zipfile.ZipFile(os.path.join(work, "noxml.tc"), "w") as archive:
        archive.writestr("readme.txt", "no collection here")
    with open(os.path.join(fixtures, "collection", "videos.xml"), "rb") as file:
        xml = file.read()
    write("mismatch.xml", xml.replace(b"</title>", b"</titel>", 1))
    write("cut.xml", xml[: len(xml) // 3])
    write("twotitles.csv", "title,Название\nA,B\n".encode())
    write("long.csv", b"title\n" + b"x" * 5000 + b"\n")
    write("bad.json", b'{"films": [ {"title": 1} ]')
    write("notjson.json", b'{"films": [ {"title": "A"')
    write("control.csv", b"title\nA\x01B\n")
    write("page.html", b"a file, not a folder")
    os.mkdir(os.path.join(work, "dir.csv"))
    os.makedirs(os.path.join(work, "broken"))
    write(os.path.join("broken", "Films.db"), b"this is no database at all" * 100)
    other = os.path.join(fixtures, "other-catalogues")
    for name in ("books.gcs", "books.tc.xml", "films-damaged.amc", "amc-export-damaged.xml",
                 "films-damaged.gcs", "bookcollector.xml", "datacrow-books.xml",
                 "datacrow-films-damaged.xml", "moviecollector-damaged.xml",
                 "letterboxd-damaged.csv", "unknown.xml"):
        shutil.copy(os.path.join(other, name), work)


# Each case: a name and the arguments after the program; every one fails.
CASES = [
    ("damaged collection", ["import", "--catalogue", "base", "damaged.tc"]),
    ("zip without its XML", ["import", "--catalogue", "base", "noxml.tc"]),
    ("XML tag mismatch", ["import", "--catalogue", "base", "mismatch.xml"]),
    ("XML cut short", ["import", "--catalogue", "base", "cut.xml"]),
    ("two title columns", ["import", "--catalogue", "base", "twotitles.csv"]),
    ("unknown column", ["import", "--catalogue", "base", "--columns", "title,nonsense",
                        "good.csv"]),
    ("title over its bound", ["import", "--catalogue", "base", "long.csv"]),
    ("control character", ["import", "--catalogue", "base", "control.csv"]),
    ("JSON value of the wrong kind", ["import", "--catalogue", "base", "bad.json"]),
    ("JSON cut short", ["import", "--catalogue", "base", "notjson.json"]),
    ("other program's books", ["import", "--catalogue", "base", "books.gcs"]),
    ("other program's book collection", ["import", "--catalogue", "base", "books.tc.xml"]),
    ("another program's book export", ["import", "--catalogue", "base", "bookcollector.xml"]),
    ("another program's books as items", ["import", "--catalogue", "base",
                                          "datacrow-books.xml"]),
    ("damaged items export", ["import", "--catalogue", "base", "datacrow-films-damaged.xml"]),
    ("damaged film list export", ["import", "--catalogue", "base",
                                  "moviecollector-damaged.xml"]),
    ("damaged catalogue of another program", ["import", "--catalogue", "base",
                                              "films-damaged.amc"]),
    ("damaged XML export of another program", ["import", "--catalogue", "base",
                                               "amc-export-damaged.xml"]),
    ("damaged film collection", ["import", "--catalogue", "base", "films-damaged.gcs"]),
    ("damaged list", ["import", "--catalogue", "base", "letterboxd-damaged.csv"]),
    ("unknown XML", ["import", "--catalogue", "base", "unknown.xml"]),
    ("no such file", ["import", "--catalogue", "base", "missing.csv"]),
    ("site into a file", ["export", "--catalogue", "base", "--format", "html", "page.html"]),
    ("title for a file", ["export", "--catalogue", "base", "--title", "T", "out.csv"]),
    ("export onto a folder", ["export", "--catalogue", "base", "dir.csv"]),
    ("no catalogue", ["check", "--catalogue", "nowhere"]),
    ("damaged catalogue", ["check", "--catalogue", "broken"]),
    ("unknown option", ["import", "--nonsense", "good.csv"]),
    ("unknown command", ["nonsense"]),
]


def run(tool, work, arguments, language):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    environment["LANG"] = language
    done = subprocess.run([tool] + arguments, cwd=work, env=environment, capture_output=True,
                          timeout=60)
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def english_words(text, work):
    """English words in a Russian run's output, past paths, options, file names and names."""
    text = text.replace(work, "")
    text = re.sub(r"(?<![\w.])/[\w./-]+", "", text)
    text = text.replace("cinodex-catalogue", "")
    text = re.sub(r"--[a-z][a-z-]*", "", text)
    text = re.sub(r"<[^>]*>", "", text)
    text = re.sub(r"[\w./-]*\.(tc|xml|csv|json|gcs|amc|db|html)\b", "", text)
    text = re.sub(r"U\+[0-9A-F]+", "", text)
    # The user's own words: the values of the fixtures, shown in quotes.
    text = re.sub(r"«[^»]*»", "", text)
    words = re.findall(r"[A-Za-z]{2,}", text)
    return [word for word in words if word not in NAMES]


def cyrillic_outside_quotes(text):
    text = re.sub(r'"[^"]*"|«[^»]*»', "", text)
    return re.findall(r"[\u0400-\u04FF]+", text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fixtures", required=True)
    options = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        make_inputs(work, options.fixtures)
        code, output = run(options.tool, work, ["import", "--new", "base", "good.csv"], "C")
        if code != 0:
            sys.exit("cannot make the test catalogue: " + output)
        for name, arguments in CASES:
            for language, check in (("ru_RU.UTF-8", lambda text: english_words(text, work)),
                                    ("C", cyrillic_outside_quotes)):
                code, output = run(options.tool, work, arguments, language)
                if code == 0:
                    failures.append(f"{name} ({language}): no failure\n{output}")
                elif not output.strip():
                    failures.append(f"{name} ({language}): failed without a word")
                elif check(output):
                    failures.append(f"{name} ({language}): {check(output)}\n{output}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES)} failing inputs, {len(failures)} faults")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
