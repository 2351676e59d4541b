#!/usr/bin/env bash
# Remakes the sample catalogue's pictures (<name>.bmp) and clips (<name>.avi) in data/img/
# from nothing but ImageMagick 6 or 7 and ffmpeg (with drawtext) plus the DejaVu fonts.
#
#   bash scripts/make-sample-media.sh            # writes data/img/
#   bash scripts/make-sample-media.sh OUT_DIR    # writes elsewhere
#
# Pictures are 233 x 209 title cards, 24-bit uncompressed bitmaps, the size of the main
# window's picture area. Clips are short silent MJPEG-in-AVI films sized like the video panel.
# Everything is drawn from scratch: the same tool versions give the same files on every run.
# "Восход солнца" (sunrise) deliberately has neither a picture nor a clip.
set -euo pipefail

here=$(cd "$(dirname "$0")/../data" && pwd)
out=${1:-$here/img}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if command -v magick >/dev/null 2>&1; then IM=(magick); else IM=(convert); fi

font_file() { # $1: fontconfig pattern, $2: the usual Debian path as a fallback
    local found
    found=$(fc-match -f '%{file}' "$1" 2>/dev/null || true)
    if [[ $found == *DejaVu* ]]; then echo "$found"; else echo "$2"; fi
}
dejavu=/usr/share/fonts/truetype/dejavu
TITLE_FONT=$(font_file 'DejaVu Serif:condensed:bold' "$dejavu/DejaVuSerifCondensed-Bold.ttf")
YEAR_FONT=$(font_file 'DejaVu Sans:bold' "$dejavu/DejaVuSans-Bold.ttf")

W=233
H=209

# ---------------------------------------------------------------------------------------------
# Title cards
# ---------------------------------------------------------------------------------------------

# A night sky needs the same stars on every run: a tiny linear congruential generator.
seed=0
next_random() { # sets $random to 0..32767
    seed=$(((seed * 1103515245 + 12345) % 2147483648))
    random=$(((seed / 65536) % 32768))
}
stars() { # $1 count, $2 lowest y, $3 seed; prints -draw primitives for small stars
    local i x y
    seed=$3
    for ((i = 0; i < $1; i++)); do
        next_random
        x=$((8 + random % (W - 16)))
        next_random
        y=$((8 + random % ($2 - 8)))
        next_random
        if ((random % 5 == 0)); then
            printf 'circle %d,%d %d.9,%d ' "$x" "$y" "$x" "$y"
        else
            printf 'point %d,%d ' "$x" "$y"
        fi
    done
}

# $1 file, $2 top colour, $3 bottom colour
background() {
    "${IM[@]}" -size ${W}x${H} "gradient:$2-$3" "$1"
}

# $1 file, then ImageMagick drawing options applied onto it
paint() {
    local file=$1
    shift
    "${IM[@]}" "$file" "$@" "$file"
}

# Frames the drawn scene like an intertitle (a dark mat hides whatever a motif drew past the
# frame) and sets the title and year under the motif.
# $1 file, $2 name in data/img, $3 title, $4 year, $5 accent colour
finish_card() {
    local file=$1 name=$2 title=$3 year=$4 accent=$5
    "${IM[@]}" -size 213x38 -background none -fill white -font "$TITLE_FONT" -gravity center \
        caption:"$title" "$work/title.png"
    "${IM[@]}" "$file" \
        -fill '#000000a0' -draw "rectangle 0,136 $((W - 1)),$((H - 1))" \
        \( "$work/title.png" -background black -shadow 80x2+1+1 \) -gravity north -geometry +0+136 -composite \
        "$work/title.png" -gravity north -geometry +0+138 -composite \
        -gravity northwest -fill none -stroke '#0d0d0f' -strokewidth 8 \
        -draw "rectangle 3,3 $((W - 4)),$((H - 4))" \
        -stroke "$accent" -strokewidth 1 \
        -draw "rectangle 4,4 $((W - 5)),$((H - 5))" \
        -draw "rectangle 7,7 $((W - 8)),$((H - 8))" \
        -draw "line 62,189 92,189" -draw "line 141,189 171,189" \
        -stroke none -fill "$accent" -font "$YEAR_FONT" -pointsize 12 -gravity north \
        -annotate +0+181 "$year" \
        -alpha off -type TrueColor "BMP3:$out/$name.bmp"
}

card_moon() {
    local f=$work/moon.png
    background "$f" '#05081c' '#1c2452'
    paint "$f" -fill '#ffffffd0' -draw "$(stars 60 134 7)"
    paint "$f" \
        -fill '#f4e9bf' -stroke '#fff7dc' -strokewidth 1 -draw 'circle 116,70 116,24' \
        -stroke none -fill '#d9c98f' \
        -draw 'circle 96,52 96,45' -draw 'circle 138,90 138,82' -draw 'circle 100,96 100,92' \
        -draw 'circle 140,52 140,49' \
        -fill '#b8a66a' -draw 'path "M 92,88 Q 116,106 140,88 Q 116,98 92,88 Z"' \
        -fill '#6b5d39' -draw 'ellipse 100,62 6,4 0,360' \
        -fill '#c9ccd6' -stroke '#8a8f9c' -draw 'path "M 132,62 L 150,54 Q 162,54 160,63 Q 158,70 150,68 Z"' \
        -stroke none -fill '#ffffff60' -draw 'circle 168,56 168,51' -draw 'circle 178,50 178,47' \
        -draw 'circle 186,45 186,43'
    finish_card "$f" moon "Путешествие на Луну" 1902 '#e9d98c'
}

card_train() {
    local f=$work/train.png
    background "$f" '#2a1406' '#b8622a'
    paint "$f" \
        -fill '#f7c46c' -draw 'circle 116,52 116,34' \
        -fill '#5a2a12' -draw 'polygon 10,66 30,52 48,52 56,62 78,62 86,56 104,56 110,66' \
        -draw 'polygon 128,66 140,50 170,50 178,58 196,58 206,48 222,48 222,66' \
        -fill '#3a1a0a' -draw 'rectangle 8,66 224,134' \
        -fill '#7a3a16' -draw 'polygon 106,66 126,66 196,134 36,134' \
        -stroke '#1c0c04' -strokewidth 2 \
        -draw 'line 60,70 172,70' -draw 'line 54,78 178,78' -draw 'line 46,88 186,88' \
        -draw 'line 34,101 198,101' -draw 'line 18,117 214,117' -draw 'line 0,134 232,134' \
        -stroke '#d9c2a0' -strokewidth 2 -draw 'line 113,66 62,134' -draw 'line 119,66 170,134' \
        -stroke none -fill '#1c0c04' -draw 'rectangle 106,56 126,66' \
        -fill '#fff1b8' -draw 'circle 116,60 116,57' \
        -fill '#00000070' -draw 'rectangle 8,132 224,136'
    finish_card "$f" train "Большое ограбление поезда" 1903 '#f7c46c'
}

card_general() {
    local f=$work/general.png
    background "$f" '#3b3328' '#a6957a'
    paint "$f" \
        -fill '#ffffff30' -draw 'circle 84,36 84,28' -draw 'circle 100,26 100,16' \
        -draw 'circle 122,18 122,4' \
        -fill '#1d1712' \
        -draw 'rectangle 0,118 232,121' \
        -draw 'polygon 58,46 82,46 74,60 66,60' -draw 'rectangle 66,60 74,74' \
        -draw 'roundrectangle 50,72 140,100 6,6' \
        -draw 'rectangle 136,56 172,100' -draw 'rectangle 132,52 176,57' \
        -draw 'polygon 50,100 28,114 50,114' \
        -draw 'rectangle 172,84 212,100' \
        -fill '#a6957a' -draw 'rectangle 145,62 163,76' \
        -fill '#1d1712' -draw 'circle 98,72 98,64' -draw 'rectangle 94,62 102,72' \
        -stroke '#1d1712' -strokewidth 4 -fill '#5e5142' \
        -draw 'circle 112,106 112,92' -draw 'circle 148,106 148,92' \
        -draw 'circle 66,110 66,102' -draw 'circle 184,110 184,102' -draw 'circle 204,110 204,102' \
        -strokewidth 3 -draw 'line 104,108 156,108' \
        -stroke none -fill '#d8c8a8' -draw 'circle 53,84 53,80'
    finish_card "$f" general "Генерал" 1926 '#e6d3a8'
}

card_nautilus() {
    local f=$work/nautilus.png
    background "$f" '#0b5169' '#01121c'
    paint "$f" \
        -fill '#ffffff14' -draw 'polygon 40,0 70,0 40,134 0,134' -draw 'polygon 120,0 140,0 150,134 100,134' \
        -draw 'polygon 190,0 205,0 233,110 233,134 220,134' \
        -fill '#0b1d24' -stroke '#3f8aa0' -strokewidth 1 \
        -draw 'path "M 20,80 Q 60,56 120,58 L 176,60 Q 206,64 214,80 Q 206,96 176,98 L 60,98 Q 34,94 20,80 Z"' \
        -draw 'path "M 96,60 L 102,44 L 134,44 L 142,60 Z"' \
        -draw 'polygon 214,80 226,70 224,80 226,90' \
        -draw 'polygon 58,62 66,52 72,60 80,50 88,59 96,50' \
        -stroke none -fill '#ffd76a' \
        -draw 'circle 72,80 72,76' -draw 'circle 96,80 96,76' -draw 'circle 120,80 120,76' \
        -draw 'circle 144,80 144,76' -draw 'circle 168,80 168,76' -draw 'circle 117,52 117,49' \
        -fill none -stroke '#a9e2f0b0' \
        -draw 'circle 40,52 40,48' -draw 'circle 34,38 34,35' -draw 'circle 42,26 42,24' \
        -draw 'circle 150,34 150,31' -draw 'circle 156,22 156,20' \
        -stroke none -fill '#d8b46a' -draw 'path "M 0,134 Q 30,116 60,128 Q 90,136 120,124 Q 160,112 200,126 Q 220,132 233,124 L 233,136 L 0,136 Z"'
    finish_card "$f" nautilus "20 000 льё под водой" 1916 '#8fd6e8'
}

card_zorro() {
    local f=$work/zorro.png
    background "$f" '#0c0204' '#5a0a12'
    paint "$f" \
        -fill '#f1e4c8' -draw 'path "M 176,20 A 26,26 0 1 0 176,72 A 34,34 0 0 1 176,20 Z"' \
        -fill '#f3c04a' -draw 'polygon 52,30 128,26 128,34 68,104 132,102 132,111 50,114 50,106 110,36 52,38' \
        -stroke '#d9dde3' -strokewidth 2 -draw 'line 28,126 218,76' \
        -stroke none -fill '#f3c04a' -draw 'ellipse 44,122 9,5 0,360' \
        -fill '#8a6a2a' -draw 'polygon 36,124 38,128 24,132 22,128'
    finish_card "$f" zorro "Знак Зорро" 1920 '#f3c04a'
}

card_kid() {
    local f=$work/kid.png
    background "$f" '#6e5c44' '#2e241a'
    paint "$f" \
        -stroke '#54432f' -strokewidth 1 \
        -draw 'line 8,30 225,30' -draw 'line 8,56 225,56' -draw 'line 8,82 225,82' -draw 'line 8,108 225,108' \
        -draw 'line 40,8 40,30' -draw 'line 110,8 110,30' -draw 'line 180,8 180,30' \
        -draw 'line 75,30 75,56' -draw 'line 145,30 145,56' -draw 'line 215,30 215,56' \
        -draw 'line 40,56 40,82' -draw 'line 110,56 110,82' -draw 'line 180,56 180,82' \
        -draw 'line 75,82 75,108' -draw 'line 145,82 145,108' -draw 'line 215,82 215,108' \
        -draw 'line 40,108 40,134' -draw 'line 110,108 110,134' -draw 'line 180,108 180,134' \
        -stroke none -fill '#0e0b08' \
        -draw 'path "M 74,96 Q 72,50 104,46 Q 136,50 134,96 Z"' \
        -draw 'ellipse 104,98 48,9 0,360' \
        -fill '#3a2e22' -draw 'rectangle 76,88 132,94' \
        -fill none -stroke '#0e0b08' -strokewidth 5 \
        -draw 'path "M 168,130 L 168,62 Q 168,48 182,48 Q 194,48 194,60"'
    finish_card "$f" kid "Малыш" 1921 '#eedcbc'
}

card_nanook() {
    local f=$work/nanook.png
    background "$f" '#040c1c' '#234a6e'
    paint "$f" -fill '#ffffffc0' -draw "$(stars 40 80 11)"
    paint "$f" \
        -fill none -strokewidth 10 -stroke '#4dfcae40' \
        -draw 'path "M -10,40 Q 40,10 90,34 Q 140,58 190,26 Q 220,10 245,22"' \
        -strokewidth 6 -stroke '#7cffc850' \
        -draw 'path "M -10,52 Q 50,24 100,46 Q 150,66 200,36 Q 225,24 245,32"' \
        -stroke none -fill '#dfe9f2' -draw 'path "M 0,112 Q 116,96 233,110 L 233,136 L 0,136 Z"' \
        -fill '#f4f8fb' -draw 'path "M 62,118 A 54,54 0 0 1 170,118 Z"' \
        -fill none -stroke '#aabccc' -strokewidth 1 \
        -draw 'path "M 68,100 Q 116,92 164,100"' -draw 'path "M 78,84 Q 116,76 154,84"' \
        -draw 'path "M 94,72 Q 116,67 138,72"' \
        -draw 'line 90,118 88,100' -draw 'line 142,118 144,100' -draw 'line 104,100 102,84' \
        -draw 'line 128,100 130,84' -draw 'line 116,84 116,72' -draw 'line 78,100 76,88' \
        -draw 'line 154,100 156,88' \
        -stroke none -fill '#1d2c3c' -draw 'path "M 104,118 L 104,108 A 12,12 0 0 1 128,108 L 128,118 Z"'
    finish_card "$f" nanook "Нанук с Севера" 1922 '#bfe6ff'
}

card_potemkin() {
    local f=$work/potemkin.png
    background "$f" '#15181d' '#4a525c'
    paint "$f" \
        -fill '#ffffff18' -draw 'circle 150,30 150,20' -draw 'circle 170,22 170,10' -draw 'circle 196,18 196,4' \
        -fill '#0b0d10' \
        -draw 'polygon 14,98 218,98 206,116 30,116' \
        -draw 'rectangle 50,84 184,98' -draw 'rectangle 84,70 156,84' \
        -draw 'rectangle 92,40 102,70' -draw 'rectangle 110,44 120,70' -draw 'rectangle 128,40 138,70' \
        -draw 'rectangle 64,76 80,84' -draw 'rectangle 160,76 176,84' \
        -stroke '#0b0d10' -strokewidth 2 \
        -draw 'line 30,80 64,80' -draw 'line 176,80 206,80' \
        -draw 'line 70,20 70,84' -draw 'line 166,24 166,84' -draw 'line 62,34 78,34' \
        -stroke none -fill '#d0141c' -draw 'polygon 70,20 92,24 70,30' \
        -fill none -stroke '#8894a0' -strokewidth 1 \
        -draw 'path "M 0,122 Q 20,118 40,122 T 80,122 T 120,122 T 160,122 T 200,122 T 240,122"' \
        -draw 'path "M 0,130 Q 20,126 40,130 T 80,130 T 120,130 T 160,130 T 200,130 T 240,130"'
    finish_card "$f" potemkin "Броненосец «Потёмкин»" 1925 '#e8383e'
}

card_metropolis() {
    local f=$work/metropolis.png
    background "$f" '#0a0804' '#4a3a14'
    paint "$f" \
        -fill '#f7d77a18' -draw 'polygon 116,134 60,0 90,0' -draw 'polygon 116,134 150,0 178,0' \
        -fill '#2a2208' -stroke '#c9a43f' -strokewidth 1 \
        -draw 'rectangle 14,70 40,134' -draw 'rectangle 44,56 68,134' -draw 'rectangle 164,60 190,134' \
        -draw 'rectangle 194,78 220,134' \
        -fill '#3a2e0c' \
        -draw 'polygon 94,134 94,44 102,44 102,30 110,30 110,14 122,14 122,30 130,30 130,44 138,44 138,134' \
        -draw 'rectangle 72,84 90,134' -draw 'rectangle 142,80 160,134' \
        -stroke none -fill '#f7d77a' \
        -draw 'rectangle 20,80 23,83' -draw 'rectangle 30,92 33,95' -draw 'rectangle 20,108 23,111' \
        -draw 'rectangle 50,66 53,69' -draw 'rectangle 59,80 62,83' -draw 'rectangle 50,98 53,101' \
        -draw 'rectangle 170,70 173,73' -draw 'rectangle 180,88 183,91' -draw 'rectangle 170,104 173,107' \
        -draw 'rectangle 200,88 203,91' -draw 'rectangle 209,102 212,105' \
        -draw 'rectangle 78,94 81,97' -draw 'rectangle 148,92 151,95' -draw 'rectangle 148,112 151,115' \
        -draw 'rectangle 104,54 107,57' -draw 'rectangle 124,54 127,57' -draw 'rectangle 114,40 117,43' \
        -draw 'rectangle 104,74 107,77' -draw 'rectangle 124,86 127,89' -draw 'rectangle 114,104 117,107' \
        -stroke '#f7d77a' -strokewidth 1 -draw 'line 0,104 94,100' -draw 'line 138,100 233,106' \
        -draw 'line 116,14 116,4'
    finish_card "$f" metropolis "Метрополис" 1927 '#f0c75a'
}

card_camera() {
    local f=$work/camera.png
    background "$f" '#2c2c2c' '#0c0c0c'
    paint "$f" \
        -fill '#1a1a1a' -stroke '#c8c8c8' -strokewidth 2 \
        -draw 'circle 86,38 86,18' -draw 'circle 134,38 134,18' \
        -strokewidth 1 -draw 'line 86,18 86,58' -draw 'line 66,38 106,38' \
        -draw 'line 134,18 134,58' -draw 'line 114,38 154,38' \
        -fill '#c8c8c8' -draw 'circle 86,38 86,34' -draw 'circle 134,38 134,34' \
        -fill '#161616' -strokewidth 2 -draw 'roundrectangle 66,58 152,98 4,4' \
        -draw 'rectangle 152,68 170,88' \
        -fill '#e8e8e8' -draw 'ellipse 184,78 16,10 0,360' \
        -stroke none -fill '#3a6a8a' -draw 'circle 184,78 184,71' \
        -fill '#050505' -draw 'circle 184,78 184,74' \
        -fill '#ffffff' -draw 'circle 181,75 181,74' \
        -stroke '#c8c8c8' -strokewidth 3 \
        -draw 'line 108,98 78,134' -draw 'line 108,98 110,134' -draw 'line 108,98 140,134'
    finish_card "$f" camera "Человек с киноаппаратом" 1929 '#d8d8d8'
}

# ---------------------------------------------------------------------------------------------
# Clips: 3 s at 12 frames a second, silent, MJPEG in AVI
# ---------------------------------------------------------------------------------------------

CW=232
CH=160
FPS=12
SECONDS_LONG=3

# $1 name, then ffmpeg input and filter options
encode_clip() {
    local name=$1
    shift
    ffmpeg -hide_banner -loglevel error -y "$@" -t $SECONDS_LONG -r $FPS -an \
        -c:v mjpeg -q:v 6 -pix_fmt yuvj420p -f avi "$out/$name.avi"
}

# $1 text, $2 y expression, $3 first second shown, $4 font size (17 unless given):
# a drawtext filter that fades the text in over half a second
title_text() {
    printf "drawtext=fontfile='%s':text='%s':fontsize=%s:fontcolor=white:borderw=2:bordercolor=black@0.7:x=(w-text_w)/2:y=%s:alpha='min(1,max(0,(t-%s)*2))'" \
        "$TITLE_FONT" "$1" "${4:-17}" "$2" "$3"
}

clip_moon() {
    # The shell flies from the lower left into the Moon's eye while the Moon grows nearer.
    "${IM[@]}" -size 464x320 xc:'#05081c' -fill '#ffffffd0' -draw "$(W=464 stars 120 320 5)" \
        -fill '#f4e9bf' -draw 'circle 232,160 232,70' \
        -fill '#d9c98f' -draw 'circle 192,124 192,110' -draw 'circle 276,200 276,184' \
        -draw 'circle 200,212 200,204' -draw 'circle 280,124 280,118' \
        -fill '#b8a66a' -draw 'path "M 184,196 Q 232,232 280,196 Q 232,216 184,196 Z"' \
        -fill '#6b5d39' -draw 'ellipse 200,144 12,8 0,360' -draw 'ellipse 264,144 12,8 0,360' \
        "$work/moon-sky.png"
    "${IM[@]}" -size 24x12 xc:none -fill '#c9ccd6' -stroke '#8a8f9c' \
        -draw 'path "M 1,2 L 16,1 Q 23,6 16,11 L 1,10 Z"' "$work/shell.png"
    encode_clip moon -loop 1 -framerate $FPS -i "$work/moon-sky.png" -loop 1 -framerate $FPS -i "$work/shell.png" \
        -filter_complex "[0]scale=$((CW * 2)):$((CH * 2)),zoompan=z='1+on/60':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:s=${CW}x${CH}:fps=${FPS}[sky];[sky][1]overlay=x='-24+(W/2+20)*min(1,t/2.4)':y='H-20-(H/2-10)*min(1,t/2.4)',$(title_text 'Путешествие на Луну' 'h-28' 1)"
}

clip_train() {
    # The express crosses the prairie at dusk, right to left.
    "${IM[@]}" -size ${CW}x${CH} gradient:'#2a1406-#d07a34' \
        -fill '#f7c46c' -draw 'circle 170,92 170,70' \
        -fill '#5a2a12' -draw 'polygon 0,100 16,80 40,80 48,92 70,92 78,86 100,86 108,100' \
        -draw 'polygon 140,100 150,84 186,84 194,94 214,94 222,82 232,82 232,100' \
        -fill '#3a1a0a' -draw "rectangle 0,100 $CW $CH" \
        -fill '#7a5a3a' -draw 'rectangle 0,128 232,131' \
        -stroke '#1c0c04' -strokewidth 2 -draw "$(for ((x = 4; x < CW; x += 12)); do printf 'line %d,131 %d,135 ' $x $((x - 3)); done)" \
        -stroke '#d9c2a0' -strokewidth 1 -draw 'line 0,128 232,128' \
        "$work/prairie.png"
    "${IM[@]}" -size 220x50 xc:none -fill '#120804' \
        -draw 'rectangle 22,14 80,34' -draw 'rectangle 80,4 108,34' -draw 'rectangle 30,2 38,14' \
        -draw 'polygon 26,0 42,0 38,6 30,6' -draw 'polygon 22,34 6,44 22,44' \
        -draw 'rectangle 112,16 150,38' -draw 'rectangle 156,8 218,38' -draw 'rectangle 150,32 156,34' \
        -fill '#f7c46c' -draw 'rectangle 86,10 100,20' \
        -draw 'rectangle 164,14 174,22' -draw 'rectangle 182,14 192,22' -draw 'rectangle 200,14 210,22' \
        -fill '#fff1b8' -draw 'circle 20,20 20,16' \
        -fill '#3a1a0a' -stroke '#120804' -strokewidth 3 \
        -draw 'circle 46,40 46,32' -draw 'circle 68,40 68,32' -draw 'circle 96,42 96,36' \
        -draw 'circle 122,43 122,38' -draw 'circle 140,43 140,38' -draw 'circle 168,43 168,38' -draw 'circle 206,43 206,38' \
        "$work/train.png"
    encode_clip train -loop 1 -framerate $FPS -i "$work/prairie.png" -loop 1 -framerate $FPS -i "$work/train.png" \
        -filter_complex "[0][1]overlay=x='W-(W+220)*t/3':y=82,$(title_text 'Большое ограбление поезда' 10 0.5 15)"
}

clip_metropolis() {
    # A searchlight sweeps over the city of the future.
    "${IM[@]}" -size ${CW}x${CH} xc:none -fill '#1a1406' -stroke '#c9a43f' -strokewidth 1 \
        -draw 'rectangle 12,80 38,160' -draw 'rectangle 42,64 66,160' -draw 'rectangle 164,70 190,160' \
        -draw 'rectangle 194,88 220,160' -draw 'rectangle 70,96 90,160' -draw 'rectangle 142,92 160,160' \
        -draw 'polygon 94,160 94,54 102,54 102,38 110,38 110,20 122,20 122,38 130,38 130,54 138,54 138,160' \
        -stroke none -fill '#f7d77a' \
        -draw 'rectangle 18,90 21,93' -draw 'rectangle 48,76 51,79' -draw 'rectangle 170,82 173,85' \
        -draw 'rectangle 104,64 107,67' -draw 'rectangle 124,64 127,67' -draw 'rectangle 114,50 117,53' \
        -draw 'rectangle 200,100 203,103' -draw 'rectangle 148,104 151,107' -draw 'rectangle 76,108 79,111' \
        "$work/city.png"
    # The beam's brightness, 0..1: a cone from the bottom centre that swings with time.
    local beam="exp(-pow((X-W/2-(H-Y)*0.9*sin(T*1.6))/(14+(H-Y)*0.25),2))"
    encode_clip metropolis -f lavfi -i "color=c=#0a0804:s=${CW}x${CH}:r=$FPS" -loop 1 -framerate $FPS -i "$work/city.png" \
        -filter_complex "[0]geq=r='12+70*$beam':g='10+55*$beam':b='4+18*$beam'[sky];[sky][1]overlay,$(title_text 'Метрополис' 6 1)"
}

clip_camera() {
    # A film leader counting down 3, 2, 1 with its sweeping hand, then the title.
    local digit="drawtext=fontfile='$YEAR_FONT':text='%{eif\\:3-floor(t/0.7)\\:d}':fontsize=90:fontcolor=#f0f0f0:x=(w-text_w)/2:y=(h-text_h)/2:enable='lt(t,2.1)'"
    local sweep="if(lt(mod(atan2(Y-H/2,X-W/2)+PI,2*PI),2*PI*mod(T/0.7,1))*lt(hypot(X-W/2,Y-H/2),62),-40,0)"
    local ring="if(lt(abs(hypot(X-W/2,Y-H/2)-62),2),150,0)+if(lt(abs(hypot(X-W/2,Y-H/2)-52),1),90,0)"
    encode_clip camera -f lavfi -i "color=c=#3a3a3a:s=${CW}x${CH}:r=$FPS" \
        -vf "drawgrid=w=iw/2:h=ih/2:t=1:color=#d0d0d0@0.8,geq=lum='lum(X,Y)+if(lt(T,2.1),$ring+$sweep,-40)':cb=128:cr=128,noise=alls=8:allf=t,$digit,$(title_text 'Человек' 'h/2-26' 2.1 20),$(title_text 'с киноаппаратом' 'h/2+2' 2.1 20)"
}

card_moon
card_train
card_general
card_nautilus
card_zorro
card_kid
card_nanook
card_potemkin
card_metropolis
card_camera

clip_moon
clip_train
clip_metropolis
clip_camera

echo "Pictures and clips written to $out"
