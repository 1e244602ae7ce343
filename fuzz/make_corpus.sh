#!/usr/bin/env bash
# Builds the seed corpus of every fuzz target in <out-dir>: the binary seeds
# that the program's own writers make (the `fuzz_seeds` and `game_seeds`
# programs), and the text and texture files the game ships (shaders, palettes,
# textures, the GUI font and icon descriptors).
# usage: make_corpus.sh <fuzz_seeds program> <game_seeds program> <source dir> <program dir> <out-dir>
set -euo pipefail
seeds=$1 game_seeds=$2 src=$3 bin=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
"$seeds" "$out"
"$game_seeds" "$out"
mkdir -p "$out/shader_include" "$out/palettes" "$out/dds"
for f in "$src"/data/*.sh "$src"/data/*.glsl; do
  [ -f "$f" ] && cp "$f" "$out/shader_include/"
done
cp "$src/data/gen/palettes.csv" "$out/palettes/"
# The table's own examples of hand-edited rows.
printf 'name,ground,water\nsea,0xFF204060,0xFF102030\nlake,,0xFF00FF00\n# note\n,;,\nrock,12abc,abc,7\n' > "$out/palettes/edited.csv"
# Shapes past the bounds, kept small: a header of 300 columns, one name on
# 1,100 rows, rows cut by NUL bytes, and a few wide rows that weigh on the
# fuzz VM's small memory ceiling.
awk 'BEGIN { printf "name"; for (i = 0; i < 300; i++) printf ",c"; print "\nx,1" }' > "$out/palettes/wide_header.csv"
awk 'BEGIN { print "name,a"; for (i = 0; i < 1100; i++) print "x" }' > "$out/palettes/one_name.csv"
awk 'BEGIN { print "name,a,b"; for (i = 0; i < 40; i++) printf "p%d%c,1,2\n", i, 0 }' > "$out/palettes/nul_rows.csv"
for rows in 8 16; do
  awk -v rows=$rows 'BEGIN { printf "name"; for (i = 0; i < 200; i++) printf ",%d", i; print "";
                             for (r = 0; r < rows; r++) { printf "r%d", r; for (i = 0; i < 200; i++) printf ",1"; print "" } }' \
    > "$out/palettes/wide_rows_$rows.csv"
done
for f in "$bin"/*.dds; do
  [ -f "$f" ] || continue
  # The head of each texture keeps the seeds small (the largest seed sets
  # how large every input may grow); the seed program writes small whole ones.
  head -c 4096 "$f" > "$out/dds/$(basename "$f").head"
done
cp "$bin/font.tga" "$out/tga/" 2>/dev/null || true
# The shipped scripts, each cut into pieces of whole top-level statements of
# about 2 KB: the compiler's time grows with its input, and whole files (up to
# 17 KB) as seeds let every input grow that long, which halves the runs a
# second for no more coverage.
mkdir -p "$out/script_compile"
for f in $(find "$src/data" -name '*.nut'); do
  awk -v base="$out/script_compile/$(basename "$(dirname "$f")")_$(basename "$f" .nut)" '
    function flush() { if (text != "") { n++; printf "%s", text > (base "_" n ".nut"); close(base "_" n ".nut") } text = "" }
    /^(function |class |local |const |enum |::|[A-Za-z_][A-Za-z0-9_]* <- )/ && length(text) >= 2048 { flush() }
    { text = text $0 "\n" }
    END { flush() }' "$f"
done
# Scripts run in the world VM: the shipped ones (they define what a mod
# would; the VM has already loaded them whole), and short ones that reach the
# natives, the libraries and the limits.
mkdir -p "$out/script_run"
cp "$out"/script_compile/* "$out/script_run/"
printf '%s\n' \
  'local a = [[3], [2], [1], [0]]; a.sort(function(x, y) { a.clear(); a.append(1); return 0; });' \
  'local m = HmapMask(function(x, z) { return x * 0.5; }); m.processAll(@(x, z, v) v + 1); local b = BitMap(1); b.erode(2);' \
  'gen_droplet_erosion(2000, {Kq = 10.0, onPeriod = function() { local s = 0; for (local i = 0; i < 100; i++) s += i; }, periodStep = 500});' \
  'local r = regexp("(a|b)*c"); r.search("ababababc"); r.capture("xxabc", 1); split("a,b;c", ",;"); format("%d %s %5.2f", 1, "x", 2.0); escape("\x01\xff");' \
  'function g() { local i = 0; while (true) yield i++; } foreach (v in g()) if (v > 10) break; print(1 << 65);' \
  'local t = {}; for (local i = 0; i < 1000; i++) t[i] <- [i, i * 2]; foreach (k, v in t) delete t[k]; (function(...) { return vargv; }).acall([this, 1, 2, 3]);' \
  'IntMap(function(x, z) { return x ^ z; }).bounds(); repaint_land(function(x, z) { return [0xFF808080, 1]; });' \
  'local s = "("; for (local i = 0; i < 12; i++) s += s; try { regexp(s); } catch (e) {} try { regexp("["); } catch (e) {} local r = regexp("(((a*)*)*)b"); r.match("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"); r.search("aaab", -5); regexp("(a)\\1").capture("aa"); regexp("\\ba{0,65535}").search("aaa", 1);' \
  'foreach (l in [0, 1, 2, 100000, 0x7fffffffffffffff]) try { getstackinfos(l); } catch (e) {} local t = newthread(function() { suspend(getstackinfos(1)); }); try { t.call(); t.getstackinfos(1); t.getstackinfos(0); } catch (e) {}' \
  'try { suspend(); } catch (e) {} local t = newthread(function(n) { while (true) n = suspend(n + 1); }); t.call(1); for (local i = 0; i < 10; i++) t.wakeup(i); try { t.wakeupthrow("x"); } catch (e) {} t.getstatus();' \
  'local k = []; for (local i = 0; i < 16; i++) { k.push(HmapMask(0)); k.push(IntMap(i)); k.push(BitMap(i % 3)); k.push(vec4f(i, -i, 1e308, -0.0)); k.push(ColorRamp.linear(0xFF000000, 0xFFFFFFFF)); } k[0].makeCopy(); k.clear(); local j = []; while (true) j.push(HmapMask(0));' \
  'for (local i = 0; i < 300; i++) { place_house(i, i * 7, i % 4); place_castle(i, -i); place_portal(i, i, i); } try { place_world_objects({}); } catch (e) {}' \
  'local m = HmapMask(function(x, z) { if (x == z) play_sound_event(x); return x; }); BitMap(1).placePoints(20, function(x, z) { place_house(x, z, 1); play_sound_event(2); });' \
  'local b = BitMap(1); b.dumpTga("seed.tga"); try { for (local i = 0; i < 4000; i++) b.dumpTga("d" + i + ".tga"); } catch (e) {} try { b.dumpTga("../x.tga"); } catch (e) {}' \
  'try { include("gen/main.nut"); } catch (e) {} try { include("gen/missing.nut"); } catch (e) {} try { include("../../etc/passwd"); } catch (e) {}' \
  > "$out/script_run/snippets.txt"
i=0
while IFS= read -r line; do
  i=$((i + 1)); printf '%s\n' "$line" > "$out/script_run/snippet_$i.nut"
done < "$out/script_run/snippets.txt"
rm "$out/script_run/snippets.txt"
# Effect scripts start from the shipped one's pieces too.
mkdir -p "$out/script_fx"
cp "$out"/script_compile/test_fx_* "$out/script_fx/"
mkdir -p "$out/font" "$out/icons"
# The GUI font descriptor cut to its first 16 and last 8 glyphs (two ranges of
# codes) and first 20 kerning pairs, its counts set to match: whole, its 26 KB
# would let every input grow that long, and each line costs a parse.
if [ -f "$bin/ui_font.fnt" ]; then
  awk '/^chars count=/ { total = substr($2, 7) + 0; print "chars count=24"; mode = 1; n = 0; next }
       /^kernings count=/ { print "kernings count=20"; mode = 2; n = 0; next }
       mode == 0 { print; next }
       mode == 1 { n++; if (n <= 16 || n > total - 8) print; next }
       { if (++n <= 20) print }' "$bin/ui_font.fnt" > "$out/font/ui_font_cut.fnt"
fi
cp "$bin/ui_icons.txt" "$out/icons/" 2>/dev/null || true
# The descriptors' own examples of damage: a count larger than the lines there
# and a bad number.
printf 'info face="F" size=10 spread=2\ncommon lineHeight=12 base=0 scaleW=64 scaleH=64\npage id=0 file="a"\nchars count=9\nchar id=65 x=1 y=1 width=8 height=9 xoffset=0 yoffset=1 xadvance=6\n' > "$out/font/short.fnt"
printf 'info file="i" scaleW=64 scaleH=32 spread=4\nicons count=2\nicon "star" 16 16 0 0 24 24 -12 12\nicon "moon" 20 10 nan 8 28 18 -14 9\n' > "$out/icons/bad_number.txt"
exit 0
