# SPDX-License-Identifier: MIT
# bash completion for fsnap (installed as bash-completion's completions/fsnap).
# Offers the options that fit the action already typed, the example policy
# after --keep and --prune, spans after --at, file names, and after --restore the snapshots in
# the folder being typed (_NAME/STAMP_NAME), newest first.

# Prints the options that may come next, one a line: those not typed yet that
# go with the action typed (or, before any action, with an action that every
# modifier typed goes with).
_fsnap_options() {
  local action=$1; shift
  local -A typed=()
  local word
  for word in "$@"; do typed[$word]=1; done
  # Each modifier and the actions it goes with ("snapshot": none typed).
  local -A partners=([--changed]="snapshot --watch" [--keep]="snapshot --watch" [--settle]="--watch"
                     [--dry-run]="--prune --restore"
                     [--recursive]="snapshot --list --diff --restore --prune --watch --status"
                     [--at]="--list --diff --restore"
                     [--exclude]="snapshot --list --diff --restore --prune --watch --status"
                     [--no-ignore]="snapshot --list --diff --restore --prune --watch --status")
  local actions=(--list --diff --restore --prune --watch --status --help --version)
  local fitting=() candidate modifier
  if [[ -n $action ]]; then
    fitting=("$action")
  else
    for candidate in snapshot "${actions[@]}"; do
      for modifier in "${!typed[@]}"; do
        [[ " ${partners[$modifier]} " == *" $candidate "* ]] || continue 2
      done
      fitting+=("$candidate")
    done
    for candidate in "${fitting[@]}"; do
      [[ $candidate == snapshot ]] || echo "$candidate"
    done
  fi
  for modifier in --changed --keep --settle --dry-run --recursive --at --exclude --no-ignore; do
    [[ -z ${typed[$modifier]} ]] || continue
    for candidate in "${fitting[@]}"; do
      if [[ " ${partners[$modifier]} " == *" $candidate "* ]]; then
        echo "$modifier"
        break
      fi
    done
  done
}

# Prints the snapshots that the word being typed may name, newest first: in
# the snapshot folder it names (DIR/_NAME/...), or in every snapshot folder
# of the folder it names.
_fsnap_snapshots() {
  local word=$1 dir folder name entry
  local folders=()
  dir=${word%/*}
  [[ $word == */* ]] && dir+=/ || dir=
  name=${dir%/}
  name=${name##*/}
  if [[ $name == _?* && -d $dir ]]; then
    folders=("${dir%/}")
  else
    for folder in "${dir}"_*; do
      [[ -d $folder ]] && folders+=("$folder")
    done
  fi
  for folder in "${folders[@]}"; do
    name=${folder##*/}
    name=${name#_}
    for entry in "$folder"/*_"$name"; do
      [[ -f $entry ]] && printf '%s\n' "$entry"
    done | LC_ALL=C sort -r
  done
}

_fsnap() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local action= options_end= skip= i word
  local typed=()
  [[ ${COMP_WORDS[1]-} == init && COMP_CWORD -gt 1 ]] && return 0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $skip ]]; then skip=; continue; fi
    case $word in
      --) options_end=1; break ;;
      --list | --diff | --restore | --prune | --watch | --status | --help | --version) action=$word ;;
      --changed | --keep | --settle | --dry-run | --recursive | --at | --exclude | --no-ignore) typed+=("$word") ;;
      -r) typed+=(--recursive) ;;
      -*) ;;
      *) options_end=1; break ;;
    esac
    [[ $word == --keep || $word == --prune || $word == --settle || $word == --at || $word == --exclude ]] && skip=1
  done
  COMPREPLY=()
  if [[ -n $skip ]]; then
    case $prev in
      --keep | --prune) COMPREPLY=(10,24h,30d,12m,10y) ;;
      --settle) COMPREPLY=(2) ;;
      # WHEN: a span back from now (also a date, a time of day or a stamp).
      --at) COMPREPLY=(30min 2h 1d 1w) ;;
    esac
    return 0
  fi
  if [[ -z $options_end && $cur == -* ]]; then
    [[ $action == --help || $action == --version ]] && return 0
    mapfile -t COMPREPLY < <(compgen -W "$(_fsnap_options "$action" "${typed[@]}")" -- "$cur")
    return 0
  fi
  if [[ $action == --help || $action == --version ]]; then return 0; fi
  if [[ $action == --restore ]]; then
    mapfile -t COMPREPLY < <(_fsnap_snapshots "$cur" | while IFS= read -r word; do
      [[ $word == "$cur"* ]] && printf '%s\n' "$word"
    done)
    if ((${#COMPREPLY[@]})); then
      compopt -o nosort -o filenames 2>/dev/null
      return 0
    fi
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _fsnap fsnap
