#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives fsnap's completion for one shell on a small folder and checks what
# it offers, case by case:
#   completion_test.sh bash|zsh|fish SCRIPT
# bash: COMP_WORDS and COMP_CWORD set and the function called. fish:
# `complete -C`. zsh outside an interactive shell has no completion widget,
# so compadd (which then prints each candidate that starts with PREFIX, as
# zsh's matching does) and _files (the names in the folder) stand in for
# zsh's own, and _fsnap runs with words, CURRENT and PREFIX set.
set -euo pipefail
shell=$1
script=$(realpath "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# Two files with snapshots (and a stray file among them), one in a
# subfolder, and a file whose name starts with "-".
mkdir _notes.md _a.txt sub sub/_b.txt
touch notes.md a.txt ./-x.txt sub/b.txt _notes.md/junk \
  _notes.md/69.12.15.10.00.00_notes.md _notes.md/69.12.17.09.30.00_notes.md _notes.md/68.01.02.03.04.05_notes.md \
  _a.txt/69.12.16.00.00.00_a.txt sub/_b.txt/69.01.01.00.00.00_b.txt sub/_b.txt/69.02.01.00.00.00_b.txt

# What each line (ending in the word being completed) offers, in order.
all_options='--list --diff --restore --prune --watch --status --help --version --changed --keep --settle --dry-run --recursive --at --exclude --no-ignore'
notes_newest_first='_notes.md/69.12.17.09.30.00_notes.md _notes.md/69.12.15.10.00.00_notes.md _notes.md/68.01.02.03.04.05_notes.md'
cases=(
  "fsnap -|$all_options"
  "fsnap --res|--restore"
  "fsnap --restore _notes.md/|$notes_newest_first"
  "fsnap --restore _notes.md/69.12.1|_notes.md/69.12.17.09.30.00_notes.md _notes.md/69.12.15.10.00.00_notes.md"
  "fsnap --restore |_a.txt/69.12.16.00.00.00_a.txt $notes_newest_first"
  "fsnap --restore sub/|sub/_b.txt/69.02.01.00.00.00_b.txt sub/_b.txt/69.01.01.00.00.00_b.txt"
  "fsnap --keep |10,24h,30d,12m,10y"
  "fsnap --watch --prune |10,24h,30d,12m,10y"
  "fsnap --changed -|--watch --keep --settle --recursive --exclude --no-ignore"
  "fsnap --watch -|--changed --keep --settle --recursive --exclude --no-ignore"
  "fsnap --prune 10 -|--dry-run --recursive --exclude --no-ignore"
  "fsnap --settle 2 -|--watch --changed --keep --recursive --exclude --no-ignore"
  "fsnap --dry-run --keep 5 -|"
  "fsnap --list -|--recursive --at --exclude --no-ignore"
  "fsnap --recursive -|--list --diff --restore --prune --watch --status --changed --keep --settle --dry-run --at --exclude --no-ignore"
  "fsnap -r -|--list --diff --restore --prune --watch --status --changed --keep --settle --dry-run --at --exclude --no-ignore"
  "fsnap --restore -|--dry-run --recursive --at --exclude --no-ignore"
  "fsnap --status -|--recursive --exclude --no-ignore"
  "fsnap --diff --at |30min 2h 1d 1w"
  "fsnap --at 2h -|--list --diff --restore --dry-run --recursive --exclude --no-ignore"
  "fsnap --exclude |"
  "fsnap --help -|"
  "fsnap --changed --list|"
  "fsnap no|notes.md"
  "fsnap --list no|notes.md"
  "fsnap a.txt -|-x.txt"
  "fsnap -- -|-x.txt"
  "fsnap init |"
)

offered() {
  local line=$1
  case $shell in
    bash)
      LINE=$line bash --norc --noprofile -c '
        source "$0"
        read -ra COMP_WORDS <<<"$LINE"
        [[ $LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _fsnap
        ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' "$script"
      ;;
    zsh)
      LINE=$line zsh -f -c '
        compadd() {
          while [[ $1 == -* && $1 != -- ]]; do [[ $1 == -[VJ] ]] && shift; shift; done
          [[ $1 == -- ]] && shift
          local candidate
          for candidate; do [[ $candidate == ${PREFIX}* ]] && print -r -- $candidate; done
          return 0
        }
        _files() { print -rl -- ${PREFIX}*(N) }
        source $0 >/dev/null 2>&1
        words=(${(s: :)LINE})
        [[ $LINE == *" " ]] && words+=("")
        CURRENT=$#words PREFIX=${words[-1]}
        _fsnap' "$script"
      ;;
    fish)
      LINE=$line fish --no-config -c 'source $argv[1]; complete -C"$LINE"' "$script" | cut -f1
      ;;
  esac
}

failed=0
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=${case#*|}
  actual=$( { offered "$line" || true; } | tr "\n" " ")
  actual=${actual% }
  if [[ "$actual" == "$expected" ]]; then
    echo "ok: '$line' -> $actual"
  else
    echo "FAILED: '$line' offers '$actual', expected '$expected'"
    failed=1
  fi
done
exit $failed
