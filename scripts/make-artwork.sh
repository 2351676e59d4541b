#!/usr/bin/env bash
# Remakes the artwork compiled into the program (listed in resources/cinodex.qrc) in resources/:
#   logo.jpg            the splash window's logo, 138 x 49; only the top 41 rows are ever shown
#   icons/cinodex-N.png the program icon rendered from icons/cinodex.svg at the usual sizes
#   toolbar/*.png       the five 16 x 16 command images, in the image list's order
#   import.png          the record editor's 16 x 15 import button
# Needs ImageMagick 6 or 7, rsvg-convert (Debian: librsvg2-bin) and the DejaVu fonts.
# The small images are drawn on a pixel grid (strokes on half-pixel lines) so they stay crisp.
set -euo pipefail

here=$(cd "$(dirname "$0")/../resources" && pwd)
cd "$here"
mkdir -p icons toolbar
if command -v magick >/dev/null 2>&1; then IM=(magick); else IM=(convert); fi
font=$(fc-match -f '%{file}' 'DejaVu Sans:condensed:bold' 2>/dev/null || true)
[[ $font == *DejaVu* ]] || font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1 output PNG; the SVG comes on standard input and is rendered at its own size
render() {
    cat >"$work/in.svg"
    rsvg-convert "$work/in.svg" -o "$1"
}

for size in 16 32 48 64 128 256; do
    rsvg-convert -w $size -h $size icons/cinodex.svg -o icons/cinodex-$size.png
done

# The splash window is black, so the logo is too; the icon's film frame stands left of the name.
rsvg-convert -w 34 -h 34 icons/cinodex.svg -o "$work/logo-icon.png"
"${IM[@]}" -size 138x49 xc:black "$work/logo-icon.png" -geometry +2+3 -composite \
    -font "$font" -pointsize 23 -fill '#f4ead2' -annotate +41+27 'Cinodex' \
    -fill '#c8323a' -draw 'rectangle 42,33 134,34' \
    -strip -sampling-factor 1x1 -quality 95 logo.jpg

render toolbar/0-filter.png <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <path d="M1.5,2.5 H14.5 L9.5,8 V12.5 L6.5,14.5 V8 Z" fill="#f2b630" stroke="#8a5a00" stroke-linejoin="round"/>
  <path d="M3.5,3.5 H12.5" stroke="#ffe49a"/>
</svg>
EOF

render toolbar/1-save.png <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <path d="M1.5,1.5 H12.5 L14.5,3.5 V14.5 H1.5 Z" fill="#3d63b8" stroke="#1c336b" stroke-linejoin="round"/>
  <g shape-rendering="crispEdges">
    <rect x="4" y="2" width="7" height="4" fill="#dfe4ea"/>
    <rect x="8" y="2" width="2" height="3" fill="#3d63b8"/>
    <rect x="3" y="8" width="10" height="6" fill="#ffffff"/>
    <rect x="4" y="10" width="8" height="1" fill="#b8c2d0"/>
    <rect x="4" y="12" width="8" height="1" fill="#b8c2d0"/>
  </g>
</svg>
EOF

render toolbar/2-add.png <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <path d="M2.5,0.5 H9.5 L12.5,3.5 V14.5 H2.5 Z" fill="#ffffff" stroke="#6b7280" stroke-linejoin="round"/>
  <path d="M9.5,0.5 V3.5 H12.5" fill="#d8dde3" stroke="#6b7280" stroke-linejoin="round"/>
  <g shape-rendering="crispEdges">
    <rect x="4" y="5" width="5" height="1" fill="#b8c2d0"/>
    <rect x="4" y="7" width="4" height="1" fill="#b8c2d0"/>
    <rect x="8" y="10" width="8" height="4" fill="#ffffff"/>
    <rect x="10" y="8" width="4" height="8" fill="#ffffff"/>
    <rect x="9" y="11" width="6" height="2" fill="#2e9e44"/>
    <rect x="11" y="9" width="2" height="6" fill="#2e9e44"/>
  </g>
</svg>
EOF

render toolbar/3-play.png <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <circle cx="8" cy="8" r="7" fill="#e25a2c" stroke="#9a3312"/>
  <path d="M6,4.5 L11.5,8 L6,11.5 Z" fill="#ffffff"/>
</svg>
EOF

render toolbar/4-exit.png <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <rect x="0.5" y="0.5" width="8" height="15" fill="#6b4423" stroke="#3d2410"/>
  <path d="M1.5,1.5 L6.5,3.5 V15.5 L1.5,14.5 Z" fill="#b07a44" stroke="#3d2410" stroke-linejoin="round"/>
  <rect x="5" y="8" width="1" height="2" fill="#f2d27a" shape-rendering="crispEdges"/>
  <path d="M7.5,6.5 H10.5 V3.5 L15,8 L10.5,12.5 V9.5 H7.5 Z" fill="#2e9e44" stroke="#ffffff"
        stroke-linejoin="round"/>
</svg>
EOF

render import.png <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="15" viewBox="0 0 16 15">
  <path d="M0.5,3.5 H5 L6.5,5 H13.5 V14.5 H0.5 Z" fill="#d9a531" stroke="#8a6210" stroke-linejoin="round"/>
  <path d="M0.5,14.5 L2.5,7.5 H15.5 L13.5,14.5 Z" fill="#f6cd5c" stroke="#8a6210" stroke-linejoin="round"/>
  <path d="M10.5,0.5 H13.5 V3.5 H15.5 L12,7.5 L8.5,3.5 H10.5 Z" fill="#2e9e44" stroke="#ffffff"
        stroke-linejoin="round"/>
</svg>
EOF

echo "Artwork written under $here"
