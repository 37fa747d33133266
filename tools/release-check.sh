#!/bin/bash
# The console package is reproducible, and release/ holds what these sources build:
#
# - the package is built twice, in build-console/ and in a copy of the sources in another
#   folder, later, with another umask, time zone and language, and as another user when run
#   by root (with the same libraries' stages); the two zips must be equal byte for byte, and
#   neither carousel.gpe nor the libraries it is linked from may hold either build folder's
#   path;
# - release/carousel-gp2x.zip must be the zip its text names (its SHA-256), and while the
#   package's inputs (tools/package-inputs.txt) are those of the commit the release names, a
#   fresh build must equal it byte for byte. A difference fails, naming the files that differ,
#   unless a Debian version differs from those the release names: then Debian moved, not our
#   build, and that is said. Once the inputs have changed, the release is behind: said, with
#   the commit it came from, and no failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C

top=$root/build-console
release=$root/release
passed=0
failed=0
say() { echo "release check: $*"; }
check() { # $description, then the command that must succeed
    if "$@"; then
        say "ok      $description"
        passed=$((passed + 1))
    else
        say "FAILED  $description"
        failed=$((failed + 1))
    fi
}

mapfile -t inputs < <(grep -v -e '^#' -e '^$' tools/package-inputs.txt)
# Outside a git checkout the build dates the package 1980-01-01, and nothing tells which
# commit the sources are.
in_git=""
epoch=315532800
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    in_git=yes
    epoch=$(git log -1 --format=%ct -- "${inputs[@]}")
fi

# Names what differs between two zips: entries, their dates, modes and bytes.
zip_differences() {
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys, zipfile
first, second = (zipfile.ZipFile(path) for path in sys.argv[1:3])
entries = [{info.filename: info for info in archive.infolist()} for archive in (first, second)]
said = False
def say(line):
    global said
    said = True
    print("    " + line)
if list(entries[0]) != list(entries[1]):
    say("entries: %s against %s" % (" ".join(entries[0]), " ".join(entries[1])))
for name in sorted(set(entries[0]) & set(entries[1])):
    a, b = entries[0][name], entries[1][name]
    if (a.date_time, a.external_attr) != (b.date_time, b.external_attr):
        say("%s: dated %s mode %o against %s mode %o" % (name, a.date_time, a.external_attr >> 16,
                                                          b.date_time, b.external_attr >> 16))
    bytes_a, bytes_b = first.read(name), second.read(name)
    if bytes_a != bytes_b:
        differing = [i for i in range(min(len(bytes_a), len(bytes_b))) if bytes_a[i] != bytes_b[i]]
        where = " from offset %d" % differing[0] if differing else ""
        say("%s: %d against %d bytes, %d of them differ%s" % (name, len(bytes_a), len(bytes_b),
                                                              len(differing), where))
if not said:
    print("    the same files, packed differently (compression or the zip's own fields)")
EOF
}

same_zip() { # same_zip FIRST SECOND: equal, or what differs is said
    cmp -s "$1" "$2" && return 0
    zip_differences "$1" "$2"
    return 1
}

# --- Two builds, two folders, two times -------------------------------------------------------

scratch=$(mktemp -d /tmp/carousel-release-check.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

first_started=$(date -u '+%T')
bash tools/build-console.sh > "$scratch/first.log" 2>&1 || {
    tail -20 "$scratch/first.log"
    say "FAILED  the console build in $top"
    exit 1
}

# Another folder, of another length, with the working tree's files as they are now.
second_root=$scratch/another/folder/for/the/second/build/carousel
mkdir -p "$second_root"
if [ -n "$in_git" ]; then
    git ls-files -z -co --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$second_root"
else
    tar --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C "$second_root"
fi
second=$second_root/build-console
# Root builds the second time as nobody, from a copy of the libraries' stages nobody may
# write to (the build writes its compiler commands and sysroot there).
second_cache=$top/cache
as_user=()
second_user=$(id -un)
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    second_cache=$scratch/cache
    cp -a "$top/cache" "$second_cache"
    mkdir -p "$scratch/home"
    chmod 755 "$scratch"
    chown -R nobody: "$scratch/another" "$second_cache" "$scratch/home"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    second_user=nobody
fi
# A new second of the clock at least, whatever the first build took.
sleep 2
second_started=$(date -u '+%T')
second_build() { # the package in the second folder, its files dated $1
    (
        umask 077
        export TZ=Pacific/Chatham LANG=de_DE.UTF-8 HOME=$scratch/home SOURCE_DATE_EPOCH=$1
        CAROUSEL_CONSOLE_SOURCES=$top/sources CAROUSEL_CONSOLE_CACHE=$second_cache \
            "${as_user[@]}" bash "$second_root/tools/build-console.sh"
    ) > "$scratch/second.log" 2>&1 || {
        tail -20 "$scratch/second.log"
        return 1
    }
}
description="the console build in a second folder ($second_root), as $second_user"
check second_build "$epoch"

description="two builds, two folders ($first_started in $top as $(id -un), $second_started in $second as $second_user): the same zip"
check same_zip "$top/carousel-gp2x.zip" "$second/carousel-gp2x.zip"
say "        $(sha256sum "$top/carousel-gp2x.zip" | cut -d' ' -f1)  $top/carousel-gp2x.zip"
say "        $(sha256sum "$second/carousel-gp2x.zip" | cut -d' ' -f1)  $second/carousel-gp2x.zip"

holds_no_path() { # holds_no_path FILE...: no build folder's path in any
    local found
    found=$(grep -l -a -F -e "$root" -e "$second_root" -e "$scratch" -e /build-console/ "$@" || true)
    [ -z "$found" ] || echo "    a build folder's path in: $found"
    [ -z "$found" ]
}
description="no build folder's path in either carousel.gpe"
check holds_no_path "$top/carousel.gpe" "$second/carousel.gpe"
description="no build folder's path in the libraries the program is linked from"
mapfile -t archives < <(find "$top/cache/stages" -name '*.a' | sort)
check holds_no_path "${archives[@]}"

# --- The release --------------------------------------------------------------------------------

text=$release/carousel-gp2x.txt
zip=$release/carousel-gp2x.zip
field() { sed -n "s/^$1: *\([^ ]*\).*/\1/p" "$text" | head -n 1; } # its first word
released_versions() { sed -n 's/^  \(source\|tool\) /\1 /p' "$text"; }

release_check() {
    if [ ! -f "$text" ] || [ ! -f "$zip" ]; then
        say "no release in $release (tools/release.sh cuts one)"
        return 1
    fi
    local commit released_epoch sha
    commit=$(field commit)
    released_epoch=$(field source-date-epoch)
    sha=$(field sha256)
    if [ "$(sha256sum "$zip" | cut -d' ' -f1)" != "$sha" ]; then
        say "$zip is not the zip its text names (SHA-256 $sha)"
        return 1
    fi
    if [ -z "$in_git" ]; then
        say "not a git checkout: whether the release is behind these sources cannot be told"
        description="not a git checkout: nothing to compare"
        return 0
    fi
    if ! git cat-file -e "$commit^{commit}" 2>/dev/null; then
        say "the release names commit $commit, which this clone lacks (a shallow clone?):" \
            "whether it is behind cannot be told"
        description="the release's commit is not in this clone: nothing to compare"
        return 0
    fi
    local named changed
    named="$(git log -1 --format='%h (%cs, %s)' "$commit")"
    changed=$( {
        git diff --name-only "$commit" -- "${inputs[@]}"
        git ls-files -o --exclude-standard -- "${inputs[@]}"
    } | sort -u)
    if [ -n "$changed" ]; then
        say "the release is behind: it was built from commit $named; the package's inputs" \
            "changed since: $(echo "$changed" | head -n 8 | tr '\n' ' ')$(
            [ "$(echo "$changed" | wc -l)" -le 8 ] || echo "...")"
        description="the release is behind these sources: nothing to compare"
        return 0
    fi
    if [ "$released_epoch" != "$epoch" ]; then
        second_build "$released_epoch" || return 1
    fi
    if cmp -s "$zip" "$second/carousel-gp2x.zip"; then
        say "a fresh build equals the release of commit $named: $sha"
        return 0
    fi
    local moved
    moved=$(diff <(released_versions) "$second/carousel-gp2x.versions" | grep '^[<>]' || true)
    if [ -n "$moved" ]; then
        say "Debian moved: the release of commit $named was built from other Debian versions" \
            "than this machine's (< the release's, > this machine's), so a fresh build's" \
            "difference says nothing of our build:"
        printf '    %s\n' "${moved//$'\n'/$'\n'    }"
        description="the release stands as built; Debian moved since"
        return 0
    fi
    say "our build changed: the release of commit $named and a fresh build from the same inputs" \
        "and Debian versions differ:"
    zip_differences "$zip" "$second/carousel-gp2x.zip"
    return 1
}
description="the release in release/ is what these sources build"
check release_check

say "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
