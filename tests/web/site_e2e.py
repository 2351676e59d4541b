#!/usr/bin/python3
"""End to end: the companion exports a catalogue as a web site, and headless Chromium opens it
from the file system. Checks the list order, the search, the genre filter, the current film,
the keys and type-ahead, the films' addresses, what a screen reader is told, the page on a
phone, the printed pages (printed to PDF by the browser itself), a data file that is missing,
accessibility rules (axe-core from npm), and that the page's collation keys are the catalogue's
own. One browser serves every case. Leaves screenshots and printed PDFs in --out.

    site_e2e.py --tool build/cinodex-catalogue --sample build/sample/base --out build/web-e2e
"""

import argparse
import atexit
import base64
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import urlencode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

ARGS = None
DRIVER = None
AXE_VERSION = "axe-core@4"


def shared_driver(width, height):
    """The one browser of the run, its window made the size asked for."""
    global DRIVER
    if DRIVER is None:
        DRIVER = browser.start(width, height)
        atexit.register(browser.stop, DRIVER)
    DRIVER.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    DRIVER.set_window_size(width, height)
    return DRIVER


def axe_source():
    """axe-core's script, installed from npm into a cache folder outside the source tree on first
    use; None (with the reason on stderr) when npm or its registry cannot be reached."""
    folder = os.environ.get("CINODEX_AXE_DIR",
                            os.path.join(os.path.expanduser("~"), ".cache", "cinodex-axe"))
    script = os.path.join(folder, "node_modules", "axe-core", "axe.min.js")
    if not os.path.isfile(script):
        try:
            result = subprocess.run(
                ["npm", "install", "--prefix", folder, "--no-audit", "--no-fund", AXE_VERSION],
                capture_output=True, text=True, timeout=180)
            reason = result.stderr.strip().splitlines()[-1:] if result.returncode else []
        except (OSError, subprocess.TimeoutExpired) as error:
            reason = [str(error)]
        if not os.path.isfile(script):
            print(f"\nSKIPPED the accessibility checks: {AXE_VERSION} could not be installed "
                  f"from npm ({' '.join(reason) or 'no axe.min.js'})", file=sys.stderr)
            return None
    with open(script, encoding="utf-8") as f:
        return f.read()


AXE = {}


def axe_violations(driver):
    """Every axe-core rule the page as shown breaks, as 'rule (impact): element' lines."""
    if "source" not in AXE:
        AXE["source"] = axe_source()
    if AXE["source"] is None:
        raise unittest.SkipTest("axe-core is not available (see the message above)")
    driver.execute_script(AXE["source"])
    driver.set_script_timeout(60)
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']})
          .then(r => done(r.violations.map(v => v.id + ' (' + v.impact + '): '
                 + v.nodes.map(n => n.target.join(' ') + ' ' + n.failureSummary).join(' | '))))
          .catch(e => done(['axe failed: ' + e]));""")
    return result


def print_pdf_text(driver, name):
    """The page printed to PDF by the browser itself (as Ctrl+P or print to PDF would), kept in
    --out, and its text as pdftotext reads it."""
    pdf = base64.b64decode(driver.execute_cdp_cmd(
        "Page.printToPDF", {"printBackground": False, "preferCSSPageSize": False})["data"])
    os.makedirs(ARGS.out, exist_ok=True)
    path = os.path.join(ARGS.out, name + ".pdf")
    with open(path, "wb") as f:
        f.write(pdf)
    return subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True,
                          text=True, check=True).stdout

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

    def address(self):
        """The film and genre the page's address names."""
        return self.js("""
            const p = new URLSearchParams(location.hash.slice(1));
            return {film: p.get('film'), genre: p.get('genre'), n: p.get('n')};""")

    def wait_address(self, title, genre=None):
        """Waits until the address names `title` and the genre chosen (none for all genres)."""
        browser.wait_for(self.driver, "const p = new URLSearchParams(location.hash.slice(1));"
                         "return p.get('film') === " + json.dumps(title) +
                         " && p.get('genre') === " + json.dumps(genre),
                         what=f"the address of {title!r} in {genre!r}")
        return self.address()

    def open_at(self, site, fragment):
        self.driver.get("file://" + os.path.abspath(os.path.join(site, "index.html")) + fragment)
        browser.wait_for(self.driver, "return document.documentElement.dataset.ready === 'true'",
                         what="the list")

    def nearest_title(self, catalogue, text):
        """The title the catalogue itself finds for `text`: the first whose search key is not
        below the key the engine gives `text` as a title (the last title past the end)."""
        scratch = tempfile.mkdtemp(prefix="cinodex-key-")
        try:
            source = os.path.join(scratch, "text.tsv")
            with open(source, "w", encoding="utf-8") as f:
                f.write(f"Name\tGanre\tImg\tInfo\n{text.strip()}\t\t\t\n")
            run_tool("import", "--new", os.path.join(scratch, "base"), source)
            with sqlite3.connect(f"file:{scratch}/base/Films.db?mode=ro", uri=True) as db:
                wanted = primary(db.execute("SELECT Name__key FROM Films").fetchone()[0])
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        with sqlite3.connect(f"file:{catalogue}/Films.db?mode=ro", uri=True) as db:
            rows = db.execute("SELECT Name, Name__key FROM Films ORDER BY Name__key, rowid")
            titles = [(name, primary(key)) for name, key in rows]
        return next((name for name, key in titles if key >= wanted), titles[-1][0])

    def notice(self):
        return self.js("const n = document.getElementById('notice');"
                       "return n.hidden ? '' : n.textContent")

    def wait_print_ready(self):
        self.driver.set_script_timeout(120)
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "CINODEX.preparePrint().then(function again(ready) {"
            "  if (ready) done(true); else CINODEX.preparePrint().then(again); });")

    def layout_faults(self):
        """What a narrow window breaks: the page wider than the window, controls or rows too
        small to touch, text cut off without its whole being available."""
        return self.js("""
            const faults = [];
            const width = window.innerWidth;
            if (document.documentElement.scrollWidth > width)
                faults.push('page ' + document.documentElement.scrollWidth + ' px wide');
            for (const e of document.querySelectorAll('body *')) {
                const box = e.getBoundingClientRect();
                if (box.width === 0 || getComputedStyle(e).visibility === 'hidden') continue;
                if (box.right > width + 0.5 && !e.closest('.list'))
                    faults.push((e.id || e.className || e.tagName) + ' ends at ' + box.right);
                const cut = e.scrollWidth > e.clientWidth + 1 && e.children.length === 0
                    && e.textContent.trim() !== '';
                const whole = e.closest('[title]') && e.closest('[title]').title.includes(e.textContent);
                if (cut && !whole) faults.push('cut without its whole: ' + e.textContent);
            }
            for (const e of document.querySelectorAll('input, select, button, .row')) {
                const box = e.getBoundingClientRect();
                if (box.height > 0 && box.height < 44) faults.push(e.id + ' ' + box.height + ' px tall');
            }
            return faults;""")

    def press_keys(self, text):
        """Types as a keyboard does, a key event for each letter (the driver's own typing gives
        letters beyond ASCII as text input, with no key event)."""
        for letter in text:
            for kind in ("keyDown", "keyUp"):
                self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                    "type": kind, "key": letter, "text": letter if kind == "keyDown" else ""})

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
        cls.height = height
        cls.driver = shared_driver(1280, height)
        cls.page = Page(cls.driver)
        browser.open_site(cls.driver, site)

    @classmethod
    def tearDownClass(cls):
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
        pictured = next(row for row in self.rows if row[2] == "potemkin")
        missing = next(row for row in self.rows if row[2] == "sunrise")  # no sunrise.bmp
        self.page.type_search(pictured[0])
        self.page.wait_current(pictured[0])
        browser.wait_for(self.driver, "const i = document.getElementById('film-picture');"
                         "return i.complete && i.naturalWidth > 0", what="the picture")
        self.page.type_search(missing[0])
        self.page.wait_current(missing[0])
        picture = self.page.js("""
            const img = document.getElementById('film-picture');
            return {hidden: img.hidden, boxes: img.getClientRects().length, alt: img.alt,
                    src: img.getAttribute('src')};""")
        self.assertEqual(picture, {"hidden": True, "boxes": 0, "alt": "", "src": None})
        # What a screen reader is given: the film shown by its title, no picture of another.
        tree = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        named = [(node.get("role", {}).get("value"), node.get("name", {}).get("value", ""))
                 for node in tree if not node.get("ignored")]
        self.assertIn(("article", missing[0]), named)
        self.assertEqual([name for role, name in named if role in ("image", "img")
                          and pictured[0] in name], [])

    def test_links_open_the_film_and_follow_it(self):
        titles = [row[0] for row in self.rows]
        target = titles[-3]  # below the list's first screen
        self.driver.get("data:text/html,<title>before</title>")
        self.page.open_at(self.site, "#" + urlencode({"film": target}))
        self.page.wait_current(target)
        self.assertIn(target, self.page.visible_titles())
        self.assertEqual(self.page.notice(), "")
        self.driver.refresh()
        self.page.wait_current(target)
        # Moving through the films follows with the address, without adding to the history.
        self.page.js("document.getElementById('list').focus()")
        for _ in range(3):
            self.driver.switch_to.active_element.send_keys(Keys.ARROW_UP)
        moved = titles[-6]
        self.page.wait_current(moved)
        self.page.wait_address(moved)
        self.driver.refresh()
        self.page.wait_current(moved)
        self.driver.back()
        self.assertEqual(self.driver.title, "before")

    def test_links_cases(self):
        genre = "фантастика"
        in_genre = [row[0] for row in catalogue_rows(ARGS.sample, "WHERE Ganre = ?", (genre,))]
        cases = [
            # fragment, the film shown, the genre chosen, whether the page says it is missing
            ({"film": in_genre[-1], "genre": genre}, in_genre[-1], genre, False),
            ("Метрополис", "Метрополис", None, False),  # a bare title
            ({"film": "Метрополис 2"}, None, None, True),  # gone: the nearest title
            ({"film": "film-7"}, None, None, True),
            ({"film": "Малыш", "genre": "вестерн"}, "Малыш", None, True),  # a genre gone
        ]
        for fragment, expected, expected_genre, missing in cases:
            with self.subTest(fragment=fragment):
                text = fragment if isinstance(fragment, str) else fragment["film"]
                self.page.open_at(self.site, "#" + (
                    fragment if isinstance(fragment, str) else urlencode(fragment)))
                expected = expected or self.page.nearest_title(ARGS.sample, text)
                self.page.wait_current(expected)
                chosen = Select(self.driver.find_element(By.ID, "genre")).first_selected_option
                self.assertEqual(chosen.text.startswith(expected_genre + " ")
                                 if expected_genre else chosen.text == "Все жанры", True)
                notice = self.page.notice()
                self.assertEqual(bool(notice), missing, notice)
                address = self.page.wait_address(expected, expected_genre)
                self.assertEqual(address["genre"], expected_genre)

    def test_type_ahead_in_the_list(self):
        self.page.js("document.getElementById('list').focus()")
        list_box = self.driver.switch_to.active_element
        self.page.press_keys("мет")
        self.page.wait_current("Метрополис")
        time.sleep(1.2)  # a pause starts a new title
        self.page.press_keys("н")
        self.page.wait_current("Нанук с Севера")
        list_box.send_keys(Keys.ARROW_UP)
        titles = [row[0] for row in self.rows]
        self.page.wait_current(titles[titles.index("Нанук с Севера") - 1])
        self.assertEqual(self.page.js("return document.getElementById('search').value"), "")
        self.assertEqual(self.page.js("return document.activeElement.id"), "list")

    def test_search_ignores_surrounding_spaces(self):
        self.page.type_search("  мет ")
        self.page.wait_current("Метрополис")
        self.page.type_search("   ")  # nothing to look for: the film stays
        time.sleep(0.3)
        self.assertEqual(self.page.current()["shown"], "Метрополис")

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

    def test_zz_screenshots(self):
        self.page.type_search("Мет")
        self.page.wait_current("Метрополис")
        browser.wait_for(self.driver, "const i = document.getElementById('film-picture');"
                         "return i.complete && i.naturalWidth > 0", what="the picture")
        os.makedirs(ARGS.out, exist_ok=True)
        self.driver.save_screenshot(os.path.join(ARGS.out, "site.png"))

    def test_printed_as_the_note_says(self):
        genre = "фантастика"
        in_genre = [row[0] for row in catalogue_rows(ARGS.sample, "WHERE Ganre = ?", (genre,))]
        titles = [row[0] for row in self.rows]
        pictured = {row[2] for row in self.rows if row[2] and os.path.isfile(
            os.path.join(ARGS.sample, "img", row[2] + ".bmp"))}
        cases = [(None, titles), (genre, in_genre)]
        for chosen, expected in cases:
            with self.subTest(genre=chosen):
                if chosen:
                    Select(self.driver.find_element(By.ID, "genre")).select_by_value(
                        self.page.js("return [...document.querySelectorAll('#genre option')]"
                                     ".find(o => o.text.startsWith(arguments[0] + ' ')).value",
                                     chosen))
                    self.page.wait_current(expected[0])
                text = print_pdf_text(self.driver, "sample-" + (chosen and "genre" or "all"))
                flat = " ".join(text.split())
                self.assertIn(f"Напечатаны все фильмы списка: {len(expected)}.", flat)
                self.assertEqual([t for t in titles if t in flat], expected)
                for row in self.rows:
                    if row[0] in expected:
                        self.assertIn(f"{row[0]} — {row[1]}", flat)
                        self.assertIn(" ".join(row[3].split()[:4]), flat)
                if chosen:
                    self.assertIn(f"Жанр: {chosen}", flat)
                    self.assertIn(f"Фильмов этого жанра: {len(expected)}", flat)
                    self.assertNotIn("Фильмов в каталоге", flat)
                else:
                    self.assertIn(f"Фильмов в каталоге: {len(titles)}", flat)
                covers = subprocess.run(
                    ["pdfimages", "-list", os.path.join(ARGS.out, "sample-" + (
                        chosen and "genre" or "all") + ".pdf")],
                    capture_output=True, text=True, check=True).stdout.splitlines()[2:]
                expected_covers = {row[2] for row in self.rows if row[0] in expected} & pictured
                self.assertGreaterEqual(len(covers), len(expected_covers))

    def test_on_a_phone(self):
        try:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 375, "height": 740, "deviceScaleFactor": 2, "mobile": True})
            browser.open_site(self.driver, self.site)
            self.page.type_search("Мет")
            self.page.wait_current("Метрополис")
            self.assertEqual(self.page.js("return window.innerWidth"), 375)
            self.assertEqual(self.page.layout_faults(), [])
            layout = self.page.js("""
                const list = document.getElementById('list').getBoundingClientRect();
                const film = document.getElementById('film');
                return {listBottom: list.bottom, filmTop: film.getBoundingClientRect().top,
                        filmScrolls: film.scrollHeight > film.clientHeight + 1
                            && getComputedStyle(film).overflowY !== 'visible',
                        titleWidth: Math.min(...[...document.querySelectorAll('.row-title')]
                            .map(e => e.clientWidth))};""")
            self.assertLessEqual(layout["listBottom"], layout["filmTop"])  # stacked
            self.assertFalse(layout["filmScrolls"])
            self.assertGreater(layout["titleWidth"], 200)
            os.makedirs(ARGS.out, exist_ok=True)
            self.driver.save_screenshot(os.path.join(ARGS.out, "site-375.png"))
            self.assertEqual(axe_violations(self.driver), [])
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_accessibility_rules(self):
        self.page.js("document.getElementById('list').focus()")  # the selected row as focused
        self.assertEqual(axe_violations(self.driver), [])


LONG_GENRE = "Экранизация классической литературы девятнадцатого"  # 49 characters
LONG_TITLE = " — очень длинное название, которое не поместится в строку списка"


def large_title(i):
    return f"Фильм {i:06d}" + (LONG_TITLE if i % 7 == 0 else "")


class LargeSite(SiteCase):
    """A generated catalogue of 100,000 films: more than is printed at once, a genre name and
    titles too long for a row."""

    FILMS = 100000
    GENRES = ["драма", "комедия", LONG_GENRE]

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="cinodex-large-e2e-")
        source = os.path.join(cls.work, "films.tsv")
        with open(source, "w", encoding="utf-8") as f:
            f.write("Name\tGanre\tImg\tInfo\n")
            for i in range(cls.FILMS):
                info = f"Описание фильма номер {i}, достаточно длинное, чтобы его сократить. " * 5
                f.write(f"{large_title(i)}\t{cls.GENRES[i % 3]}\t\t{info}\n")
        cls.catalogue = os.path.join(cls.work, "base")
        run_tool("import", "--new", cls.catalogue, source)
        cls.open(cls.catalogue, os.path.join(cls.work, "site"), 900, "--format", "html")

    def setUp(self):
        self.driver.set_window_size(1280, self.height)
        browser.open_site(self.driver, self.site)

    def printed(self, name):
        """The entries of the printed PDF (their titles' numbers, in order) and its note."""
        flat = " ".join(print_pdf_text(self.driver, name).split())
        note = re.search(r"Напечатано фильмов: ([\d\u00a0 ]+) из ([\d\u00a0 ]+), начиная с "
                         r"«Фильм (\d{6})[^»]*»(.*?)\.", flat)
        self.assertTrue(note, flat[:600])
        numbers = [int(n) for n in re.findall(r"Фильм (\d{6})", flat[note.end():])]
        count, total = (int(re.sub(r"\D", "", g)) for g in note.groups()[:2])
        return numbers, count, total, int(note.group(3)), note.group(4), flat

    def genre_count(self, genre):
        return len(range(self.GENRES.index(genre), self.FILMS, 3))

    def choose_genre(self, genre):
        Select(self.driver.find_element(By.ID, "genre")).select_by_value(self.page.js(
            "return [...document.querySelectorAll('#genre option')]"
            ".find(o => o.text.startsWith(arguments[0] + ' ')).value", genre))

    def test_print_holds_what_the_note_says(self):
        cases = [
            # genre, first film's number
            (None, 50000),
            (LONG_GENRE, 50003),
        ]
        for genre, first in cases:
            with self.subTest(genre=genre):
                browser.open_site(self.driver, self.site)
                if genre:
                    self.choose_genre(genre)
                    self.page.wait_current(large_title(2))
                self.page.type_search(large_title(first)[:12])
                self.page.wait_current(large_title(first))
                self.page.wait_print_ready()
                numbers, count, total, start, limit, flat = self.printed(
                    "large-" + ("genre" if genre else "all"))
                step = 3 if genre else 1
                self.assertEqual(numbers, list(range(first, first + 2000 * step, step)))
                self.assertEqual((count, start), (2000, first))
                self.assertEqual(total, self.genre_count(genre) if genre else self.FILMS)
                # (the text is read with every space, the no-break ones in numbers too, as one)
                self.assertIn("не более 2 000", limit)
                if genre:
                    self.assertIn(f"Жанр: {genre}", flat)
                    self.assertIn(f"Фильмов этого жанра: {self.genre_count(genre):,}"
                                  .replace(",", " "), flat)
                    self.assertNotIn("Фильмов в каталоге", flat)
                else:
                    self.assertIn("Фильмов в каталоге: 100 000", flat)

    def test_print_at_once_says_what_it_holds(self):
        # Printed from the browser's menu right after a jump, before the films are made ready:
        # fewer films, and the note says how many.
        self.page.type_search(large_title(70400)[:12])
        self.page.wait_current(large_title(70400))
        numbers, count, total, start, rest, _ = self.printed("large-at-once")
        self.assertEqual((start, total), (70400, self.FILMS))
        self.assertEqual(numbers, list(range(70400, 70400 + count)))
        self.assertGreater(count, 0)

    def test_chart_counts_as_the_count_does(self):
        chart = self.page.js("return [...document.querySelectorAll('#chart svg text')]"
                             ".map(t => [t.firstChild.nodeValue, t.textContent])")
        self.assertIn(["33\u00a0334"] * 2, chart)
        # Cut short, whole in its tooltip.
        self.assertIn([LONG_GENRE[:31] + "…", LONG_GENRE[:31] + "…" + LONG_GENRE], chart)
        self.assertIn(LONG_GENRE, self.page.js(
            "return document.querySelector('#chart svg').getAttribute('aria-label')"))
        self.assertEqual(self.page.js("return document.getElementById('count').textContent"),
                         "Фильмов в каталоге: 100\u00a0000")

    def test_long_names_keep_the_titles_readable(self):
        self.choose_genre(LONG_GENRE)
        self.page.wait_current(large_title(2))
        for width, height in ((1280, 900), (375, 740)):
            with self.subTest(width=width):
                try:
                    self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": 1,
                        "mobile": width < 700})
                    self.page.type_search(large_title(14)[:12])
                    self.page.wait_current(large_title(14))
                    self.assertEqual(self.page.layout_faults(), [])
                    widths = self.page.js(
                        "return [...document.querySelectorAll('.row-title')].map(e => e.clientWidth)")
                    self.assertGreater(min(widths), 200 if width < 700 else 300)
                    self.driver.save_screenshot(os.path.join(ARGS.out, f"large-{width}.png"))
                finally:
                    self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_accessibility_rules(self):
        self.choose_genre(LONG_GENRE)
        self.page.wait_current(large_title(2))
        self.page.js("document.getElementById('list').focus()")
        self.assertEqual(axe_violations(self.driver), [])

    def test_missing_data_file_is_said(self):
        data = os.path.join(self.site, "data")
        os.rename(os.path.join(data, "l60.js"), os.path.join(data, "l60.js.away"))
        try:
            self.page.open_at(self.site, "#" + urlencode({"film": large_title(60500)}))
            browser.wait_for(self.driver, "return document.querySelector('#list .row-failed')",
                             what="the rows that failed")
            rows = self.page.js("return [...document.querySelectorAll('#list .row')]"
                                ".map(r => r.textContent)")
            self.assertTrue(rows and all("не загрузилась" in r and "data/l60.js" in r
                                         for r in rows[:5]), rows)
            self.assertNotIn("…", "".join(rows))
            self.assertIn("не загрузилась", self.page.js(
                "return document.getElementById('film-info').textContent"))
            # The rest of the catalogue still works.
            self.page.type_search(large_title(62500)[:12])
            self.page.wait_current(large_title(62500))
        finally:
            os.rename(os.path.join(data, "l60.js.away"), os.path.join(data, "l60.js"))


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
        # The search leaves out surrounding spaces.
        self.page.type_search(" ёл ")
        self.page.wait_current(next((row[0] for row in self.rows
                                     if primary(row[4]) >= search_keys["ёл"]), self.rows[-1][0]))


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
