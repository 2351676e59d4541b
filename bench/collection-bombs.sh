#!/usr/bin/env bash
# Time and peak memory of cinodex-catalogue refusing zip bombs made as collection files: a 0.9 MB
# .tc whose cover unpacks to 900 MiB, one whose XML unpacks to 3 GiB (both declared honestly in
# the zip's headers), and a 900 MiB cover and a 1000 MiB XML whose headers declare 1000 bytes.
#   bench/collection-bombs.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build}/cinodex-catalogue
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PYTHON'
import struct, sys, zipfile
work = sys.argv[1]
xml = b'<tellico><collection type="3"><entry><title>A</title><cover>big.png</cover></entry></collection></tellico>'
megabyte = b'\0' * (1 << 20)

def forge(path, name, size):
    data = bytearray(open(path, 'rb').read())
    for signature, name_at, size_at in ((b'PK\x03\x04', 30, 22), (b'PK\x01\x02', 46, 24)):
        at = data.find(signature)
        while at >= 0:
            if data[at + name_at:at + name_at + len(name)] == name:
                data[at + size_at:at + size_at + 4] = struct.pack('<I', size)
            at = data.find(signature, at + 4)
    open(path, 'wb').write(data)

def bomb(path, cover_mib, xml_mib):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        with archive.open('tellico.xml', 'w', force_zip64=xml_mib > 2000) as entry:
            if xml_mib:
                entry.write(b'<tellico><collection type="3"><entry><title>')
                for _ in range(xml_mib):
                    entry.write(b' ' * (1 << 20))
                entry.write(b'</title></entry></collection></tellico>')
            else:
                entry.write(xml)
        if cover_mib:
            with archive.open('images/big.png', 'w') as entry:
                for _ in range(cover_mib):
                    entry.write(megabyte)

bomb(f'{work}/cover-900MiB.tc', 900, 0)
bomb(f'{work}/xml-3GiB.tc', 0, 3000)
bomb(f'{work}/forged-cover.tc', 900, 0)
forge(f'{work}/forged-cover.tc', b'images/big.png', 1000)
bomb(f'{work}/forged-xml.tc', 0, 1000)
forge(f'{work}/forged-xml.tc', b'tellico.xml', 1000)
PYTHON

"$tool" import --new "$work/catalogue" --dry-run "$work/cover-900MiB.tc" >/dev/null 2>&1 || true
printf '%-18s %8s %10s %10s  %s\n' file size seconds "peak KB" message
for bomb in cover-900MiB xml-3GiB forged-cover forged-xml; do
    file="$work/$bomb.tc"
    /usr/bin/time -f '%e %M' -o "$work/time" "$tool" import --dry-run --new "$work/new" "$file" \
        >/dev/null 2>"$work/message" || true
    read -r seconds peak < <(tail -n 1 "$work/time")
    printf '%-18s %8s %10s %10s  %s\n' "$bomb" "$(du -h "$file" | cut -f1)" "$seconds" "$peak" \
        "$(sed 's/.*": //' "$work/message")"
done
