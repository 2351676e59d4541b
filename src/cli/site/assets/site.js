// The catalogue page. The films come in data files of a fixed number of films each, in title
// order, loaded as scripts (a page opened from the file system may not read files otherwise) only
// when the list shows them or a search lands in them; the list draws only the rows on screen.
"use strict";

(function () {
  const ROW_HEIGHT = 44; // the height of .row in site.css
  // Browsers cap an element's height; a longer list scrolls through a shorter spacer.
  const MAX_SPACER = 8000000;
  const KEPT_LISTS = 200;
  const KEPT_DETAILS = 20;
  const TITLE_WIDTH = 100; // the most a title holds; a longer search text is cut there
  // The most films put on paper at once: Chromium lays out and prints this many entries with
  // their covers in a few seconds on a small machine (bench/web-bench.sh measures it).
  const PRINTED_FILMS = 2000;
  // The most description files a print reads, so that printing one genre of a large catalogue
  // does not first load most of the catalogue.
  const PRINTED_DETAIL_FILES = 40;
  // How long the list rests before the films to print are made ready, so that a print from the
  // browser's own menu, which cannot wait for data files, finds them all.
  const PRINT_REST = 500;
  const SHORT_INFO = 220;
  // Letters typed in the list within this pause make one title to jump to; a longer pause
  // starts a new one.
  const TYPE_AHEAD_PAUSE = 1000;
  const TEXT = {
    films: "Фильмов в каталоге: ",
    shown: "Показано: ",
    noGenre: "без жанра",
    others: "другие",
    loading: "…",
    noInfo: "Описания нет.",
    picture: "Кадр из фильма «%»",
    empty: "В каталоге нет фильмов.",
    chart: "Фильмов по жанрам: ",
    failed: "Эта часть каталога не загрузилась (%): папка сайта скопирована не полностью?",
    missingFilm: "Фильма «%» в каталоге нет, показан ближайший по названию.",
    missingGenre: "Жанра «%» в каталоге нет, показаны все жанры.",
    printedAll: "Напечатаны все фильмы списка: %.",
    printedFrom: "Напечатано фильмов: % из #, начиная с «@» (за один раз печатается не более &).",
    printedLoaded:
      "Напечатано фильмов: % из #, начиная с «@»: остальные ещё не загружены, напечатайте кнопкой «Печать».",
    printGenre: "Жанр: ",
    genreFilms: "Фильмов этого жанра: ",
  };

  const C = (window.CINODEX = {});
  const lists = new Map(); // list file number -> rows [title, genre id, media name, width, height]
  // Detail file number -> per film, the values of the fields index.details names (its label,
  // and whether it is running text or a labelled line): the script names no field itself.
  const details = new Map();
  const genrePositions = new Map(); // genre id -> Int32Array of film positions
  const loading = new Map(); // script address -> promise
  const failed = new Set(); // addresses of data files that could not be loaded
  let index = null;
  let firstKeys = [];

  // --- the collation: the catalogue's own order ---------------------------------------------
  // The catalogue orders titles by the Russian collation (letters first, then Ё's dots, then
  // letter case; Cyrillic before Latin); the browser's own Russian collator orders alike. A
  // search compares letters only, so "ежик" lands on "Ёжик в тумане" as in the program.

  const searchOrder = new Intl.Collator("ru", { sensitivity: "base" });
  const titleOrder = new Intl.Collator("ru", { sensitivity: "variant" });

  // upper.js of the export: no longer needed for the order, which the collator gives.
  C.upper = function () {};

  function key(text) {
    return text;
  }
  C.key = key;

  function compareKeys(a, b) {
    return searchOrder.compare(a, b);
  }
  // The full order of titles, for sorting what the page shows in the catalogue's order.
  C.compareTitles = (a, b) => titleOrder.compare(a, b);

  // The first place in 0..count whose key is not below `wanted`.
  function lowerBound(count, keyAt, wanted) {
    let low = 0;
    let high = count;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (compareKeys(keyAt(middle), wanted) < 0) low = middle + 1;
      else high = middle;
    }
    return low;
  }


  // --- data files --------------------------------------------------------------------------------

  // A data file that cannot be loaded (missing from a copied folder, say) stays failed: the
  // rows it holds say so instead of waiting for it.
  function loadScript(address) {
    if (failed.has(address)) return Promise.reject(new Error(address));
    let promise = loading.get(address);
    if (!promise) {
      promise = new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = address;
        script.onload = () => {
          script.remove();
          loading.delete(address);
          resolve();
        };
        script.onerror = () => {
          script.remove();
          loading.delete(address);
          failed.add(address);
          reject(new Error(address));
        };
        document.head.appendChild(script);
      });
      loading.set(address, promise);
    }
    return promise;
  }

  function keep(map, number, value, most) {
    map.delete(number);
    map.set(number, value);
    while (map.size > most) map.delete(map.keys().next().value);
  }

  C.list = (number, rows) => keep(lists, number, { rows, keys: null }, KEPT_LISTS);
  C.details = (number, texts) => keep(details, number, texts, KEPT_DETAILS);
  C.genre = (id, gaps) => genrePositions.set(id, decodeGaps(gaps));

  // Gaps between positions in base 16: leading digits 'A'..'P', the last one 'a'..'p'.
  function decodeGaps(text) {
    const positions = new Int32Array(countFinalDigits(text));
    let previous = -1;
    let gap = 0;
    let n = 0;
    for (let i = 0; i < text.length; ++i) {
      const c = text.charCodeAt(i);
      if (c < 97) gap = gap * 16 + (c - 65);
      else {
        previous += gap * 16 + (c - 97);
        positions[n++] = previous;
        gap = 0;
      }
    }
    return positions;
  }

  function countFinalDigits(text) {
    let n = 0;
    for (let i = 0; i < text.length; ++i) if (text.charCodeAt(i) >= 97) ++n;
    return n;
  }

  function listNumber(position) {
    return Math.floor(position / index.listChunk);
  }

  function detailNumber(position) {
    return Math.floor(position / index.detailChunk);
  }

  function listAddress(number) {
    return "data/l" + number + ".js";
  }

  function rowAt(position) {
    const list = lists.get(listNumber(position));
    return list ? list.rows[position % index.listChunk] : null;
  }

  function listKeys(list) {
    if (!list.keys) list.keys = list.rows.map((row) => key(row[0]));
    return list.keys;
  }

  async function needList(number) {
    if (!lists.has(number)) await loadScript(listAddress(number));
    const list = lists.get(number);
    keep(lists, number, list, KEPT_LISTS);
    return list;
  }

  async function needDetails(number) {
    if (!details.has(number)) await loadScript("data/d" + number + ".js");
    return details.get(number);
  }

  async function needGenre(id) {
    if (!genrePositions.has(id)) await loadScript("data/g" + id + ".js");
    return genrePositions.get(id);
  }

  // The list file where a search for `wanted` lands: the last one whose first title is below it.
  function landingFile(wanted) {
    return Math.max(lowerBound(firstKeys.length, (i) => firstKeys[i], wanted) - 1, 0);
  }

  // The first film, in title order, whose key is not below `wanted`: the list file it is in is
  // the last one whose first title is below it (or the next one's first film).
  async function firstAtOrAfter(wanted) {
    const before = lowerBound(firstKeys.length, (i) => firstKeys[i], wanted);
    if (before === 0) return 0;
    const number = before - 1;
    // The rows below a found title are often in the next file: both load at once.
    if (before < firstKeys.length) needList(before).catch(() => {});
    const list = await needList(number);
    const keys = listKeys(list);
    return number * index.listChunk + lowerBound(keys.length, (i) => keys[i], wanted);
  }

  // Loads, while the page rests, the list files that the next keys typed are likely to need, so
  // that a key does not wait for a file: where each first letter lands, and, once a search text
  // is typed, every file of the titles that begin with it when they are few, else where each
  // next letter lands.
  const PREFETCH_RANGE = 6;
  const PREFETCH_NEXT_FILES = 24;
  const LETTERS = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789«\"'(";
  let prefetchQueue = [];
  let prefetching = false;
  C.prefetching = () => prefetching;

  // Replaces what is waiting to be loaded: what the latest text needs comes first.
  function prefetch(numbers) {
    prefetchQueue = [...new Set(numbers)].filter(
      (number) => number >= 0 && number < firstKeys.length && !(lists.get(number) || {}).keys,
    );
    if (!prefetching) prefetchNext();
  }

  function prefetchNext() {
    const number = prefetchQueue.shift();
    if (number === undefined) {
      prefetching = false;
      return;
    }
    prefetching = true;
    // The titles' keys too, which a search in the file needs.
    const load = () =>
      (failed.has(listAddress(number)) ? Promise.reject() : needList(number))
        .then(listKeys, () => {})
        .then(prefetchNext);
    if (window.requestIdleCallback) requestIdleCallback(load, { timeout: 200 });
    else setTimeout(load, 0);
  }

  // The file where a search for `wanted` lands and the next one, which the rows below it need.
  function landingFiles(wanted) {
    const number = landingFile(wanted);
    return [number, number + 1];
  }

  function prefetchFirstLetters() {
    const letters = new Set([...LETTERS].map((letter) => key(letter)[0]));
    for (const firstKey of firstKeys) if (firstKey.length) letters.add(firstKey[0]);
    prefetch([...letters].flatMap((letter) => landingFiles([letter])));
  }

  function prefetchPrefix(wanted) {
    const first = landingFile(wanted);
    const last = landingFile(wanted.concat([0x110000]));
    const files = [];
    if (last - first <= PREFETCH_RANGE) {
      for (let number = first; number <= last + 1; ++number) files.push(number);
    } else {
      for (const letter of " " + LETTERS) files.push(...landingFiles(wanted.concat(key(letter))));
    }
    prefetch([...new Set(files)].slice(0, PREFETCH_NEXT_FILES));
  }

  // --- what the list shows: every film, or one genre's --------------------------------------------

  let view = { length: 0, at: (i) => i };
  let viewNumber = 0; // counts the views shown, so that work for an old one can tell
  let current = -1;
  let virtualTop = 0; // the list's scroll position in whole rows' pixels
  let setScrollTop = -1; // the scrollTop that virtualTop was last put at
  let searchNumber = 0;
  const page = {};

  function spacerHeight() {
    return Math.min(view.length * ROW_HEIGHT, MAX_SPACER);
  }

  function scrollRange() {
    const height = page.list.clientHeight;
    return {
      real: Math.max(spacerHeight() - height, 0),
      virtual: Math.max(view.length * ROW_HEIGHT - height, 0),
    };
  }

  function putVirtualTop(top) {
    const range = scrollRange();
    virtualTop = Math.max(0, Math.min(top, range.virtual));
    page.list.scrollTop = range.virtual > 0 ? (virtualTop / range.virtual) * range.real : 0;
    setScrollTop = page.list.scrollTop;
  }

  function readVirtualTop() {
    if (page.list.scrollTop === setScrollTop) return;
    const range = scrollRange();
    virtualTop = range.real > 0 ? (page.list.scrollTop / range.real) * range.virtual : 0;
    setScrollTop = page.list.scrollTop;
  }

  function rowsOnScreen() {
    return Math.max(1, Math.floor(page.list.clientHeight / ROW_HEIGHT));
  }

  let drawPending = false;
  function drawSoon() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
    });
  }

  function textSpan(className, text) {
    const span = document.createElement("span");
    span.className = className;
    span.textContent = text;
    return span;
  }

  // A film's small cover in the list (`sized`: with the size it is shown at, so that nothing
  // moves when it arrives) or on paper (sized by the print style alone).
  function thumbnail(media, className, sized) {
    const picture = document.createElement(media ? "img" : "span");
    picture.className = media ? className : className + " no-thumb";
    if (media) {
      if (sized) {
        picture.width = 30;
        picture.height = 40;
      }
      picture.alt = "";
      picture.src = thumbnailAddress(media);
    }
    picture.setAttribute("aria-hidden", "true");
    return picture;
  }

  function makeRow(i, top) {
    const row = document.createElement("div");
    row.className = "row";
    row.id = "film-" + i;
    row.setAttribute("role", "option");
    row.setAttribute("aria-posinset", i + 1);
    row.setAttribute("aria-setsize", view.length);
    row.setAttribute("aria-selected", i === current ? "true" : "false");
    row.style.top = top + "px";
    const position = view.at(i);
    const data = rowAt(position);
    if (!data) {
      const address = listAddress(listNumber(position));
      const broken = failed.has(address);
      if (broken) row.classList.add("row-failed");
      row.append(textSpan("row-title", broken ? TEXT.failed.replace("%", address) : TEXT.loading));
      return { row, loaded: broken };
    }
    const text = document.createElement("span");
    text.className = "row-text";
    text.append(textSpan("row-title", data[0]), textSpan("row-genre", genreName(data[1])));
    row.append(thumbnail(data[2], "thumb", true), text);
    return { row, loaded: true };
  }

  // A title or genre too long for its row is cut short with "…": the whole of it is then in the
  // row's tooltip (a screen reader reads the whole text anyway, and the film panel shows it).
  // Only those rows get one, so that a screen reader does not read the others twice.
  function showCutTexts(rows) {
    const texts = (row) => [...row.querySelectorAll(".row-title, .row-genre")];
    const cut = rows.filter((row) => texts(row).some((e) => e.scrollWidth > e.clientWidth));
    for (const row of cut) row.title = texts(row).map((e) => e.textContent).join(" — ");
  }

  // Draws the rows on screen (and the current one, which the list names as its active
  // descendant); asks for the data files of rows not loaded yet and draws again when they come.
  // Gives the numbers of those files.
  function draw() {
    readVirtualTop();
    const height = page.list.clientHeight;
    const first = Math.floor(virtualTop / ROW_HEIGHT);
    const last = Math.min(view.length - 1, Math.floor((virtualTop + height) / ROW_HEIGHT));
    const shift = page.list.scrollTop - virtualTop;
    const rows = [];
    const missing = new Set();
    const add = (i) => {
      const made = makeRow(i, i * ROW_HEIGHT + shift);
      if (!made.loaded) missing.add(listNumber(view.at(i)));
      rows.push(made.row);
    };
    if (current >= 0 && current < first) add(current);
    for (let i = first; i <= last; ++i) add(i);
    if (current > last) add(current);
    page.spacer.style.height = spacerHeight() + "px";
    page.list.replaceChildren(page.spacer, ...rows);
    showCutTexts(rows);
    if (current >= 0) page.list.setAttribute("aria-activedescendant", "film-" + current);
    else page.list.removeAttribute("aria-activedescendant");
    for (const number of missing) needList(number).then(drawSoon, drawSoon);
    return missing;
  }

  // Draws, and draws again once the data files of the rows on screen are there (a file that
  // cannot be loaded makes its rows say so).
  async function drawnWhenLoaded() {
    for (let round = 0; round < 3; ++round) {
      const missing = draw();
      if (missing.size === 0) return;
      try {
        await Promise.all([...missing].map(needList));
      } catch {
        draw();
        return;
      }
    }
  }

  // --- the current film --------------------------------------------------------------------------

  // A picture in a subfolder of the media folder lies in the same subfolder of the site.
  function pictureName(media) {
    return media.split("/").map(encodeURIComponent).join("/");
  }

  function pictureAddress(media) {
    return "pictures/" + pictureName(media) + ".jpg";
  }

  function thumbnailAddress(media) {
    return "pictures/" + pictureName(media) + ".t.jpg";
  }

  function genreName(id) {
    return index.genres[id][0] || TEXT.noGenre;
  }

  function showPicture(media, width, height, title) {
    const picture = page.filmPicture;
    if (!media) {
      // Hidden is out of the layout and of what a screen reader reads; no caption of an earlier
      // film is left behind.
      picture.hidden = true;
      picture.alt = "";
      picture.removeAttribute("src");
      return;
    }
    picture.alt = TEXT.picture.replace("%", title);
    if (width && height) {
      picture.width = width;
      picture.height = height;
    }
    picture.src = pictureAddress(media);
    picture.hidden = false;
  }

  let shownNumber = 0;
  async function showFilm() {
    const number = ++shownNumber;
    if (current < 0) {
      page.filmTitle.textContent = view.length === 0 && index.films === 0 ? TEXT.empty : "";
      page.filmGenre.textContent = "";
      page.filmInfo.textContent = "";
      showPicture(null);
      return;
    }
    const position = view.at(current);
    let list, texts;
    try {
      [list, texts] = await Promise.all([
        needList(listNumber(position)),
        needDetails(detailNumber(position)),
      ]);
    } catch (error) {
      if (number !== shownNumber) return;
      page.filmTitle.textContent = "";
      page.filmGenre.textContent = "";
      page.filmInfo.textContent = TEXT.failed.replace("%", error.message);
      showPicture(null);
      return;
    }
    if (number !== shownNumber) return;
    const [title, genre, media, width, height] = list.rows[position % index.listChunk];
    page.filmTitle.textContent = title;
    page.filmGenre.textContent = genreName(genre);
    showDetails(texts[position % index.detailChunk]);
    showPicture(media, width, height, title);
    updateAddressSoon(position);
  }

  // A film's details as the index describes them: labelled lines ("Год: 1972") first, then the
  // running text, or TEXT.noInfo when the film has none.
  function showDetails(values) {
    const lines = [];
    const texts = [];
    index.details.forEach((field, i) => {
      const value = (values && values[i]) || "";
      if (value === "") return;
      const block = document.createElement(field.text ? "div" : "p");
      if (field.text) {
        block.textContent = value;
        texts.push(block);
      } else {
        block.className = "film-field";
        block.textContent = capitalised(field.label) + ": " + value;
        lines.push(block);
      }
    });
    if (texts.length === 0) texts.push(document.createTextNode(TEXT.noInfo));
    page.filmInfo.replaceChildren(...lines, ...texts);
  }

  // The first running text of a film's details, for the print.
  function runningText(values) {
    const i = index.details.findIndex((field, at) => field.text && values && values[at]);
    return i < 0 ? "" : values[i];
  }

  function capitalised(text) {
    return text.charAt(0).toUpperCase() + text.slice(1);
  }

  // Makes film `i` of the list current; `atTop` puts it at the top of the list, as the search
  // does, else the list scrolls only as far as it must to show it.
  function select(i, atTop, keepNotice) {
    if (!keepNotice) showNotice("");
    if (view.length === 0) {
      current = -1;
    } else {
      current = Math.max(0, Math.min(i, view.length - 1));
      const top = current * ROW_HEIGHT;
      if (atTop) putVirtualTop(top);
      else {
        readVirtualTop();
        const height = page.list.clientHeight;
        if (top < virtualTop) putVirtualTop(top);
        else if (top + ROW_HEIGHT > virtualTop + height) putVirtualTop(top + ROW_HEIGHT - height);
      }
    }
    showFilm();
    preparePrintSoon();
    return drawnWhenLoaded();
  }

  function showNotice(text) {
    page.notice.textContent = text;
    page.notice.hidden = text === "";
  }

  // --- addresses: every film has one, made of its title (and the genre chosen), so that it stays
  // the same when the catalogue is exported again ----------------------------------------------

  // The address follows the film shown, replaced rather than added, so that Back leaves the
  // page; only once the list rests, as browsers refuse many replacements in a row.
  const ADDRESS_REST = 200;
  let addressTimer = 0;
  function updateAddressSoon(position) {
    clearTimeout(addressTimer);
    addressTimer = setTimeout(() => {
      if (rowAt(position)) history.replaceState(null, "", addressOf(position));
    }, ADDRESS_REST);
  }

  // How many films before `position` have the same title (as the catalogue compares titles).
  function sameTitlesBefore(position) {
    const wanted = key(rowAt(position)[0]);
    let count = 0;
    for (let p = position - 1; p >= 0; --p) {
      const row = rowAt(p);
      if (!row || compareKeys(key(row[0]), wanted) !== 0) break;
      ++count;
    }
    return count;
  }

  function addressOf(position) {
    const parameters = new URLSearchParams();
    parameters.set("film", rowAt(position)[0]);
    const same = sameTitlesBefore(position);
    if (same > 0) parameters.set("n", String(same + 1));
    const genre = Number(page.genre.value);
    if (genre >= 0) parameters.set("genre", index.genres[genre][0]);
    return "#" + parameters.toString();
  }

  // "#film=…&genre=…&n=2", or a bare title ("#Метрополис").
  function readAddress() {
    const hash = location.hash.slice(1);
    if (hash === "") return null;
    if (!hash.includes("=")) {
      try {
        return { film: decodeURIComponent(hash), genre: null, n: 1 };
      } catch {
        return { film: hash, genre: null, n: 1 };
      }
    }
    const parameters = new URLSearchParams(hash);
    return {
      film: parameters.get("film") || "",
      genre: parameters.get("genre"),
      n: Math.max(1, Number(parameters.get("n")) || 1),
    };
  }

  // The position in the whole catalogue of the n-th film titled `title`, or of the nearest title
  // when there is none; `exact` tells which, `failed` names a data file that could not be read.
  async function findTitle(title, n) {
    const wanted = key(title.trim().slice(0, TITLE_WIDTH));
    try {
      let position = Math.min(await firstAtOrAfter(wanted), Math.max(index.films - 1, 0));
      const sameTitle = async (p) => {
        if (p >= index.films) return false;
        const list = await needList(listNumber(p));
        return compareKeys(listKeys(list)[p % index.listChunk], wanted) === 0;
      };
      const exact = await sameTitle(position);
      for (let k = 1; exact && k < n && (await sameTitle(position + 1)); ++k) ++position;
      return { position, exact };
    } catch (error) {
      const position = landingFile(wanted) * index.listChunk;
      return { position, exact: false, failed: error.message };
    }
  }

  // Shows the film the address names, with the genre it names; an address without a film
  // shows the first one.
  async function openAddress() {
    const wanted = readAddress();
    const notices = [];
    try {
      if (wanted && wanted.genre !== null) {
        const id = index.genres.findIndex(([name]) => name === wanted.genre);
        if (id < 0) notices.push(TEXT.missingGenre.replace("%", wanted.genre));
        await setView(id);
      } else if (Number(page.genre.value) >= 0) {
        await setView(-1);
      }
    } catch (error) {
      notices.push(TEXT.failed.replace("%", error.message));
    }
    let found = 0;
    if (wanted && wanted.film.trim() !== "" && index.films > 0) {
      const { position, exact, failed: broken } = await findTitle(wanted.film, wanted.n);
      found = viewIndexOf(position);
      if (broken) notices.push(TEXT.failed.replace("%", broken));
      else if (!exact || view.at(found) !== position) {
        notices.push(TEXT.missingFilm.replace("%", wanted.film));
      }
    }
    showNotice(notices.join(" "));
    await select(found, true, true);
  }

  // The list index of the film at `position`, or of the next one the list shows.
  function viewIndexOf(position) {
    if (!view.positions) return position;
    let low = 0;
    let high = view.positions.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (view.positions[middle] < position) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  // --- search, genre filter, keys ------------------------------------------------------------------

  C.searches = []; // how long each search took, from the key to the list drawn, in ms

  // Goes to the nearest title at or after `typed` (surrounding spaces left out) and puts it at
  // the top of the list.
  async function goTo(typed) {
    const started = performance.now();
    const number = ++searchNumber;
    const text = typed.trim().slice(0, TITLE_WIDTH);
    if (text === "" || view.length === 0) return;
    const wanted = key(text);
    let found;
    try {
      found = viewIndexOf(await firstAtOrAfter(wanted));
    } catch {
      found = viewIndexOf(landingFile(wanted) * index.listChunk); // its rows say it failed
    }
    if (number !== searchNumber) return;
    await select(found, true); // past the last title: the last one
    requestAnimationFrame(() => C.searches.push(performance.now() - started));
    prefetchPrefix(wanted);
  }

  function search() {
    return goTo(page.search.value);
  }

  // Shows every film (id -1) or one genre's; false when another choice came meanwhile.
  async function setView(id) {
    page.genre.value = String(id);
    const positions = id < 0 ? null : await needGenre(id);
    if (Number(page.genre.value) !== id) return false;
    view = positions ? { length: positions.length, at: (i) => positions[i], positions }
                     : { length: index.films, at: (i) => i };
    ++viewNumber;
    document.body.classList.toggle("genre-chosen", id >= 0);
    page.shown.textContent = id < 0 ? "" : TEXT.shown + formatNumber(view.length);
    current = -1;
    putVirtualTop(0);
    return true;
  }

  async function chooseGenre() {
    try {
      if (!(await setView(Number(page.genre.value)))) return;
    } catch (error) {
      showNotice(TEXT.failed.replace("%", error.message));
      return;
    }
    await select(0, true);
  }

  const MOVES = {
    ArrowDown: () => current + 1,
    ArrowUp: () => current - 1,
    PageDown: () => current + rowsOnScreen() - 1,
    PageUp: () => current - rowsOnScreen() + 1,
    Home: () => 0,
    End: () => view.length - 1,
  };

  function move(event) {
    const to = MOVES[event.key];
    if (!to || event.altKey || event.ctrlKey || event.metaKey) return false;
    event.preventDefault();
    select(to(), false);
    return true;
  }

  // Letters typed in the list go to the title they begin, as the search box does; a pause
  // starts a new title. A space counts only inside a title.
  let typed = "";
  let typedAt = -Infinity;
  function typeAhead(event) {
    const character = [...event.key].length === 1;
    if (!character || event.altKey || event.ctrlKey || event.metaKey) return;
    const now = performance.now();
    if (now - typedAt > TYPE_AHEAD_PAUSE) typed = "";
    if (event.key === " " && typed === "") return;
    event.preventDefault();
    typed += event.key;
    typedAt = now;
    goTo(typed);
  }

  function onListKey(event) {
    if (move(event)) typed = "";
    else typeAhead(event);
  }

  // In the search box the arrows and page keys move through the list, Home and End edit the
  // text, and Enter goes to the list.
  function onSearchKey(event) {
    if (event.key === "Enter") {
      event.preventDefault();
      page.list.focus();
    } else if (event.key !== "Home" && event.key !== "End") {
      move(event);
    }
  }

  function onListClick(event) {
    const row = event.target.closest(".row");
    if (!row) return;
    select(Number(row.id.slice(5)), false);
    page.list.focus();
  }

  // --- the picture of the collection ---------------------------------------------------------------

  const SVG = "http://www.w3.org/2000/svg";
  function svg(name, attributes, text) {
    const element = document.createElementNS(SVG, name);
    for (const [attribute, value] of Object.entries(attributes)) element.setAttribute(attribute, value);
    if (text !== undefined) element.textContent = text;
    return element;
  }

  // Numbers as the count shows them: "1 000 000".
  function formatNumber(number) {
    return number.toLocaleString("ru-RU");
  }

  const CHART_LABEL_CHARACTERS = 32;

  // A bar per genre, the largest first (the rest as one bar); a label too long for the chart is
  // cut short and kept whole in its tooltip and in the chart's title.
  function chartOf(bars) {
    const line = 16;
    const most = CHART_LABEL_CHARACTERS;
    const shortened = (label) => (label.length <= most ? label : label.slice(0, most - 1) + "…");
    // Wide enough for the longest genre name at the chart's type size.
    const longest = Math.max(...bars.map((bar) => shortened(bar.label).length), 4);
    const labelWidth = 12 + 6.8 * longest;
    const barWidth = 260;
    const width = Math.ceil(labelWidth + barWidth + 80);
    const height = Math.max(bars.length, 1) * line;
    const chart = svg("svg", {
      viewBox: `0 0 ${width} ${height}`,
      width,
      height,
      role: "img",
    });
    const summary = bars.map((bar) => bar.label + " — " + formatNumber(bar.count)).join(", ");
    chart.setAttribute("aria-label", TEXT.chart + summary);
    chart.append(svg("title", {}, TEXT.chart + summary));
    const largest = Math.max(1, ...bars.map((bar) => bar.count));
    bars.forEach((bar, i) => {
      const y = i * line;
      const length = Math.max(1, Math.round((bar.count / largest) * barWidth));
      const place = { x: labelWidth - 6, y: y + 12, "text-anchor": "end" };
      const label = svg("text", place, shortened(bar.label));
      if (shortened(bar.label) !== bar.label) label.append(svg("title", {}, bar.label));
      chart.append(
        label,
        svg("rect", { class: "bar", x: labelWidth, y: y + 3, width: length, height: line - 5 }),
        svg("text", { x: labelWidth + length + 6, y: y + 12 }, formatNumber(bar.count)),
      );
    });
    return chart;
  }

  function drawChart() {
    const most = 8;
    let bars = index.genres
      .map(([name, count], id) => ({ label: genreName(id), count }))
      .sort((a, b) => b.count - a.count);
    if (bars.length > most) {
      const rest = bars.slice(most - 1).reduce((sum, bar) => sum + bar.count, 0);
      bars = bars.slice(0, most - 1).concat([{ label: TEXT.others, count: rest }]);
    }
    page.chart.append(chartOf(bars));
  }

  // --- print -------------------------------------------------------------------------------------
  // The printed list is made ready whenever the list rests, so that every way of printing (the
  // page's button, the browser's menu, print to PDF) finds it complete; the note above it says
  // exactly which films it holds.

  // The films to print: the whole list when it is short, else from the current film on; never
  // more than PRINTED_FILMS, nor more than PRINTED_DETAIL_FILES description files.
  function printPlan() {
    const start = view.length <= PRINTED_FILMS ? 0 : Math.max(current, 0);
    const files = new Set();
    let end = start;
    while (end < view.length && end - start < PRINTED_FILMS) {
      const file = detailNumber(view.at(end));
      if (!files.has(file)) {
        if (files.size === PRINTED_DETAIL_FILES) break;
        files.add(file);
      }
      ++end;
    }
    return { start, end, view: viewNumber, length: view.length };
  }

  function samePlan(a, b) {
    return a && b && a.start === b.start && a.end === b.end && a.view === b.view;
  }

  function shortInfo(text) {
    if (!text || text.length <= SHORT_INFO) return text || "";
    const cut = text.slice(0, SHORT_INFO);
    const space = cut.lastIndexOf(" ");
    return (space > SHORT_INFO / 2 ? cut.slice(0, space) : cut) + "…";
  }

  // The films of the plan whose data is at hand, from its start to the first one that is not.
  function entriesAtHand(plan, from, entries) {
    for (let i = from; i < plan.end; ++i) {
      const position = view.at(i);
      const row = rowAt(position);
      const texts = details.get(detailNumber(position));
      if (!row || !texts) break;
      entries.push({ row, info: shortInfo(runningText(texts[position % index.detailChunk])) });
    }
    return entries;
  }

  // Loads the data files of the plan one pair at a time, taking each file's films as it comes
  // (the caches keep fewer files than a print may need). Null when the list moved meanwhile.
  async function gatherEntries(plan) {
    const entries = [];
    while (plan.start + entries.length < plan.end) {
      const position = view.at(plan.start + entries.length);
      await Promise.all([needList(listNumber(position)), needDetails(detailNumber(position))]);
      if (!samePlan(plan, printPlan())) return null;
      entriesAtHand(plan, plan.start + entries.length, entries);
    }
    return entries;
  }

  function printEntry({ row, info }) {
    const item = document.createElement("li");
    const cover = thumbnail(row[2], "print-cover");
    const text = document.createElement("div");
    text.className = "print-text";
    const title = textSpan("print-title", row[0]);
    const genre = textSpan("print-genre", " — " + genreName(row[1]));
    const description = document.createElement("p");
    description.className = "print-info";
    description.textContent = info;
    text.append(title, genre, description);
    item.append(cover, text);
    return item;
  }

  function printNote(plan, printed, complete) {
    const filled = (template) =>
      template
        .replace("%", formatNumber(printed))
        .replace("#", formatNumber(plan.length))
        .replace("&", formatNumber(PRINTED_FILMS))
        .replace("@", printed > 0 ? rowAt(view.at(plan.start))[0] : "");
    if (printed === plan.length) return filled(TEXT.printedAll);
    return filled(complete ? TEXT.printedFrom : TEXT.printedLoaded);
  }

  // With a genre chosen the print says which, and counts and charts only that genre's films.
  function printHead() {
    const id = Number(page.genre.value);
    if (id < 0) return [];
    const head = document.createElement("div");
    head.className = "print-head";
    const name = document.createElement("p");
    name.className = "print-chosen-genre";
    name.textContent = TEXT.printGenre + genreName(id);
    const count = document.createElement("p");
    count.className = "count";
    count.textContent = TEXT.genreFilms + formatNumber(view.length);
    const chart = document.createElement("figure");
    chart.className = "chart";
    chart.append(chartOf([{ label: genreName(id), count: view.length }]));
    head.append(name, count, chart);
    return [head];
  }

  // The printed list is built a slice at a time while the page is idle, so that a key pressed
  // meanwhile is not kept waiting; a print that comes first finishes it at once.
  const PRINT_SLICE = 200;
  let printedPlan = null; // the plan the printed list in the page holds completely
  let building = null; // the list being built: its plan, entries and how far it got

  function startBuilding(plan, entries, complete) {
    building = { plan, entries, complete, list: document.createElement("ol"), done: 0 };
    return building;
  }

  function buildSlice(work, most) {
    const end = Math.min(work.done + most, work.entries.length);
    for (let i = work.done; i < end; ++i) work.list.append(printEntry(work.entries[i]));
    work.done = end;
    if (work.done < work.entries.length) return false;
    const note = document.createElement("p");
    note.className = "print-note";
    note.textContent = printNote(work.plan, work.entries.length, work.complete);
    page.printList.replaceChildren(...printHead(), note, work.list);
    printedPlan = work.complete ? work.plan : null;
    if (building === work) building = null;
    return true;
  }

  function idle() {
    return new Promise((resolve) =>
      window.requestIdleCallback
        ? requestIdleCallback(resolve, { timeout: 1000 })
        : setTimeout(resolve, 0),
    );
  }

  async function buildInSlices(work) {
    for (;;) {
      await idle();
      if (building !== work || !samePlan(work.plan, printPlan())) return false;
      if (buildSlice(work, PRINT_SLICE)) return true;
    }
  }

  let printTimer = 0;
  function preparePrintSoon() {
    clearTimeout(printTimer);
    printTimer = setTimeout(preparePrintNow, PRINT_REST);
  }

  // Makes the printed list ready for the list as it is; false when the list moved meanwhile.
  async function preparePrintNow() {
    const plan = printPlan();
    if (samePlan(plan, printedPlan)) return true;
    if (building && samePlan(building.plan, plan)) return buildInSlices(building);
    let entries;
    let complete = true;
    try {
      entries = await gatherEntries(plan);
    } catch {
      // A data file that cannot be read: the films before it, and the note says how many.
      entries = entriesAtHand(plan, plan.start, []);
      complete = false;
    }
    if (!entries || !samePlan(plan, printPlan())) return false;
    return buildInSlices(startBuilding(plan, entries, complete));
  }
  C.preparePrint = preparePrintNow;

  // A print from the browser's menu cannot wait: when the list has not rested long enough for
  // the printed list to be ready, it prints the films at hand and its note says how many.
  function beforePrint() {
    const plan = printPlan();
    if (samePlan(plan, printedPlan)) return;
    if (building && samePlan(building.plan, plan)) {
      buildSlice(building, Infinity);
      return;
    }
    const entries = entriesAtHand(plan, plan.start, []);
    buildSlice(startBuilding(plan, entries, entries.length === plan.end - plan.start), Infinity);
  }

  async function printAll() {
    while (!(await preparePrintNow())) {
      // The list moved while the films were loading: start again from where it is now.
    }
    window.print();
  }

  // --- start -------------------------------------------------------------------------------------

  C.index = function (data) {
    index = data;
    firstKeys = index.firsts.map(key);
    for (const id of ["list", "search", "genre", "shown", "chart", "count", "print", "notice"]) {
      page[id] = document.getElementById(id);
    }
    page.spacer = page.list.querySelector(".spacer");
    page.filmTitle = document.getElementById("film-title");
    page.filmGenre = document.getElementById("film-genre");
    page.filmPicture = document.getElementById("film-picture");
    page.filmInfo = document.getElementById("film-info");
    page.printList = document.getElementById("print-list");
    page.count.textContent = TEXT.films + formatNumber(index.films);
    const order = index.genres.map((genre, id) => ({ id, key: key(genre[0]) }));
    order.sort((a, b) => C.compareTitles(a.key, b.key));
    for (const { id } of order) {
      const label = genreName(id) + " (" + formatNumber(index.genres[id][1]) + ")";
      const option = new Option(label, String(id));
      page.genre.append(option);
    }
    drawChart();
    view = { length: index.films, at: (i) => i };
    page.list.addEventListener("scroll", drawSoon, { passive: true });
    page.list.addEventListener("keydown", onListKey);
    page.list.addEventListener("click", onListClick);
    page.search.addEventListener("input", search);
    page.search.addEventListener("keydown", onSearchKey);
    page.genre.addEventListener("change", chooseGenre);
    page.print.addEventListener("click", printAll);
    window.addEventListener("resize", drawSoon);
    window.addEventListener("beforeprint", beforePrint);
    window.addEventListener("hashchange", openAddress);
    openAddress().then(() =>
      requestAnimationFrame(() => {
        C.firstList = performance.now();
        document.documentElement.dataset.ready = "true";
        prefetchFirstLetters();
      }),
    );
  };
})();
