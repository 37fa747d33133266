#!/bin/bash
# Cuts a release of the console package from HEAD: builds it (tools/build-console.sh) and puts
# carousel-gp2x.zip in release/, with carousel-gp2x.txt beside it naming the commit, the Debian
# versions and the SHA-256. Commit both afterwards; tools/release-check.sh (run by the test
# command) then holds the release to what those sources build.
#
#   tools/release.sh
#
# It refuses while the package's inputs (tools/package-inputs.txt) differ from HEAD's, since
# the release would name a commit it was not built from, and in a shallow clone, where the
# date of the last commit that changed them is unknown.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

fail() { echo "release: $*" >&2; exit 1; }

mapfile -t inputs < <(grep -v -e '^#' -e '^$' tools/package-inputs.txt)
[ "$(git rev-parse --is-shallow-repository)" = false ] ||
    fail "a shallow clone: fetch the whole history first (git fetch --unshallow)"
changes=$(git status --porcelain --untracked-files=all -- "${inputs[@]}")
[ -z "$changes" ] || fail "the package's inputs differ from HEAD's; commit or stash them first:
$changes"

commit=$(git rev-parse HEAD)
epoch=$(git log -1 --format=%ct -- "${inputs[@]}")
SOURCE_DATE_EPOCH=$epoch bash tools/build-console.sh

mkdir -p release
cp build-console/carousel-gp2x.zip release/carousel-gp2x.zip
sha=$(sha256sum release/carousel-gp2x.zip | cut -d' ' -f1)
{
    cat <<EOF
Carousel for the GP2X

carousel-gp2x.zip is Carousel, the program launcher, ready for the console's SD card. Unzip it
at the card's root, which makes the folder carousel/ holding carousel.gpe with its icon and
description, and start carousel/carousel.gpe from the console's menu. Nothing to build.

It is tools/build-console.sh's package of the commit below, and building that commit with the
same Debian versions gives this zip again, byte for byte, on any machine: tools/release-check.sh
(part of tools/test.sh) does so.

sha256: $sha
commit: $commit
source-date-epoch: $epoch ($(date -u -d "@$epoch" '+%F %T') UTC, the last commit that changed the package's inputs)
Debian versions (the sources, then the build machine's packages that shape the bytes):
EOF
    sed 's/^/  /' build-console/carousel-gp2x.versions
} > release/carousel-gp2x.txt

echo "release: release/carousel-gp2x.zip of commit $(git log -1 --format='%h (%s)' "$commit")"
echo "release: sha256 $sha"
echo "release: commit release/ (git add release && git commit) to publish it"
