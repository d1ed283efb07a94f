# SPDX-License-Identifier: MIT
# fish completion for fsnap (installed in fish's vendor_completions.d).
# Offers the options that fit the action already typed, the example policy
# after --keep and --prune, spans after --at, file names, and after --restore the snapshots in
# the folder being typed (_NAME/STAMP_NAME), newest first.

# The modifiers and the actions each goes with ("snapshot": none typed).
function __fsnap_goes_with --argument-names modifier action
    switch $modifier
        case --changed --keep
            contains -- $action snapshot --watch
        case --settle
            test "$action" = --watch
        case --dry-run
            contains -- $action --prune --restore
        case --recursive --exclude --no-ignore
            contains -- $action snapshot --list --diff --restore --prune --watch --status
        case --at
            contains -- $action --list --diff --restore
    end
end

function __fsnap_options --argument-names action
    set -l typed $argv[2..-1]
    set -l fitting
    if test -n "$action"
        set fitting $action
    else
        for candidate in snapshot --list --diff --restore --prune --watch --status --help --version
            set -l fits 1
            for modifier in $typed
                __fsnap_goes_with $modifier $candidate; or set fits 0
            end
            test $fits = 1; and set -a fitting $candidate
        end
        for candidate in $fitting
            test $candidate != snapshot; and echo $candidate
        end
    end
    for modifier in --changed --keep --settle --dry-run --recursive --at --exclude --no-ignore
        contains -- $modifier $typed; and continue
        for candidate in $fitting
            if __fsnap_goes_with $modifier $candidate
                echo $modifier
                break
            end
        end
    end
end

function __fsnap_snapshots --argument-names word
    set -l dir ''
    string match -q '*/*' -- $word; and set dir (string replace -r '[^/]*$' '' -- $word)
    set -l name (string replace -r '/$' '' -- $dir | string replace -r '.*/' '')
    set -l folders
    if string match -q '_?*' -- $name; and test -d $dir
        set folders (string replace -r '/$' '' -- $dir)
    else
        for folder in $dir"_"*
            test -d $folder; and set -a folders $folder
        end
    end
    for folder in $folders
        set -l file (string replace -r '.*/' '' -- $folder | string sub -s 2)
        for entry in $folder/*_$file
            test -f $entry; and echo $entry
        end | LC_ALL=C sort -r
    end
end

function __fsnap_complete
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -e words[1]
    test "$words[1]" = init; and return
    set -l action ''
    set -l typed
    set -l options_end 0
    set -l skip ''
    for word in $words
        if test -n "$skip"
            set skip ''
            continue
        end
        switch $word
            case --
                set options_end 1
                break
            case --list --diff --restore --prune --watch --status --help --version
                set action $word
            case --changed --keep --settle --dry-run --recursive --at --exclude --no-ignore
                set -a typed $word
            case -r
                set -a typed --recursive
            case '-*'
            case '*'
                set options_end 1
                break
        end
        contains -- $word --keep --prune --settle --at --exclude; and set skip $word
    end
    switch "$skip"
        case --keep --prune
            echo 10,24h,30d,12m,10y
            return
        case --settle
            echo 2
            return
        case --at
            # WHEN: a span back from now (also a date, a time of day or a stamp).
            printf '%s\n' 30min 2h 1d 1w
            return
        case --exclude
            return
    end
    contains -- "$action" --help --version; and return
    if test $options_end = 0; and string match -q -- '-*' $current
        __fsnap_options "$action" $typed
        return
    end
    if test "$action" = --restore
        set -l snapshots (__fsnap_snapshots $current)
        if set -q snapshots[1]
            printf '%s\n' $snapshots
            return
        end
    end
    # The names in the folder being typed, folders with their "/" (fish's
    # own helper takes a word that starts with "-" for an option of ls).
    for path in $current*
        test -d $path; and echo $path/; or echo $path
    end
end

complete -c fsnap -f -k -a '(__fsnap_complete)'
