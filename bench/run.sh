#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fsnap's benchmark: fsnap against cp and against a plain read/write copy, on
# the working file system and on a reflink XFS image, plus list mode against a
# shell loop, --list against ls -l, --changed on an unchanged file against
# cmp, --prune against rm, fsnap --diff against diff -u, fsnap's peak memory,
# and what --watch costs while it waits and how soon a save becomes a
# snapshot; and folders: --changed, --status, --list and --watch over large
# trees against find and ls -lR, and a folder's restore against cp -r. Prints a table of median ratios from paired runs: each round times
# every command once, in rotating order, so that a busy moment of the machine
# hits both sides of a ratio.
#
#   bench/run.sh                  (root for the XFS part)
#   PARTS=sparse bench/run.sh     (only the sparse file)
#
# Environment: PARTS (which parts to run, of "large clone list sparse history
# changed prune diff watch tree"; default all), ROUNDS (1 GiB rounds, default 11),
# LIST_ROUNDS (default 5; also the --list rounds), CLONE_ROUNDS (default 15),
# SPARSE_ROUNDS (default 11), CHANGED_ROUNDS (default 7), PRUNE_ROUNDS
# (default 9), DIFF_ROUNDS (default 11), SIZE_MIB (default 1024), WATCH_SAVES
# (saves timed in the watch part, default 200), TREE_ROUNDS (default 5),
# TREE_FOLDERS (folders of 100 files in the tree part, default 1000), BENCH_DIR (where the files go;
# default a fresh folder under build/, on the working file system).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

rounds=${ROUNDS:-11}
list_rounds=${LIST_ROUNDS:-5}
clone_rounds=${CLONE_ROUNDS:-15}
sparse_rounds=${SPARSE_ROUNDS:-11}
size_mib=${SIZE_MIB:-1024}
changed_rounds=${CHANGED_ROUNDS:-7}
prune_rounds=${PRUNE_ROUNDS:-9}
diff_rounds=${DIFF_ROUNDS:-11}
watch_saves=${WATCH_SAVES:-200}
tree_rounds=${TREE_ROUNDS:-5}
tree_folders=${TREE_FOLDERS:-1000}
many_rounds=${MANY_ROUNDS:-3}
parts=" ${PARTS:-large clone list sparse history changed prune diff watch tree many} "
part() { [[ $parts == *" $1 "* ]]; }

# --- tools ------------------------------------------------------------------
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[[ -x /usr/bin/time ]] || need+=(time)
command -v gcc >/dev/null || need+=(gcc)
command -v patch >/dev/null || need+=(patch)
command -v strace >/dev/null || need+=(strace)
command -v mkfs.xfs >/dev/null || need+=(xfsprogs)
if ((${#need[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bench: missing Debian packages: ${need[*]} (install them, or run as root)" >&2
    exit 1
  fi
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

# --- work area, removed (and the image unmounted) on any exit ---------------
mkdir -p build
work=$(mktemp -d "${BENCH_DIR:-$repo/build}/bench.XXXXXX")
mnt="$work/xfs"
watch_pid=
cleanup() {
  cd /
  if [[ -n $watch_pid ]]; then kill "$watch_pid" 2>/dev/null || true; fi
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt" || umount -l "$mnt" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cmake --workflow --preset release >/dev/null
fsnap="$repo/build/release/fsnap"
gcc -O2 -Wall -Wextra -o "$work/naive_copy" bench/naive_copy.c
naive="$work/naive_copy"

# --- helpers ----------------------------------------------------------------
# median: of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# round OUT PREPARE NAME CMD [NAME CMD ...]: times each command once after
# PREPARE, in an order that rotates with the round number, and appends
# "NAME SECONDS" lines to OUT.
round_number=0
round() {
  local out=$1 prepare=$2
  shift 2
  local names=() cmds=()
  while (($#)); do names+=("$1"); cmds+=("$2"); shift 2; done
  local n=${#names[@]} args=() i k
  for ((i = 0; i < n; i++)); do
    k=$(((i + round_number) % n))
    args+=(-n "${names[k]}" "${cmds[k]}")
  done
  round_number=$((round_number + 1))
  # hyperfine's stderr only matters when it fails: it warns about every run
  # under 5 ms, which the clones are.
  if ! hyperfine --style none --runs 1 --prepare "$prepare" --export-csv "$work/round.csv" "${args[@]}" \
    >/dev/null 2>"$work/hyperfine.err"; then
    cat "$work/hyperfine.err" >&2
    return 1
  fi
  # CSV: command,mean,stddev,median,user,system,min,max
  tail -n +2 "$work/round.csv" | awk -F, '{ print $1, $2 }' >>"$out"
}

# timed_rounds N OUT PREPARE NAME CMD [NAME CMD ...]: one warm-up round (file
# system metadata, the binaries) that is not recorded, then N rounds into OUT.
timed_rounds() {
  local n=$1 out=$2 r
  shift 2
  round /dev/null "$@"
  for ((r = 0; r < n; r++)); do round "$out" "$@"; done
}

# quantile Q: the Q-quantile (nearest rank) of the numbers on standard input.
quantile() {
  sort -g | awk -v q="$1" '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int(q * (NR - 1) + 0.5) + 1] }'
}
# ratios OUT A B: A's time / B's time, one line per round.
ratios() {
  awk -v a="$2" -v b="$3" '
    $1 == a { ta[++na] = $2 } $1 == b { tb[++nb] = $2 }
    END { for (i = 1; i <= na && i <= nb; i++) print ta[i] / tb[i] }' "$1"
}
# ratio OUT A B: the median over rounds of A's time / B's time.
ratio() { ratios "$@" | median; }
# spread OUT A B: the middle half of those ratios, as "low-high".
spread() { echo "$(fmt "$(ratios "$@" | quantile 0.25)" 2)-$(fmt "$(ratios "$@" | quantile 0.75)" 2)"; }
# seconds OUT NAME: the median time of NAME.
seconds() { awk -v a="$2" '$1 == a { print $2 }' "$1" | median; }

# CPU time of a process in clock ticks (utime + stime), and in nanoseconds
# where the kernel keeps them (schedstat); voluntary context switches count
# its wake-ups.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cpu_ns() { if [[ -r /proc/$1/schedstat ]]; then awk '{ print $1 }' "/proc/$1/schedstat"; else echo 0; fi; }
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

rows=()
row() { rows+=("$(printf '| %-58s | %10s | %10s | %6s | %11s | %-25s |' "$@")"); }
fmt() { awk -v x="$1" -v d="${2:-3}" 'BEGIN { printf "%.*f", d, x }'; }
verdict() { awk -v x="$1" -v limit="$2" 'BEGIN { print (x <= limit) ? "met" : "MISSED" }'; }

# --- 1. one large file on the working file system ---------------------------
cd "$work"
fs_type=$(df --output=fstype . | tail -1)
if ((size_mib % 1024)); then size="$size_mib MiB"; else size="$((size_mib / 1024)) GiB"; fi
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
if part large || part clone; then
echo "bench: writing a $size file on $fs_type in $work (takes a few minutes)" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >big
sync
fi
if part large; then
# Every run starts from the same state: old copies gone and on disk, and the
# source in the page cache, so both sides read it from memory.
prepare_big="rm -rf _big dst naive_dst; sync; cat big >/dev/null"
log="$work/big.times"
timed_rounds "$rounds" "$log" "$prepare_big" \
  fsnap "$fsnap big" \
  cp "cp --reflink=never big dst && sync dst" \
  naive "$naive big naive_dst"
r_cp=$(ratio "$log" fsnap cp)
r_naive=$(ratio "$log" fsnap naive)
row "$size, $fs_type: fsnap / cp --reflink=never + sync" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" cp)")" "$(fmt "$r_cp" 2)" "$(spread "$log" fsnap cp)" "<= 1.0: $(verdict "$r_cp" 1.0)"
row "$size, $fs_type: fsnap / 32 KiB read/write + fsync" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" naive)")" "$(fmt "$r_naive" 2)" "$(spread "$log" fsnap naive)" "(floor of a plain loop)"

# --- 4. peak memory (before the XFS part frees the disk) --------------------
peak_rss() { # median peak RSS in KiB of three runs of fsnap on $1
  for _ in 1 2 3; do
    rm -rf "_$1"
    /usr/bin/time -f %M "$fsnap" "$1" 2>&1 >/dev/null | tail -1
  done | median
}
head -c 1048576 /dev/urandom >small
rss_big=$(peak_rss big)
rss_small=$(peak_rss small)
rm -rf _big _small dst naive_dst
fi

# --- 2. the same file on a reflink XFS image --------------------------------
xfs_note=""
if ! part clone; then
  xfs_note="skipped"
elif [[ $(id -u) -ne 0 ]]; then
  xfs_note="not run: loop-mounting an image needs root"
elif ! truncate -s "$((size_mib * 3 + 1024))M" xfs.img || ! mkfs.xfs -q -m reflink=1 xfs.img; then
  xfs_note="not run: cannot make a reflink XFS image"
elif ! mkdir -p "$mnt" || ! mount -o loop xfs.img "$mnt" 2>/dev/null; then
  xfs_note="not run: this machine does not allow loop mounts"
else
  cp --reflink=never big "$mnt/big"
  rm -f big
  cd "$mnt"
  sync
  used_kib() { sync; df --output=used -k . | tail -1 | tr -d ' '; }
  prepare_clone="rm -rf _big dst; sync; cat big >/dev/null"
  log="$work/clone.times"
  timed_rounds "$clone_rounds" "$log" "$prepare_clone" \
    fsnap "$fsnap big" \
    cp "cp --reflink=always big dst && sync dst"
  r_clone=$(ratio "$log" fsnap cp)
  # Each snapshot measured alone, from a source that shares no blocks yet.
  # The snapshot folder is made once per file, not per snapshot: it exists
  # already, as it would after the first snapshot.
  rm -rf _big dst
  mkdir _big
  u0=$(used_kib); "$fsnap" big; u1=$(used_kib)
  rm -rf _big
  u2=$(used_kib); cp --reflink=always big dst && sync dst; u3=$(used_kib)
  space_fsnap=$((u1 - u0))
  space_cp=$((u3 - u2))
  row "$size, xfs reflink: fsnap / cp --reflink=always + sync" "$(fmt "$(seconds "$log" fsnap)" 4)" "$(fmt "$(seconds "$log" cp)" 4)" "$(fmt "$r_clone" 2)" "$(spread "$log" fsnap cp)" "<= 2.0: $(verdict "$r_clone" 2.0)"
  row "$size, xfs reflink: space one snapshot took (df, KiB)" "$space_fsnap" "$space_cp" "" "" "no data blocks"
  cd "$work"
  umount "$mnt"
fi
[[ -z $xfs_note || $xfs_note == skipped ]] || row "$size, xfs reflink: $xfs_note" "" "" "" "" ""
rm -f big

# --- 5. a sparse file: 4 GiB holding 4 MiB of data --------------------------
if part sparse; then
  truncate -s 4G sparse
  dd if=/dev/urandom of=sparse bs=1M count=4 seek=100 conv=notrunc status=none
  sync
  prepare_sparse="rm -rf _sparse dst; sync; cat sparse >/dev/null"
  log="$work/sparse.times"
  timed_rounds "$sparse_rounds" "$log" "$prepare_sparse" \
    fsnap "$fsnap sparse" \
    cp "cp sparse dst && sync dst"
  r_sparse=$(ratio "$log" fsnap cp)
  # Space: what each copy takes on disk, once written out.
  kib() { echo $(($(stat -c '%b * %B' "$1") / 1024)); }
  rm -rf _sparse dst
  "$fsnap" sparse
  cp sparse dst && sync dst
  space_source=$(kib sparse)
  space_fsnap=$(kib _sparse/*_sparse)
  space_cp=$(kib dst)
  row "4 GiB, 4 MiB data, $fs_type: fsnap / cp + sync" "$(fmt "$(seconds "$log" fsnap)" 4)" "$(fmt "$(seconds "$log" cp)" 4)" "$(fmt "$r_sparse" 2)" "$(spread "$log" fsnap cp)" "<= 1.5: $(verdict "$r_sparse" 1.5)"
  row "4 GiB, 4 MiB data: KiB on disk, fsnap / cp" "$space_fsnap" "$space_cp" "" "" "<= $space_source + 1024: $(verdict "$space_fsnap" $((space_source + 1024)))"
  rm -rf sparse _sparse dst
fi

# --- 6. --list of a long history: 10,000 snapshots --------------------------
if part history; then
mkdir history
cd history
mkdir _h.txt
# One snapshot a minute, named by the stamp of its moment and dated by its
# modification time, as fsnap leaves them; sizes vary as a file's do. The
# file holds what the newest holds (one comparison); in the second case every
# snapshot has the file's size, so each is compared with it.
python3 - <<'PY'
import os, time
base = 1766000000
for i in range(10000):
    t = base + i * 60
    lt = time.localtime(t)
    name = "%02d.%02d.%02d.%02d.%02d.%02d_h.txt" % ((lt.tm_year + 543) % 100, lt.tm_mon, lt.tm_mday,
                                                   lt.tm_hour, lt.tm_min, lt.tm_sec)
    path = "_h.txt/" + name
    with open(path, "w") as f:
        f.write("version %d\n" % i + "x" * (i % 97))
    os.utime(path, (t, t))
PY
cp "_h.txt/$(ls _h.txt | tail -1)" h.txt
mkdir _s.txt
for f in _h.txt/*; do n=${f#_h.txt/}; printf '%08d\n' "${#n}" >"_s.txt/${n%_h.txt}_s.txt"; touch -r "$f" "_s.txt/${n%_h.txt}_s.txt"; done
printf 'xxxxxxxx\n' >s.txt
sync
prepare_history="cat _h.txt/* _s.txt/* >/dev/null"
log="$work/history.times"
timed_rounds "$list_rounds" "$log" "$prepare_history" \
  fsnap "$fsnap --list h.txt >/dev/null" \
  ls "ls -l _h.txt >/dev/null" \
  fsnap_same "$fsnap --list s.txt >/dev/null" \
  ls_same "ls -l _s.txt >/dev/null"
r_history=$(ratio "$log" fsnap ls)
r_same=$(ratio "$log" fsnap_same ls_same)
row "10,000 snapshots: fsnap --list / ls -l" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" ls)")" "$(fmt "$r_history" 2)" "$(spread "$log" fsnap ls)" "<= 2.0: $(verdict "$r_history" 2.0)"
row "10,000 snapshots, all of the file's size: --list / ls -l" "$(fmt "$(seconds "$log" fsnap_same)")" "$(fmt "$(seconds "$log" ls_same)")" "$(fmt "$r_same" 2)" "$(spread "$log" fsnap_same ls_same)" "(each one compared)"
cd "$work"
rm -rf history
fi

# --- 7. --changed on an unchanged 1 GiB file --------------------------------
if part changed; then
mkdir changed
cd changed
echo "bench: writing a $size file for --changed" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >same
"$fsnap" same
sync
# Both the file and its snapshot in the page cache, as after a save.
prepare_changed="sync; cat same _same/* >/dev/null"
log="$work/changed.times"
timed_rounds "$changed_rounds" "$log" "$prepare_changed" \
  fsnap "$fsnap --changed same" \
  cmp "cmp same _same/*"
r_changed=$(ratio "$log" fsnap cmp)
# What the unchanged runs left: the one snapshot; and the KiB one more run
# adds to the snapshot folder.
files_changed=$(find _same -type f | wc -l)
kib_before=$(du -sk _same | cut -f1)
"$fsnap" --changed same && sync
kib_added=$(($(du -sk _same | cut -f1) - kib_before))
row "$size unchanged, $fs_type: fsnap --changed / cmp" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" cmp)")" "$(fmt "$r_changed" 2)" "$(spread "$log" fsnap cmp)" "<= 1.2: $(verdict "$r_changed" 1.2)"
row "$size unchanged: snapshots left, KiB one more run adds" "$files_changed" "$kib_added" "" "" "1 and 0: $( ((files_changed == 1 && kib_added == 0)) && echo met || echo MISSED)"
# A file changed in its last byte: the comparison reads both files to the
# end, then the snapshot is taken as without --changed. Before each run the
# snapshots taken since the change go, so that each compares with the old.
printf 'x' | dd of=same bs=1 seek=$((size_mib * 1048576 - 1)) conv=notrunc status=none
sync
prepare_last="find _same -type f -newer same -delete; sync; cat same _same/* >/dev/null"
log="$work/changed_last.times"
timed_rounds "$changed_rounds" "$log" "$prepare_last" \
  fsnap_changed "$fsnap --changed same" \
  fsnap "$fsnap same"
r_last=$(ratio "$log" fsnap_changed fsnap)
row "$size, last byte changed: fsnap --changed / fsnap" "$(fmt "$(seconds "$log" fsnap_changed)")" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$r_last" 2)" "$(spread "$log" fsnap_changed fsnap)" "(the comparison's cost)"
cd "$work"
rm -rf changed
fi

# --- 8. --prune of 10,000 small snapshots down to 10 ------------------------
if part prune; then
mkdir prune
cd prune
# One snapshot an hour, named and dated as fsnap leaves them, a few bytes
# each; the same 9,990 (all but the ten newest) are what rm removes. UTC, so
# that no hour repeats, from March 2025 on, so that no 29 February (stamped
# as 1 March) comes.
mkdir master
python3 - <<'PY'
import os, time
base = 1740787200 + 1800
for i in range(10000):
    t = base + i * 3600
    lt = time.gmtime(t)
    name = "%02d.%02d.%02d.%02d.%02d.%02d_p.txt" % ((lt.tm_year + 543) % 100, lt.tm_mon, lt.tm_mday,
                                                   lt.tm_hour, lt.tm_min, lt.tm_sec)
    path = "master/" + name
    with open(path, "w") as f:
        f.write("v%d\n" % i)
    os.utime(path, (t, t))
PY
echo now >p.txt
ls master | head -n 9990 | sed 's|^|_p.txt/|' >remove.list
prepare_prune="rm -rf _p.txt; cp -a master _p.txt; sync"
log="$work/prune.times"
timed_rounds "$prune_rounds" "$log" "$prepare_prune" \
  fsnap "TZ=UTC $fsnap --prune 10 p.txt >/dev/null" \
  rm "xargs -a remove.list rm --"
r_prune=$(ratio "$log" fsnap rm)
rm -rf _p.txt && cp -a master _p.txt
TZ=UTC "$fsnap" --prune 10 p.txt >/dev/null
left=$(ls _p.txt | wc -l)
row "10,000 x a few bytes, $fs_type: fsnap --prune 10 / rm" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" rm)")" "$(fmt "$r_prune" 2)" "$(spread "$log" fsnap rm)" "<= 2.0, 10 left: $(awk -v x="$r_prune" -v n="$left" 'BEGIN { print (x <= 2.0 && n == 10) ? "met" : "MISSED" }')"
cd "$work"
rm -rf prune
fi

# --- 3. list mode: 1,000 small files ----------------------------------------
if part list; then
mkdir list
cd list
for i in $(seq -w 1 1000); do
  head -c 4096 /dev/urandom >"f$i"
  echo "f$i" >>._
done
cat >loop.sh <<'EOF'
while IFS= read -r f; do
  mkdir -p "_$f"
  cp "$f" "_$f/copy_$f"
  sync "_$f/copy_$f"
done <._
EOF
sync
prepare_list="rm -rf _f*; sync; cat f* ._ >/dev/null"
log="$work/list.times"
timed_rounds "$list_rounds" "$log" "$prepare_list" \
  fsnap "$fsnap >/dev/null" \
  shell "sh loop.sh"
r_list=$(ratio "$log" fsnap shell)
row "1,000 x 4 KiB, $fs_type: fsnap list / sh loop" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" shell)")" "$(fmt "$r_list" 2)" "$(spread "$log" fsnap shell)" "< 1: $(verdict "$r_list" 0.99)"
cd "$work"
fi

# --- 10. --watch: 1,000 files, idle and on every save -----------------------
if part watch; then
mkdir watch
cd watch
# 1,000 files in ten folders, all named in the watch list.
for d in $(seq 0 9); do
  mkdir "d$d"
  for i in $(seq -w 0 99); do
    printf 'file %s of %s\n' "$i" "$d" >"d$d/f$i"
    echo "d$d/f$i" >>._
  done
done
sync
coproc WATCH { exec "$fsnap" --watch --settle 0.1 2>"$work/watch.err"; }
watch_pid=$WATCH_PID
# Its first look snapshots every file; once that is printed, it waits.
for ((i = 0; i < 1000; i++)); do
  if ! read -r -t 120 -u "${WATCH[0]}" line; then
    echo "bench: fsnap --watch printed $i of 1,000 first snapshots" >&2
    cat "$work/watch.err" >&2
    exit 1
  fi
done
rss_start=$(rss_kib "$watch_pid")
ticks_before=$(ticks "$watch_pid")
ns_before=$(cpu_ns "$watch_pid")
wakes_before=$(wakeups "$watch_pid")
sleep 10
idle_ticks=$(($(ticks "$watch_pid") - ticks_before))
idle_us=$((($(cpu_ns "$watch_pid") - ns_before) / 1000))
idle_wakes=$(($(wakeups "$watch_pid") - wakes_before))
# Each save is a shell's > to another file, so that no two snapshots of one
# file fall into the same second; the time runs from just before the save
# to the moment fsnap has printed the snapshot, which it does once the
# snapshot and its folder are synced.
: >"$work/watch.times"
for ((n = 0; n < watch_saves; n++)); do
  f="d$((n % 10))/f$(printf '%02d' $(((n * 7) % 100)))"
  start=$EPOCHREALTIME
  printf 'save %d\n' "$n" >"$f"
  if ! read -r -t 60 -u "${WATCH[0]}" line; then
    echo "bench: no snapshot of $f within 60 s" >&2
    cat "$work/watch.err" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  [[ $line == "d$((n % 10))/_f"* ]] || { echo "bench: unexpected line '$line' for $f" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "save %.6f\n", b - a }' >>"$work/watch.times"
done
rss_after=$(rss_kib "$watch_pid")
kill -TERM "$watch_pid"
wait "$watch_pid" || true
watch_pid=
latency=$(awk '{ print $2 }' "$work/watch.times" | median)
latency_low=$(awk '{ print $2 }' "$work/watch.times" | quantile 0.25)
latency_high=$(awk '{ print $2 }' "$work/watch.times" | quantile 0.75)
latency_max=$(awk '{ print $2 }' "$work/watch.times" | sort -g | tail -1)
row "--watch, 1,000 files in 10 folders: CPU idle 10 s (ticks)" "$idle_ticks" "" "" "" "0: $(verdict "$idle_ticks" 0)"
row "--watch idle 10 s: CPU (us, schedstat) / wake-ups" "$idle_us" "$idle_wakes" "" "" "(no polling)"
row "--watch, settle 0.1 s: save -> snapshot printed (ms)" "$(fmt "$(awk -v x="$latency" 'BEGIN { print x * 1000 }')" 1)" "$(fmt "$(awk -v x="$latency_max" 'BEGIN { print x * 1000 }')" 1)" "" "$(fmt "$(awk -v x="$latency_low" 'BEGIN { print x * 1000 }')" 0)-$(fmt "$(awk -v x="$latency_high" 'BEGIN { print x * 1000 }')" 0)" "(median, max)"
row "--watch RSS (KiB): waiting / after $watch_saves saves" "$rss_start" "$rss_after" "" "" "same: $(awk -v a="$rss_start" -v b="$rss_after" 'BEGIN { print (b - a <= 256) ? "met" : "MISSED" }')"
cd "$work"
rm -rf watch
fi

# "The same" allows for the few pages by which two runs of one program differ.
part large && row "peak RSS of fsnap (KiB): $size / 1 MiB file" "$rss_big" "$rss_small" "" "" "< 4096, same: $(awk -v a="$rss_big" -v b="$rss_small" 'BEGIN { print (a < 4096 && b < 4096 && (a - b) * (a - b) <= 256 * 256) ? "met" : "MISSED" }')"

# --- 9. the diff against diff -u --------------------------------------------
# text SEED BYTES TAG: lines of 0 to 14 words from a vocabulary of 2,000, one
# in ten empty; with a TAG, every line starts with it and its number, so that
# texts with different tags have no line in common.
text() {
  awk -v seed="$1" -v bytes="$2" -v tag="${3:-}" 'BEGIN {
    srand(seed)
    for (i = 0; i < 2000; i++) {
      w = ""; n = 2 + int(rand() * 8)
      for (j = 0; j < n; j++) w = w sprintf("%c", 97 + int(rand() * 26))
      word[i] = w
    }
    while (total < bytes) {
      line = tag == "" ? "" : tag " " (++k)
      if (tag != "" || rand() >= 0.1) {
        n = 1 + int(rand() * 14)
        for (j = 0; j < n; j++) line = line (line == "" ? "" : " ") word[int(rand() * 2000)]
      }
      print line
      total += length(line) + 1
    }
  }'
}
# rewrite_lines SEED COUNT FILE: FILE with COUNT lines at random places rewritten.
rewrite_lines() {
  awk -v seed="$1" -v count="$2" 'NR == FNR { n++; next }
    FNR == 1 { srand(seed); while (k < count) { l = 1 + int(rand() * n); if (!(l in pick)) { pick[l] = 1; k++ } } }
    { print (FNR in pick) ? "changed " FNR ": " $0 : $0 }' "$3" "$3"
}
# versions NAME OLD NEW: the file NAME holding NEW, with one snapshot that
# holds OLD, taken by fsnap; prints the snapshot's path.
versions() {
  cp "$2" "$1"
  "$fsnap" "$1"
  cp "$3" "$1"
  echo "_$1/$(ls "_$1")"
}
# diff_rounds_of LOG FILE SNAPSHOT: times fsnap --diff FILE and diff -u
# SNAPSHOT FILE (exit status 1 means "different", which both should say).
diff_rounds_of() {
  timed_rounds "$diff_rounds" "$1" "cat $2 $3 >/dev/null" \
    fsnap "$fsnap --diff $2 >/dev/null; test \$? -eq 1" \
    diff "diff -u $3 $2 >/dev/null; test \$? -eq 1"
}
if part diff; then
  mkdir diff
  cd diff
  text 1 $((20 * 1048576)) >old
  rewrite_lines 2 200 old >new
  text 3 $((2 * 1048576)) a >a
  text 4 $((2 * 1048576)) b >b
  # The same 300 short lines in two random orders: every search of the diff
  # runs into the cost limit.
  awk 'BEGIN { srand(5); for (i = 0; i < 20000; i++) print "w" int(rand() * 300) }' >shuffled-a
  awk 'BEGIN { srand(6); for (i = 0; i < 20000; i++) print "w" int(rand() * 300) }' >shuffled-b
  big_snapshot=$(versions big.txt old new)
  apart_snapshot=$(versions apart.txt a b)
  shuffled_snapshot=$(versions shuffled.txt shuffled-a shuffled-b)
  rm -f old new a b shuffled-a shuffled-b
  # The output must be a diff that patch applies, before its speed counts.
  "$fsnap" --diff big.txt >big.diff || [[ $? -eq 1 ]]
  patch -s -o patched "$big_snapshot" <big.diff
  cmp -s patched big.txt || { echo "bench: fsnap --diff of the 20 MiB file does not turn its snapshot into it" >&2; exit 1; }
  rm -f patched big.diff
  sync
  log="$work/diff.times"
  diff_rounds_of "$log" big.txt "$big_snapshot"
  r_diff=$(ratio "$log" fsnap diff)
  rss() { # median peak RSS in KiB of three runs of a command (whose status 1 is no failure)
    for _ in 1 2 3; do { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -1; done | median
  }
  rss_fsnap=$(rss "$fsnap" --diff big.txt)
  rss_diff=$(rss diff -u "$big_snapshot" big.txt)
  r_rss=$(awk -v a="$rss_fsnap" -v b="$rss_diff" 'BEGIN { print a / b }')
  # Two binaries of SIZE_MIB, one byte apart in the middle: the first block
  # of each tells they are binary, and the rest is compared in blocks, in
  # memory that does not grow with them; cmp does the same work.
  if ((size_mib % 1024)); then bin_size="$size_mib MiB"; else bin_size="$((size_mib / 1024)) GiB"; fi
  head -c "$((size_mib * 1048576))" /dev/urandom >bin-old
  cp bin-old bin-new
  printf x | dd of=bin-new bs=1 seek=$((size_mib * 524288)) conv=notrunc status=none
  bin_snapshot=$(versions bin.dat bin-old bin-new)
  rm -f bin-old bin-new
  log_bin="$work/diff-binary.times"
  timed_rounds "$diff_rounds" "$log_bin" "cat bin.dat $bin_snapshot >/dev/null" \
    fsnap "$fsnap --diff bin.dat >/dev/null; test \$? -eq 1" \
    cmp "cmp -s $bin_snapshot bin.dat; test \$? -eq 1"
  r_bin=$(ratio "$log_bin" fsnap cmp)
  rss_bin=$(rss "$fsnap" --diff bin.dat)
  rss_cmp=$(rss cmp -s "$bin_snapshot" bin.dat)
  rm -rf bin.dat _bin.dat
  log_apart="$work/diff-apart.times"
  diff_rounds_of "$log_apart" apart.txt "$apart_snapshot"
  r_apart=$(ratio "$log_apart" fsnap diff)
  log_shuffled="$work/diff-shuffled.times"
  diff_rounds_of "$log_shuffled" shuffled.txt "$shuffled_snapshot"
  r_shuffled=$(ratio "$log_shuffled" fsnap diff)
  row "20 MiB, 200 lines changed: fsnap --diff / diff -u" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" diff)")" "$(fmt "$r_diff" 2)" "$(spread "$log" fsnap diff)" "<= 2.0: $(verdict "$r_diff" 2.0)"
  row "20 MiB: peak RSS (KiB), fsnap --diff / diff -u" "$rss_fsnap" "$rss_diff" "$(fmt "$r_rss" 2)" "" "<= 3.0: $(verdict "$r_rss" 3.0)"
  row "$bin_size binaries, 1 byte changed: fsnap --diff / cmp" "$(fmt "$(seconds "$log_bin" fsnap)")" "$(fmt "$(seconds "$log_bin" cmp)")" "$(fmt "$r_bin" 2)" "$(spread "$log_bin" fsnap cmp)" "<= 1.5: $(verdict "$r_bin" 1.5)"
  row "$bin_size binaries: peak RSS (KiB), fsnap --diff / cmp" "$rss_bin" "$rss_cmp" "" "" "<= 8192: $(verdict "$rss_bin" 8192)"
  row "2 MiB each, no line in common: fsnap --diff / diff -u" "$(fmt "$(seconds "$log_apart" fsnap)")" "$(fmt "$(seconds "$log_apart" diff)")" "$(fmt "$r_apart" 2)" "$(spread "$log_apart" fsnap diff)" "<= 10: $(verdict "$r_apart" 10)"
  row "20,000 lines each, 300 texts shuffled: --diff / diff -u" "$(fmt "$(seconds "$log_shuffled" fsnap)")" "$(fmt "$(seconds "$log_shuffled" diff)")" "$(fmt "$r_shuffled" 2)" "$(spread "$log_shuffled" fsnap diff)" "<= 10: $(verdict "$r_shuffled" 10)"
  cd "$work"
fi

# --- 11. folders: --changed, --list and --watch over large trees ------------
if part tree; then
mkdir tree
cd tree
# make_tree DIR FOLDERS FILES: FOLDERS folders of FILES small files each.
make_tree() {
  local d i
  mkdir "$1"
  for ((d = 0; d < $2; d++)); do
    mkdir "$1/d$d"
    for ((i = 0; i < $3; i++)); do printf 'file %d of folder %d\n' "$i" "$d" >"$1/d$d/f$i"; done
  done
}
# The files and their first snapshots, made by fsnap itself (they carry the
# mark that proves a file unchanged); eatmydata, where it is installed,
# spares the setup a sync per snapshot.
make_tree big "$tree_folders" 100
# Ignore files at several levels, as a project has them; none leaves out a
# file of the tree, so every file is still looked at.
printf '*.o\nbuild/\n/dist\n' >big/.gitignore
printf '!important.log\n' >big/.fsnapignore
for ((d = 0; d < tree_folders; d += 10)); do printf '*.tmp\n!keep.tmp\n**/cache/\n' >"big/d$d/.gitignore"; done
nomem=; command -v eatmydata >/dev/null && nomem=eatmydata
$nomem "$fsnap" --recursive big >/dev/null
sync
touch ref
tree_files=$((tree_folders * 100))
# Nothing changed: fsnap looks at each file and its newest snapshot; find
# looks at each file once. The page cache holds the tree for both.
log="$work/tree_unchanged.times"
timed_rounds "$tree_rounds" "$log" "true" \
  fsnap "$fsnap --changed --recursive big" \
  find "find big -type f -newer ref"
r_tree=$(ratio "$log" fsnap find)
row "$tree_files files in $tree_folders folders unchanged: --changed -r / find" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" find)")" "$(fmt "$r_tree" 2)" "$(spread "$log" fsnap find)" "<= 3.0: $(verdict "$r_tree" 3.0)"
# --status over the same unchanged tree: the same proof, no file read.
log="$work/tree_status.times"
timed_rounds "$tree_rounds" "$log" "true" \
  fsnap "$fsnap --status -r big" \
  find "find big -type f -newer ref"
r_status=$(ratio "$log" fsnap find)
row "$tree_files files in $tree_folders folders unchanged: --status -r / find" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" find)")" "$(fmt "$r_status" 2)" "$(spread "$log" fsnap find)" "<= 3.0: $(verdict "$r_status" 3.0)"
# The bytes it read from the files it protects: none. The walk reads the
# ignore files (.gitignore, .fsnapignore) for its rules; those are counted
# apart.
strace -f -y -e trace=read,pread64,readv,copy_file_range,sendfile -o "$work/tree.strace" "$fsnap" --changed --recursive big >/dev/null
read_tree=$(awk '/<[^>]*\/big\/[^>]*>/ && !/\/\.(git|fsnap)ignore>/ && / = [0-9]+$/ { n += $NF } END { print n + 0 }' "$work/tree.strace")
read_rules=$(awk '/\/\.(git|fsnap)ignore>/ && / = [0-9]+$/ { n += $NF } END { print n + 0 }' "$work/tree.strace")
row "$tree_files files unchanged: bytes read from them" "$read_tree" "" "" "" "0: $(verdict "$read_tree" 0)"
row "the same run: bytes read from its ignore files" "$read_rules" "" "" "" "(their rules)"
# 100 files changed before each round: 100 snapshots. The floor is find's
# look at the tree and cp of those 100 files with one sync.
for ((i = 0; i < 100; i++)); do echo "big/d$((i * tree_folders / 100))/f$((i % 100))"; done >changed.list
mkdir copies
change100="while read -r f; do echo \$RANDOM >>\"\$f\"; done <changed.list"
log="$work/tree_changed.times"
timed_rounds "$tree_rounds" "$log" "$change100" \
  fsnap "$fsnap --changed --recursive big" \
  floor "find big -type f -newer ref >/dev/null; xargs cp -t copies <changed.list; sync"
r_tree100=$(ratio "$log" fsnap floor)
row "$tree_files files, 100 changed: --changed -r / find + cp 100 + sync" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" floor)")" "$(fmt "$r_tree100" 2)" "$(spread "$log" fsnap floor)" "<= 3.0: $(verdict "$r_tree100" 3.0)"
rm -rf big copies
# A folder of 1,000 files put back as it was (--restore --at -r), every file
# changed since: against cp -r of those files and one sync.
make_tree rest 10 100
$nomem "$fsnap" -r rest >/dev/null
sync
sleep 1
at=$(date '+%F %T')
change1000="for f in rest/d*/f*; do echo \$RANDOM >>\"\$f\"; done; rm -rf copy"
log="$work/tree_restore.times"
timed_rounds "$tree_rounds" "$log" "$change1000" \
  fsnap "$fsnap --restore --at '$at' -r rest >/dev/null" \
  floor "cp -r rest copy; sync"
r_restore=$(ratio "$log" fsnap floor)
row "1,000 files restored: --restore --at -r / cp -r + sync" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" floor)")" "$(fmt "$r_restore" 2)" "$(spread "$log" fsnap floor)" "<= 2.0: $(verdict "$r_restore" 2.0)"
rm -rf rest copy
# A project with a node_modules-like folder of 50,000 files that its
# .gitignore leaves out, beside 1,000 protected files: the walk costs no
# more than a look at that folder's name, so an unchanged run is measured
# against find over the protected files alone, and fsnap opens nothing in
# the ignored folder.
mkdir project
make_tree project/src 10 100
make_tree project/node_modules 500 100
printf 'node_modules/\n' >project/.gitignore
$nomem "$fsnap" --recursive project >/dev/null
sync
touch ref
log="$work/tree_ignored.times"
timed_rounds "$tree_rounds" "$log" "true" \
  fsnap "$fsnap --changed --recursive project" \
  find "find project/src -type f -newer ref"
r_ignored=$(ratio "$log" fsnap find)
row "1,000 files beside 50,000 ignored: --changed -r / find of 1,000" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" find)")" "$(fmt "$r_ignored" 2)" "$(spread "$log" fsnap find)" "<= 3.0: $(verdict "$r_ignored" 3.0)"
strace -f -e trace=open,openat,openat2,newfstatat,statx,lstat,stat -o "$work/ignored.strace" "$fsnap" --changed --recursive project >/dev/null
looked_in=$(grep -c 'node_modules/' "$work/ignored.strace" || true)
row "50,000 ignored files: calls on paths inside the ignored folder" "$looked_in" "" "" "" "0: $(verdict "$looked_in" 0)"
rm -rf project
# --list over 10,000 files with 10 snapshots each, against ls -lR.
make_tree hist 100 100
for ((d = 0; d < 100; d++)); do
  for ((i = 0; i < 100; i++)); do
    mkdir "hist/d$d/_f$i"
    for s in 01 02 03 04 05 06 07 08 09 10; do
      printf 'version %s\n' "$s" >"hist/d$d/_f$i/69.01.$s.10.00.00_f$i"
    done
  done
done
log="$work/tree_list.times"
timed_rounds "$tree_rounds" "$log" "true" \
  fsnap "$fsnap --list --recursive hist >/dev/null" \
  ls "ls -lR hist >/dev/null"
r_tlist=$(ratio "$log" fsnap ls)
row "10,000 files x 10 snapshots: --list --recursive / ls -lR" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" ls)")" "$(fmt "$r_tlist" 2)" "$(spread "$log" fsnap ls)" "<= 2.0: $(verdict "$r_tlist" 2.0)"
rm -rf hist
# --watch over 10,000 folders (100 x 100, a file in each, snapshotted
# before): the start, until it waits in poll(), against find -type d; then
# its resident memory and its processor time while idle.
mkdir wtree
for ((d = 0; d < 100; d++)); do
  mkdir "wtree/d$d"
  for ((i = 0; i < 99; i++)); do mkdir "wtree/d$d/s$i"; echo "$d $i" >"wtree/d$d/s$i/f"; done
done
$nomem "$fsnap" --recursive wtree >/dev/null
sync
# The folders fsnap watches: those of the tree, not the snapshot folders.
folders=$(find wtree -type d -not -name "_*" | wc -l)
# The system call fsnap waits in: poll's number on x86-64 and others, ppoll's where poll is missing.
waiting() { read -r nr _ <"/proc/$1/syscall" 2>/dev/null && [[ $nr == 7 || $nr == 73 || $nr == 271 ]]; }
: >"$work/tree_watch.times"
for ((r = 0; r < tree_rounds; r++)); do
  start=$EPOCHREALTIME
  "$fsnap" --watch --recursive wtree >/dev/null 2>"$work/watch.err" &
  watch_pid=$!
  until waiting "$watch_pid"; do :; done
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "fsnap %.6f\n", b - a }' >>"$work/tree_watch.times"
  if ((r == tree_rounds - 1)); then
    tree_rss=$(rss_kib "$watch_pid")
    t0=$(ticks "$watch_pid")
    sleep 5
    tree_idle=$(($(ticks "$watch_pid") - t0))
  fi
  kill -TERM "$watch_pid"
  wait "$watch_pid" || true
  watch_pid=
  start=$EPOCHREALTIME
  find wtree -type d >/dev/null
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "find %.6f\n", b - a }' >>"$work/tree_watch.times"
done
log="$work/tree_watch.times"
r_wstart=$(ratio "$log" fsnap find)
row "--watch -r, $folders folders: start / find -type d" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" find)")" "$(fmt "$r_wstart" 2)" "$(spread "$log" fsnap find)" "<= 3.0: $(verdict "$r_wstart" 3.0)"
row "--watch -r, $folders folders: RSS (KiB) / CPU idle 5 s (ticks)" "$tree_rss" "$tree_idle" "" "" "<= 65536, 0: $(awk -v a="$tree_rss" -v b="$tree_idle" 'BEGIN { print (a <= 65536 && b == 0) ? "met" : "MISSED" }')"
cd "$work"
rm -rf tree
fi

# --- many files at once: a first snapshot of a tree, and one of every file --
# 10,000 files of 2 KiB in 100 folders. Each round starts from fresh,
# identical trees with everything on disk; fsnap's snapshots are durable when
# it ends, so the other side is cp -r followed by sync.
if part many; then
cd "$work"
mkdir many
cd many
# many_tree DIR FOLDERS FILES: FOLDERS folders of FILES files of 2 KiB.
many_tree() {
  local d
  mkdir "$1"
  for ((d = 0; d < $2; d++)); do mkdir "$1/d$d"; done
  awk -v top="$1" -v folders="$2" -v files="$3" 'BEGIN {
    line = sprintf("%063d\n", 0); block = ""
    for (k = 0; k < 32; k++) block = block line
    for (d = 0; d < folders; d++) for (i = 0; i < files; i++) {
      f = top "/d" d "/f" i; printf "%s", block > f; close(f) } }'
}
many_tree src 100 100
log="$work/many_first.times"
timed_rounds "$many_rounds" "$log" "rm -rf t c; cp -r src t; sync" \
  fsnap "$fsnap --recursive t" \
  cp "cp -r src c && sync"
r_first=$(ratio "$log" fsnap cp)
row "10,000 files of 2 KiB: first --recursive / cp -r + sync" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" cp)")" "$(fmt "$r_first" 2)" "$(spread "$log" fsnap cp)" "<= 2.0: $(verdict "$r_first" 2.0)"
ratios "$log" fsnap cp | awk '{ printf "  round %d: %.2f\n", NR, $1 }' >&2
# Every file changed since its snapshot: --changed takes all of them again.
rm -rf t c
cp -r src t
"$fsnap" --recursive t >/dev/null
change_all="rm -rf c; find t -name 'f*' -type f -not -path '*/_*' -exec sh -c 'for f; do echo x >>\"\$f\"; done' sh {} +; sync"
log="$work/many_changed.times"
timed_rounds "$many_rounds" "$log" "$change_all" \
  fsnap "$fsnap --changed --recursive t" \
  cp "cp -r src c && sync"
r_changed=$(ratio "$log" fsnap cp)
row "10,000 files, all changed: --changed -r / cp -r + sync" "$(fmt "$(seconds "$log" fsnap)")" "$(fmt "$(seconds "$log" cp)")" "$(fmt "$r_changed" 2)" "$(spread "$log" fsnap cp)" "<= 2.0: $(verdict "$r_changed" 2.0)"
ratios "$log" fsnap cp | awk '{ printf "  round %d: %.2f\n", NR, $1 }' >&2
rm -rf t c
# Peak memory of a first snapshot of 1,000 and of 10,000 files.
many_tree small 10 100
rss_1k=$(/usr/bin/time -f %M "$fsnap" --recursive small 2>&1 >/dev/null | tail -1)
rm -rf small
cp -r src t
rss_10k=$(/usr/bin/time -f %M "$fsnap" --recursive t 2>&1 >/dev/null | tail -1)
rm -rf t
row "peak RSS (KiB): first --recursive of 10,000 / 1,000 files" "$rss_10k" "$rss_1k" "" "" "<= 65536: $(verdict "$rss_10k" 65536)"
# The syncs a file costs: fsync, fdatasync and syncfs calls of a first
# snapshot of 1,000 files, per file.
many_tree small 10 100
strace -f -c -o "$work/many.strace" -e trace=fsync,fdatasync,syncfs "$fsnap" --recursive small >/dev/null
syncs=$(awk '$NF ~ /^(fsync|fdatasync|syncfs)$/ { n += $(NF - 1) } END { print n + 0 }' "$work/many.strace")
row "first --recursive of 1,000 files: syncs per file" "$(fmt "$(awk -v n="$syncs" 'BEGIN { print n / 1000 }')" 2)" "" "" "" "(fsync, fdatasync, syncfs)"
rm -rf small
cd "$work"
rm -rf many
fi

# --- the table, and every run's time for a closer look ----------------------
results="$repo/build/bench-results"
mkdir -p "$results"
cp "$work"/*.times "$results"/
echo "bench: the time of every run is in $results" >&2
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -sr), $(nproc) x $cpu, $(awk '/MemTotal/ { printf "%d GiB", $2 / 1048576 }' /proc/meminfo)"
echo "parts:$parts; rounds after one warm-up: $rounds ($size), ${clone_rounds} (clone), $list_rounds (list), $sparse_rounds (sparse), $changed_rounds (changed), $prune_rounds (prune), $diff_rounds (diff), $watch_saves saves (watch); load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "times: median seconds; ratio: median over rounds of fsnap/other, with the middle half of the rounds' ratios; sources in the page cache"
echo
printf '| %-58s | %10s | %10s | %6s | %11s | %-25s |\n' "case" "fsnap" "other" "ratio" "middle half" "target"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..8})" "$(printf -- '-%.0s' {1..13})" "$(printf -- '-%.0s' {1..27})"
printf '%s\n' "${rows[@]}"
