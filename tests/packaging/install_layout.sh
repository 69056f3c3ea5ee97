#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a desktop expects of it: the programs,
# a valid menu entry and metainfo, the icon at every size, manual pages that render without
# warnings, and a completion script that completes commands.
# Usage: install_layout.sh BUILD_DIR SCRATCH_DIR
set -uo pipefail
build=$1
scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dest=$scratch/root
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }
usr=$dest/usr
id=org.orlyth.Orlyth

for path in bin/orlyth bin/orlyth-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/man/man1/orlyth.1.gz share/man/man1/orlyth-cli.1.gz \
  share/bash-completion/completions/orlyth-cli; do
  [ -f "$usr/$path" ] || fail "$path is not installed"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || { fail "no ${size}px icon"; continue; }
  # A PNG's header gives its width and height.
  read -r width height < <(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$icon")
  [ "$width $height" = "$size $size" ] || fail "the ${size}px icon is ${width}x${height}"
done

desktop-file-validate "$usr/share/applications/$id.desktop" >"$scratch/out" 2>&1 || fail "desktop-file-validate: $(cat "$scratch/out")"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$id.metainfo.xml" >"$scratch/out" 2>&1 \
  || fail "appstreamcli validate: $(cat "$scratch/out")"

export ASAN_OPTIONS=detect_leaks=0
[ "$("$usr/bin/orlyth" --version)" = "$("$usr/bin/orlyth-cli" --version | sed 's/^orlyth-cli/orlyth/')" ] \
  || fail "orlyth and orlyth-cli give different versions"
for page in orlyth orlyth-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >"$scratch/$page.txt")
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  grep -q "SYNOPSIS\|Usage" "$scratch/$page.txt" || fail "man $page shows no usage"
done
# The page of orlyth-cli lists every command its help lists.
for command in $("$usr/bin/orlyth-cli" --help | sed -n 's/^  \([a-z-]*\)  .*/\1/p'); do
  grep -Eq "^ *$command( |$)" "$scratch/orlyth-cli.txt" || fail "man orlyth-cli does not list $command"
done

complete_line() { # WORDS...: what the completion offers for the last word
  bash -c '
    source /usr/share/bash-completion/bash_completion 2>/dev/null || { _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; }; _filedir() { :; }; }
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _orlyth_cli; echo "${COMPREPLY[*]}"' _ "$usr/share/bash-completion/completions/orlyth-cli" "$@"
}
[ "$(complete_line orlyth-cli ex)" = "export" ] || fail "orlyth-cli ex<Tab> gives \"$(complete_line orlyth-cli ex)\""
[ "$(complete_line orlyth-cli add me)" = "meeting" ] || fail "orlyth-cli add me<Tab> gives \"$(complete_line orlyth-cli add me)\""
[ "$(complete_line orlyth-cli resolve id copy --keep m)" = "merge" ] || fail "--keep m<Tab> gives \"$(complete_line orlyth-cli resolve id copy --keep m)\""

[ $failures -eq 0 ] && echo "the installation holds what a desktop expects"
exit $((failures > 0))
