#!/bin/sh
# The commands that install, run by a user who is not root and has no sudo: they say what to
# run as root instead and end with status 1 before doing anything; with root or sudo they go
# on. `id` and `apt-get` are fakes here (apt-get only records), and the PATH holds no sudo
# unless a case puts a recording one there.
set -e
# Run from a command that installs (tools/test.sh), the command named in advice is inherited:
# each case here starts afresh.
unset CAROUSEL_COMMAND CAROUSEL_ROOT_PLAN
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The few real commands the scripts use, without whatever else (sudo) the machine has.
mkdir -p "$work/real" "$work/fake" "$work/with-sudo" "$work/project/tools"
for command in sh dpkg-query grep sed awk tr cat dirname; do
    ln -s "$(command -v "$command")" "$work/real/$command"
done
cat > "$work/fake/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
cat > "$work/fake/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >> "$work/calls"
EOF
cat > "$work/with-sudo/sudo" <<EOF
#!/bin/sh
echo "sudo \$*" >> "$work/calls"
"\$@"
EOF
chmod +x "$work/fake/id" "$work/fake/apt-get" "$work/with-sudo/sudo"

# A command that runs another, as the test command runs the console build: one piece of
# advice for both, each step and package once, the steps before apt-get update.
project=$work/project
ln -s "$source_dir/tools/root.sh" "$project/tools/root.sh"
cat > "$project/tools/inner.sh" <<'EOF'
. tools/root.sh
root_step "dpkg --add-architecture armel"
root_package carousel-missing-a
root_package carousel-missing-b
root_check
echo "inner went on"
EOF
cat > "$project/tools/outer.sh" <<'EOF'
. tools/root.sh
root_package carousel-missing-b
root_plan_of sh tools/inner.sh
root_plan_of sh tools/inner.sh
root_check
echo "outer went on"
sh tools/inner.sh
EOF

failed=0
# run NAME UID PATH-PREFIX DIR EXPECTED-STATUS EXPECTED-OUTPUT-FILE COMMAND...
run() {
    name=$1 uid=$2 prefix=$3 dir=$4 status=$5 expected=$6
    shift 6
    rm -f "$work/calls"
    got=0
    (cd "$dir" && FAKE_UID=$uid PATH="$prefix$work/fake:$work/real" "$@") \
        > "$work/output" 2>&1 || got=$?
    [ -f "$work/calls" ] && cat "$work/calls" >> "$work/output"
    if [ "$got" -eq "$status" ] && printf '%s' "$expected" | cmp -s - "$work/output"; then
        echo "ok      $name"
    else
        echo "FAILED  $name: status $got, expected $status; output:"
        cat "$work/output"
        failed=1
    fi
}

installed=$(dpkg-query -W -f='${Package}\n' dpkg)
run "a missing package, no root, no sudo: advice and status 1, nothing installed" \
    1000 "" "$source_dir" 1 "tools/install-deps.sh: installing what it needs takes root, and this runs neither as root
nor with sudo (there is no sudo here). Nothing was done. Run these as root (su -),
then tools/install-deps.sh again as yourself:
    apt-get update
    apt-get install -y --no-install-recommends carousel-missing-package
Or run tools/install-deps.sh as root, for example in a container of Debian 12.
" tools/install-deps.sh --only "$installed" carousel-missing-package
run "nothing missing, no root, no sudo: nothing said, status 0" \
    1000 "" "$source_dir" 0 "" tools/install-deps.sh --only "$installed"
run "a missing package with sudo: installed through sudo" \
    1000 "$work/with-sudo:" "$source_dir" 0 "Installing: carousel-missing-package
sudo apt-get update -qq
apt-get update -qq
sudo apt-get install -y -qq --no-install-recommends carousel-missing-package
apt-get install -y -qq --no-install-recommends carousel-missing-package
" tools/install-deps.sh --only carousel-missing-package
run "a missing package as root: installed" \
    0 "" "$source_dir" 0 "Installing: carousel-missing-package
apt-get update -qq
apt-get install -y -qq --no-install-recommends carousel-missing-package
" tools/install-deps.sh --only carousel-missing-package
run "a command and the one it runs: one piece of advice before either does anything" \
    1000 "" "$project" 1 "tools/outer.sh: installing what it needs takes root, and this runs neither as root
nor with sudo (there is no sudo here). Nothing was done. Run these as root (su -),
then tools/outer.sh again as yourself:
    dpkg --add-architecture armel
    apt-get update
    apt-get install -y --no-install-recommends carousel-missing-b carousel-missing-a
Or run tools/outer.sh as root, for example in a container of Debian 12.
" sh tools/outer.sh
run "a command and the one it runs, with sudo: both go on" \
    1000 "$work/with-sudo:" "$project" 0 "outer went on
inner went on
" sh tools/outer.sh

[ "$failed" -eq 0 ]
