#!/usr/bin/env bash
# Lighthouse's scores for the exported web page on a phone profile (its default: a mid-range
# phone's screen, a slowed-down processor and network): performance, accessibility, best
# practices and SEO, and every audit that did not pass. The page is served on 127.0.0.1 for
# the run (Lighthouse needs an http address); Lighthouse itself is installed from npm into a
# cache folder on first use.
#
#   bench/web-lighthouse.sh [BUILD_DIR] [CATALOGUE] [RUNS]
#     BUILD_DIR  a build with cinodex-catalogue (default build-release)
#     CATALOGUE  the catalogue folder to export (default: the build's sample catalogue)
#     RUNS       Lighthouse runs; the median performance score is shown (default 3)
#
# Needs chromium, npm and python3. Other load on the machine lowers the performance score.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build-release}" && pwd)"
catalogue="${2:-$build/sample/base}"
runs="${3:-3}"
version="lighthouse@12.2.3"
cache="${CINODEX_LIGHTHOUSE_DIR:-$HOME/.cache/cinodex-lighthouse}"
lighthouse="$cache/node_modules/.bin/lighthouse"

if [ ! -x "$lighthouse" ]; then
    npm install --prefix "$cache" --no-audit --no-fund "$version" >/dev/null ||
        { echo "web-lighthouse: cannot install $version from npm" >&2; exit 1; }
fi

work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/cinodex-catalogue" export --catalogue "$catalogue" --format html "$work/site" >/dev/null
port=$((20000 + RANDOM % 20000))
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$work/site" "$port" \
    >/dev/null 2>&1 &
server=$!
sleep 1

echo "== Lighthouse ($version, phone profile), load average $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
    CHROME_PATH=/usr/bin/chromium "$lighthouse" "http://127.0.0.1:$port/index.html" \
        --only-categories=performance,accessibility,best-practices,seo \
        --chrome-flags="--headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage" \
        --output=json --output-path="$work/report-$run.json" --quiet
done
/usr/bin/python3 - "$work" "$runs" <<'PY'
import json
import statistics
import sys

work, runs = sys.argv[1], int(sys.argv[2])
reports = [json.load(open(f"{work}/report-{run}.json")) for run in range(1, runs + 1)]
by_performance = sorted(reports, key=lambda r: r["categories"]["performance"]["score"])
median = by_performance[len(by_performance) // 2]
scores = {name: round(category["score"] * 100) for name, category in median["categories"].items()}
every = [round(r["categories"]["performance"]["score"] * 100) for r in reports]
print("scores:", " ".join(f"{name}={score}" for name, score in scores.items()),
      f"(performance over {runs} runs: {every})")
metrics = median["audits"]
for audit in ("first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
              "cumulative-layout-shift", "speed-index"):
    print(f"  {metrics[audit]['title']}: {metrics[audit].get('displayValue', '')}")
for category in median["categories"].values():
    for reference in category["auditRefs"]:
        audit = median["audits"][reference["id"]]
        if reference["weight"] > 0 and audit["score"] is not None and audit["score"] < 1:
            print(f"  not passed ({category['id']}): {audit['title']} "
                  f"{audit.get('displayValue', '')}")
PY
