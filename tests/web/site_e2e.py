#!/usr/bin/python3
"""End to end: the companion exports a catalogue as a web site, and headless Chromium opens it
from the file system. Checks the list order, the search, the genre filter, the current film,
the keys, what a screen reader is told, the printed form, and that the page's collation keys
are the catalogue's own. Leaves screenshots in --out.

    site_e2e.py --tool build/cinodex-catalogue --sample build/sample/base --out build/web-e2e
"""

import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

ARGS = None

# Titles whose order trips a naive comparison: letter case, Ё and ё against Е and Ж, Latin
# beside Cyrillic, characters whose upper case is special, and characters above U+FFFF, which
# compare differently as UTF-16 and as code points.
TRICKY_TITLES = [
    "ёлки", "Елки", "Ёж", "ЕЖ", "ежи", "Жук", "ель", "Ель", "еёе", "ЕЁЖ",
    "apple", "Apple", "APPLE", "Zebra", "zoo", "Ärger", "straße", "STRASSE",
    "ǅemal", "ǆ", "ﬁlm", "ᾳδή", "ΣΊΣΥΦΟΣ", "ς", "ı", "İstanbul", "Ω", "ω",
    "𝔘nicode", "😀 смех", "\uff01wide", "\ufb00", "Ｚ", "9 рота", "«Кавычки»", "  пробел",
    "Я", "я", "Ящик", "яблоко", "Ё", "ё", "Е", "е", "Ёжик в тумане", "Езда", "10 лет", " Альфа",
]


def run_tool(*arguments):
    result = subprocess.run([ARGS.tool, *arguments], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{arguments}: {result.returncode}\n{result.stderr}")
    return result.stdout


def catalogue_rows(folder, where="", parameters=()):
    with sqlite3.connect(f"file:{folder}/Films.db?mode=ro", uri=True) as db:
        return db.execute(
            "SELECT Name, Ganre, Img, Info, Name__key FROM Films " + where +
            " ORDER BY Name__key, rowid", parameters).fetchall()


class Page:
    def __init__(self, driver):
        self.driver = driver

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def visible_titles(self):
        """The titles of the rows on screen, top to bottom."""
        return self.js("""
            const list = document.getElementById('list');
            const top = list.getBoundingClientRect().top, bottom = list.getBoundingClientRect().bottom;
            return [...list.querySelectorAll('.row')]
              .filter(r => { const b = r.getBoundingClientRect(); return b.top >= top - 1 && b.bottom <= bottom + 1; })
              .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
              .map(r => r.querySelector('.row-title').textContent);""")

    def current(self):
        """The current option's text, as the list names it to a screen reader, and the film shown."""
        return self.js("""
            const list = document.getElementById('list');
            const option = document.getElementById(list.getAttribute('aria-activedescendant'));
            return {title: option.querySelector('.row-title').textContent,
                    selected: option.getAttribute('aria-selected'),
                    position: Number(option.getAttribute('aria-posinset')),
                    size: Number(option.getAttribute('aria-setsize')),
                    selectedCount: list.querySelectorAll('[aria-selected="true"]').length,
                    shown: document.getElementById('film-title').textContent,
                    genre: document.getElementById('film-genre').textContent,
                    info: document.getElementById('film-info').textContent};""")

    def wait_current(self, title):
        browser.wait_for(self.driver, """
            const list = document.getElementById('list');
            const option = document.getElementById(list.getAttribute('aria-activedescendant'));
            return option && option.querySelector('.row-title').textContent === arguments[0]
                && document.getElementById('film-title').textContent === arguments[0];""".replace(
            "arguments[0]", repr(title)), what=f"the current film {title!r}")
        return self.current()

    def type_search(self, text):
        box = self.driver.find_element(By.ID, "search")
        box.clear()
        if all(ord(c) <= 0xFFFF for c in text):
            box.send_keys(text)
        else:  # the driver types only characters up to U+FFFF
            self.js("const box = document.getElementById('search'); box.value = arguments[0];"
                    "box.dispatchEvent(new Event('input'))", text)


class SiteCase(unittest.TestCase):
    """A catalogue exported as a site into a scratch folder, open in the browser."""

    @classmethod
    def open(cls, catalogue, site, height, *options):
        output = run_tool("export", "--catalogue", catalogue, *options, site)
        assert "exported" in output, output
        cls.site = site
        cls.rows = catalogue_rows(catalogue)
        cls.driver = browser.start(1280, height)
        cls.page = Page(cls.driver)
        browser.open_site(cls.driver, site)

    @classmethod
    def tearDownClass(cls):
        browser.stop(cls.driver)
        subprocess.run(["rm", "-rf", cls.work])


class SampleSite(SiteCase):
    """The sample catalogue as a site."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="cinodex-site-e2e-")
        # A window whose list shows fewer rows than the sample has.
        cls.open(ARGS.sample, os.path.join(cls.work, "sample.html"), 720,
                 "--title", "Фильмы для обмена")

    def setUp(self):
        browser.open_site(self.driver, self.site)
        self.page.wait_current(self.rows[0][0])

    def test_opens_from_the_file_system_alone(self):
        addresses = self.page.js(
            "return performance.getEntriesByType('resource').map(e => e.name)"
            ".concat([location.href])")
        self.assertTrue(addresses)
        self.assertEqual([a for a in addresses if not a.startswith("file://")], [])
        self.assertEqual(self.page.js("return document.documentElement.lang"), "ru")
        self.assertEqual(self.driver.title, "Фильмы для обмена")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Фильмы для обмена")
        self.assertIn(str(len(self.rows)), self.driver.find_element(By.ID, "count").text)

    def test_list_in_catalogue_title_order(self):
        titles = [row[0] for row in self.rows]
        shown = self.page.visible_titles()
        self.assertEqual(shown, titles[:len(shown)])
        self.assertLess(len(shown), len(titles))
        self.page.js("document.getElementById('list').scrollTop = 1e6")
        browser.wait_for(self.driver, "return document.querySelector('#list .row:last-child')"
                         ".textContent.includes(arguments[0])".replace("arguments[0]", repr(titles[-1])))
        shown = self.page.visible_titles()
        self.assertEqual(shown, titles[-len(shown):])
        current = self.page.current()
        self.assertEqual((current["position"], current["size"]), (1, len(self.rows)))

    def test_current_film_in_full_with_its_picture(self):
        pictured = next(row for row in self.rows if row[2] == "metropolis")
        self.page.type_search(pictured[0])
        current = self.page.wait_current(pictured[0])
        self.assertEqual(current["info"], pictured[3])
        self.assertEqual(current["genre"], pictured[1])
        picture = browser.wait_for(self.driver, """
            const img = document.getElementById('film-picture');
            return !img.hidden && img.complete && img.naturalWidth > 0
                && {src: img.src, width: img.naturalWidth, alt: img.alt};""", what="the picture")
        self.assertTrue(picture["src"].endswith("/pictures/metropolis.jpg"), picture)
        self.assertEqual(picture["width"], 233)
        self.assertIn(pictured[0], picture["alt"])
        thumbnails = self.page.js(
            "return [...document.querySelectorAll('#list img.thumb')].map(i => i.naturalWidth)")
        self.assertTrue(thumbnails and all(0 < width <= 60 for width in thumbnails), thumbnails)

    def test_film_without_picture_shows_none(self):
        missing = next(row for row in self.rows if row[2] == "sunrise")  # no sunrise.bmp
        self.page.type_search(missing[0])
        self.page.wait_current(missing[0])
        self.assertTrue(self.page.js("return document.getElementById('film-picture').hidden"))

    def test_search_jumps_to_the_nearest_title_and_puts_it_on_top(self):
        titles = [row[0] for row in self.rows]
        cases = [
            ("м", "Малыш"),          # lower case finds the capital
            ("МЕТ", "Метрополис"),
            ("брон", "Броненосец «Потёмкин»"),
            ("20 000 ЛЬЕ", "20 000 льё под водой"),  # Е-word before its Ё-word
            ("яяя", titles[-1]),       # past the last title: the last one
            ("Н", "Нанук с Севера"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.page.type_search(text)
                self.page.wait_current(expected)
                # At the top of the list, unless the list ends before the screen does.
                shown = self.page.visible_titles()
                start = min(titles.index(expected), len(titles) - len(shown))
                self.assertEqual(shown, titles[start:start + len(shown)])

    def test_genre_filter(self):
        genre = "фантастика"
        expected = [row[0] for row in catalogue_rows(ARGS.sample, "WHERE Ganre = ?", (genre,))]
        self.assertGreater(len(expected), 1)
        choice = Select(self.driver.find_element(By.ID, "genre"))
        labels = [option.text for option in choice.options]
        self.assertEqual(labels[0], "Все жанры")
        self.assertIn(f"{genre} ({len(expected)})", labels)
        self.assertEqual(len(labels) - 1, len({row[1] for row in self.rows}))
        choice.select_by_visible_text(f"{genre} ({len(expected)})")
        self.page.wait_current(expected[0])
        self.assertEqual(self.page.visible_titles(), expected)
        self.assertIn(str(len(expected)), self.driver.find_element(By.ID, "shown").text)
        # The search stays within the genre: the nearest film of that genre.
        self.page.type_search("н")
        self.page.wait_current(next(t for t in expected if t[0] >= "Н"))

    def test_keyboard(self):
        titles = [row[0] for row in self.rows]
        search = self.driver.find_element(By.ID, "search")
        search.clear()
        search.click()
        # Tab leads from the search box through the genre and print controls to the list and on
        # to the current film (whose text then scrolls with the keys), Shift+Tab back.
        for expected in ("genre", "print", "list", "film"):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            self.assertEqual(self.page.js("return document.activeElement.id"), expected)
        self.driver.switch_to.active_element.send_keys(Keys.SHIFT, Keys.TAB)
        self.assertEqual(self.page.js("return document.activeElement.id"), "list")
        list_box = self.driver.switch_to.active_element
        moves = [
            (Keys.ARROW_DOWN, 1), (Keys.ARROW_DOWN, 2), (Keys.ARROW_UP, 1),
            (Keys.END, len(titles) - 1), (Keys.ARROW_DOWN, len(titles) - 1),
            (Keys.HOME, 0), (Keys.ARROW_UP, 0), (Keys.PAGE_DOWN, None),
        ]
        for key, index in moves:
            with self.subTest(key=key):
                list_box.send_keys(key)
                if index is None:  # a page down: as many rows as the list shows, less one
                    rows = self.page.js(
                        "return Math.floor(document.getElementById('list').clientHeight / 44)")
                    index = min(rows - 1, len(titles) - 1)
                current = self.page.wait_current(titles[index])
                self.assertEqual(current["selected"], "true")
                self.assertEqual(current["selectedCount"], 1)
                self.assertEqual(current["position"], index + 1)

    def test_screen_reader_semantics(self):
        roles = self.page.js("""
            const list = document.getElementById('list');
            return {role: list.getAttribute('role'), label: list.getAttribute('aria-label'),
                    options: [...list.children].filter(e => e.getAttribute('role') === 'option')
                        .map(e => Number(e.getAttribute('aria-setsize'))),
                    others: [...list.children].filter(e => e.getAttribute('role') !== 'option'
                        && e.getAttribute('aria-hidden') !== 'true').length,
                    unlabelled: [...document.querySelectorAll('input, select, button')]
                        .filter(e => !(e.labels && e.labels.length) && !e.textContent.trim())
                        .map(e => e.id)};""")
        self.assertEqual(roles["role"], "listbox")
        self.assertEqual(roles["label"], "Фильмы")
        # Only the rows on screen are in the page, each telling the list's full size.
        self.assertTrue(0 < len(roles["options"]) < len(self.rows), roles["options"])
        self.assertEqual(set(roles["options"]), {len(self.rows)})
        self.assertEqual(roles["others"], 0)
        self.assertEqual(roles["unlabelled"], [])
        chart = self.page.js(
            "const s = document.querySelector('#chart svg'); return s && "
            "{role: s.getAttribute('role'), title: s.querySelector('title').textContent,"
            " bars: s.querySelectorAll('rect').length}")
        self.assertEqual(chart["role"], "img")
        self.assertIn("драма — 2", chart["title"])
        self.assertEqual(chart["bars"], len({row[1] for row in self.rows}))

    def test_zz_screenshot_and_print(self):
        self.page.type_search("Мет")
        self.page.wait_current("Метрополис")
        browser.wait_for(self.driver, "const i = document.getElementById('film-picture');"
                         "return i.complete && i.naturalWidth > 0", what="the picture")
        os.makedirs(ARGS.out, exist_ok=True)
        self.driver.save_screenshot(os.path.join(ARGS.out, "site.png"))
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            self.page.js("CINODEX.preparePrint()")
            printed = self.page.js("""
                const shown = e => e && e.getClientRects().length > 0;
                return {controls: shown(document.querySelector('.controls')),
                        list: shown(document.getElementById('list')),
                        items: [...document.querySelectorAll('#print-list li .print-title')]
                            .map(e => e.textContent),
                        info: document.querySelector('#print-list .print-info').textContent};""")
            self.driver.save_screenshot(os.path.join(ARGS.out, "site-print.png"))
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        self.assertFalse(printed["controls"])
        self.assertFalse(printed["list"])
        self.assertEqual(printed["items"], [row[0] for row in self.rows])
        self.assertTrue(0 < len(printed["info"]) <= 221, printed["info"])


class CommandLine(unittest.TestCase):
    """What the command says and does around the site."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cinodex-site-cli-")
        self.catalogue = os.path.join(self.work, "base")
        shutil.copytree(ARGS.sample, self.catalogue)

    def tearDown(self):
        shutil.rmtree(self.work)

    def export(self, *arguments):
        return subprocess.run([ARGS.tool, "export", "--catalogue", self.catalogue, *arguments],
                              capture_output=True, text=True)

    def test_unreadable_picture_is_named_and_fails_the_command(self):
        broken = os.path.join(self.catalogue, "img", "moon.bmp")
        with open(broken, "wb") as f:
            f.write(b"BM" + b"\0" * 40)
        site = os.path.join(self.work, "site.html")
        result = self.export(site)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(broken, result.stderr)
        self.assertIn("1 unreadable", result.stdout)
        self.assertTrue(os.path.isfile(os.path.join(site, "index.html")))
        self.assertFalse(os.path.exists(os.path.join(site, "pictures", "moon.jpg")))
        self.assertTrue(os.path.isfile(os.path.join(site, "pictures", "metropolis.jpg")))

    def test_folder_of_other_files_is_left_alone(self):
        folder = os.path.join(self.work, "documents")
        os.makedirs(folder)
        with open(os.path.join(folder, "letter.txt"), "w") as f:
            f.write("keep")
        result = self.export("--format", "html", folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn(folder, result.stderr)
        self.assertEqual(os.listdir(folder), ["letter.txt"])
        self.assertEqual(sorted(os.listdir(self.work)), ["base", "documents"])

    def test_title_only_for_the_web_page(self):
        result = self.export("--title", "Фильмы", os.path.join(self.work, "films.csv"))
        self.assertEqual(result.returncode, 2)


class CollationKeys(SiteCase):
    """The page orders and searches titles by the catalogue's own keys."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="cinodex-keys-e2e-")
        source = os.path.join(cls.work, "titles.tsv")
        with open(source, "w", encoding="utf-8") as f:
            f.write("Name\tGanre\tImg\tInfo\n")
            for i, title in enumerate(TRICKY_TITLES):
                f.write(f"{title}\t{'драма' if i % 2 else 'комедия'}\t\tописание {i}\n")
        cls.catalogue = os.path.join(cls.work, "base")
        run_tool("import", "--new", cls.catalogue, source)
        # A folder named with a trailing slash; every title on screen at once.
        cls.open(cls.catalogue, os.path.join(cls.work, "site") + "/", 2600)

    def test_collator_orders_as_the_catalogue(self):
        self.assertEqual(len(self.rows), len(TRICKY_TITLES))
        stored = [row[0] for row in self.rows]
        page_order = self.page.js(
            "return arguments[0].slice().sort(CINODEX.compareTitles)", list(reversed(stored)))
        self.assertEqual(page_order, stored)

    def test_list_order_is_the_catalogue_order(self):
        self.assertEqual(self.page.visible_titles(), [row[0] for row in self.rows])

    def test_search_lands_where_the_catalogue_would(self):
        texts = ["ежик", "ЕЖИК", "е", "Ё", "ёл", "еж", "ж", "a", "ST", "strasse", "ǆ", "ﬁ",
                 "ς", "\uff01", "Ｚ", "я", "яя", "9", "10", "«", "Альфа"]
        # The catalogue's own search key of each text: the letters part of the key the
        # engine stores for it as a title (everything before the first level separator).
        scratch = os.path.join(self.work, "texts")
        source = os.path.join(self.work, "texts.tsv")
        with open(source, "w", encoding="utf-8") as f:
            f.write("Name\tGanre\tImg\tInfo\n")
            for text in texts:
                f.write(f"{text}\t\t\t\n")
        run_tool("import", "--new", scratch, source)
        with sqlite3.connect(f"file:{scratch}/Films.db?mode=ro", uri=True) as db:
            search_keys = {name: primary(key) for name, key in
                           db.execute("SELECT Name, Name__key FROM Films")}
        for text in texts:
            with self.subTest(text=text):
                wanted = search_keys[text]
                found = next((row[0] for row in self.rows if primary(row[4]) >= wanted),
                             self.rows[-1][0])
                self.page.type_search(text)
                self.page.wait_current(found)
        self.page.type_search("ежик")
        self.page.wait_current("Ёжик в тумане")


def primary(stored_key):
    """The letters part of a stored key: ICU's sort key bytes up to the first level separator
    (stored as Latin-1 characters written in UTF-8)."""
    text = stored_key.decode("utf-8") if isinstance(stored_key, bytes) else stored_key
    return text.encode("latin-1").split(b"\x01")[0]


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
