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
  const PRINTED_FILMS = 2000;
  const SHORT_INFO = 220;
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
    printedFrom: "Напечатано % фильмов, начиная с текущего.",
  };

  const C = (window.CINODEX = {});
  const lists = new Map(); // list file number -> rows [title, genre id, media name]
  const details = new Map(); // description file number -> descriptions
  const genrePositions = new Map(); // genre id -> Int32Array of film positions
  const loading = new Map(); // script address -> promise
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

  function loadScript(address) {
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

  function rowAt(position) {
    const list = lists.get(listNumber(position));
    return list ? list.rows[position % index.listChunk] : null;
  }

  async function needList(number) {
    if (!lists.has(number)) await loadScript("data/l" + number + ".js");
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

  // The first film, in title order, whose key is not below `wanted`: the list file it is in is
  // the last one whose first title is below it (or the next one's first film).
  async function firstAtOrAfter(wanted) {
    const before = lowerBound(firstKeys.length, (i) => firstKeys[i], wanted);
    if (before === 0) return 0;
    const number = before - 1;
    // The rows below a found title are often in the next file: both load at once.
    if (before < firstKeys.length) needList(before).catch(() => {});
    const list = await needList(number);
    if (!list.keys) list.keys = list.rows.map((row) => key(row[0]));
    return number * index.listChunk + lowerBound(list.keys.length, (i) => list.keys[i], wanted);
  }

  // --- what the list shows: every film, or one genre's --------------------------------------------

  let view = { length: 0, at: (i) => i };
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

  function makeRow(i, top) {
    const row = document.createElement("div");
    row.className = "row";
    row.id = "film-" + i;
    row.setAttribute("role", "option");
    row.setAttribute("aria-posinset", i + 1);
    row.setAttribute("aria-setsize", view.length);
    row.setAttribute("aria-selected", i === current ? "true" : "false");
    row.style.top = top + "px";
    const data = rowAt(view.at(i));
    const title = document.createElement("span");
    title.className = "row-title";
    if (!data) {
      title.textContent = TEXT.loading;
      row.append(title);
      return { row, loaded: false };
    }
    const picture = document.createElement(data[2] ? "img" : "span");
    picture.className = data[2] ? "thumb" : "thumb no-thumb";
    if (data[2]) {
      picture.src = thumbnailAddress(data[2]);
      picture.alt = "";
    }
    picture.setAttribute("aria-hidden", "true");
    title.textContent = data[0];
    const genre = document.createElement("span");
    genre.className = "row-genre";
    genre.textContent = genreName(data[1]);
    row.append(picture, title, genre);
    return { row, loaded: true };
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
    if (current >= 0) page.list.setAttribute("aria-activedescendant", "film-" + current);
    else page.list.removeAttribute("aria-activedescendant");
    for (const number of missing) needList(number).then(drawSoon, () => {});
    return missing;
  }

  // Draws, and draws again once the data files of the rows on screen are there (a file that
  // cannot be loaded leaves its rows as they are).
  async function drawnWhenLoaded() {
    for (let round = 0; round < 3; ++round) {
      const missing = draw();
      if (missing.size === 0) return;
      try {
        await Promise.all([...missing].map(needList));
      } catch {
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

  let shownNumber = 0;
  async function showFilm() {
    const number = ++shownNumber;
    if (current < 0) {
      page.filmTitle.textContent = view.length === 0 && index.films === 0 ? TEXT.empty : "";
      page.filmGenre.textContent = "";
      page.filmInfo.textContent = "";
      page.filmPicture.hidden = true;
      return;
    }
    const position = view.at(current);
    const list = await needList(listNumber(position));
    const texts = await needDetails(Math.floor(position / index.detailChunk));
    if (number !== shownNumber) return;
    const [title, genre, media] = list.rows[position % index.listChunk];
    page.filmTitle.textContent = title;
    page.filmGenre.textContent = genreName(genre);
    page.filmInfo.textContent = texts[position % index.detailChunk] || TEXT.noInfo;
    if (media) {
      page.filmPicture.src = pictureAddress(media);
      page.filmPicture.alt = TEXT.picture.replace("%", title);
      page.filmPicture.hidden = false;
    } else {
      page.filmPicture.removeAttribute("src");
      page.filmPicture.hidden = true;
    }
  }

  // Makes film `i` of the list current; `atTop` puts it at the top of the list, as the search
  // does, else the list scrolls only as far as it must to show it.
  function select(i, atTop) {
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
    return drawnWhenLoaded();
  }

  // --- search, genre filter, keys ------------------------------------------------------------------

  C.searches = []; // how long each search took, from the key to the list drawn, in ms

  async function search() {
    const started = performance.now();
    const number = ++searchNumber;
    const text = page.search.value.slice(0, TITLE_WIDTH);
    if (text === "" || view.length === 0) return;
    const wanted = key(text);
    let found = await firstAtOrAfter(wanted);
    if (view.positions) {
      let low = 0;
      let high = view.positions.length;
      while (low < high) {
        const middle = (low + high) >>> 1;
        if (view.positions[middle] < found) low = middle + 1;
        else high = middle;
      }
      found = low;
    }
    if (number !== searchNumber) return;
    await select(found, true); // past the last title: the last one
    requestAnimationFrame(() => C.searches.push(performance.now() - started));
  }

  async function chooseGenre() {
    const id = Number(page.genre.value);
    if (id < 0) {
      view = { length: index.films, at: (i) => i };
    } else {
      const positions = await needGenre(id);
      if (Number(page.genre.value) !== id) return;
      view = { length: positions.length, at: (i) => positions[i], positions };
    }
    page.shown.textContent = id < 0 ? "" : TEXT.shown + view.length;
    current = -1;
    putVirtualTop(0);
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

  function onListKey(event) {
    const move = MOVES[event.key];
    if (!move || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    select(move(), false);
  }

  // In the search box the arrows and page keys move through the list, Home and End edit the
  // text, and Enter goes to the list.
  function onSearchKey(event) {
    if (event.key === "Enter") {
      event.preventDefault();
      page.list.focus();
    } else if (event.key !== "Home" && event.key !== "End") {
      onListKey(event);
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

  function drawChart() {
    const most = 8;
    let bars = index.genres
      .map(([name, count], id) => ({ label: genreName(id), count }))
      .sort((a, b) => b.count - a.count);
    if (bars.length > most) {
      const rest = bars.slice(most - 1).reduce((sum, bar) => sum + bar.count, 0);
      bars = bars.slice(0, most - 1).concat([{ label: TEXT.others, count: rest }]);
    }
    const line = 16;
    // Wide enough for the longest genre name at the chart's type size.
    const labelWidth = Math.min(240, 12 + 6.8 * Math.max(...bars.map((bar) => bar.label.length), 4));
    const barWidth = 260;
    const width = labelWidth + barWidth + 70;
    const chart = svg("svg", {
      viewBox: `0 0 ${width} ${Math.max(bars.length, 1) * line}`,
      width,
      height: Math.max(bars.length, 1) * line,
      role: "img",
      "aria-labelledby": "chart-title",
    });
    const summary = bars.map((bar) => bar.label + " — " + bar.count).join(", ");
    chart.append(svg("title", { id: "chart-title" }, TEXT.chart + summary));
    const largest = Math.max(1, ...bars.map((bar) => bar.count));
    bars.forEach((bar, i) => {
      const y = i * line;
      const length = Math.max(1, Math.round((bar.count / largest) * barWidth));
      chart.append(
        svg("text", { x: labelWidth - 6, y: y + 12, "text-anchor": "end" }, bar.label),
        svg("rect", { class: "bar", x: labelWidth, y: y + 3, width: length, height: line - 5 }),
        svg("text", { x: labelWidth + length + 6, y: y + 12 }, String(bar.count)),
      );
    });
    page.chart.append(chart);
  }

  // --- print -------------------------------------------------------------------------------------

  // The films to print: the whole list when it is short, else from the current film on.
  function printedRange() {
    const start = view.length <= PRINTED_FILMS ? 0 : Math.max(current, 0);
    return { start, end: Math.min(view.length, start + PRINTED_FILMS) };
  }

  function shortInfo(text) {
    if (!text || text.length <= SHORT_INFO) return text || "";
    const cut = text.slice(0, SHORT_INFO);
    const space = cut.lastIndexOf(" ");
    return (space > SHORT_INFO / 2 ? cut.slice(0, space) : cut) + "…";
  }

  // Fills the printed list from the data at hand (a print started from the browser's menu cannot
  // wait for more).
  function preparePrint() {
    const { start, end } = printedRange();
    const list = document.createElement("ol");
    for (let i = start; i < end; ++i) {
      const position = view.at(i);
      const row = rowAt(position);
      if (!row) continue;
      const texts = details.get(Math.floor(position / index.detailChunk));
      const item = document.createElement("li");
      const picture = document.createElement(row[2] ? "img" : "span");
      picture.className = "print-cover";
      if (row[2]) {
        picture.src = thumbnailAddress(row[2]);
        picture.alt = "";
      }
      item.append(picture);
      const text = document.createElement("div");
      const title = document.createElement("span");
      title.className = "print-title";
      title.textContent = row[0];
      const genre = document.createElement("span");
      genre.className = "print-genre";
      genre.textContent = " — " + genreName(row[1]);
      const info = document.createElement("p");
      info.className = "print-info";
      info.textContent = texts ? shortInfo(texts[position % index.detailChunk]) : "";
      text.append(title, genre, info);
      item.append(text);
      list.append(item);
    }
    const parts = [list];
    if (start > 0 || end < view.length) {
      const note = document.createElement("p");
      note.className = "print-note";
      note.textContent = TEXT.printedFrom.replace("%", end - start);
      parts.unshift(note);
    }
    page.printList.replaceChildren(...parts);
  }
  C.preparePrint = preparePrint;

  async function printAll() {
    const { start, end } = printedRange();
    const wanted = [];
    for (let i = start; i < end; ++i) {
      const position = view.at(i);
      wanted.push(needList(listNumber(position)), needDetails(Math.floor(position / index.detailChunk)));
    }
    await Promise.all(wanted);
    preparePrint();
    window.print();
  }

  // --- start -------------------------------------------------------------------------------------

  C.index = function (data) {
    index = data;
    firstKeys = index.firsts.map(key);
    for (const id of ["list", "search", "genre", "shown", "chart", "count", "print"]) {
      page[id] = document.getElementById(id);
    }
    page.spacer = page.list.querySelector(".spacer");
    page.filmTitle = document.getElementById("film-title");
    page.filmGenre = document.getElementById("film-genre");
    page.filmPicture = document.getElementById("film-picture");
    page.filmInfo = document.getElementById("film-info");
    page.printList = document.getElementById("print-list");
    page.count.textContent = TEXT.films + index.films.toLocaleString("ru-RU");
    const order = index.genres.map((genre, id) => ({ id, key: key(genre[0]) }));
    order.sort((a, b) => C.compareTitles(a.key, b.key));
    for (const { id } of order) {
      const option = new Option(genreName(id) + " (" + index.genres[id][1] + ")", String(id));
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
    window.addEventListener("beforeprint", preparePrint);
    select(0, true).then(() =>
      requestAnimationFrame(() => {
        C.firstList = performance.now();
        document.documentElement.dataset.ready = "true";
      }),
    );
  };
})();
