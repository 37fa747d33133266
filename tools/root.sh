# What a command that installs needs root for: sourced by each of them, from the project's top.
#
# Such a command first notes what root would have to do for it (root_package, root_step, and
# root_plan_of for the commands it runs in turn), then calls root_check before anything else.
# Run by root, or by a user with sudo, root_check lets it go on. Run by a user with neither,
# it says what to run as root instead and ends the command with status 1, so that nothing is
# half done. With CAROUSEL_ROOT_PLAN set, root_check prints the notes and ends the command with
# status 0 without doing anything: that is how a command learns what the ones it runs need.
#
# $sudo is "" for root and "sudo" for anyone else.

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
root_notes=""
# The command the user ran: the advice names it also when a command it runs gives the advice.
CAROUSEL_COMMAND=${CAROUSEL_COMMAND:-$0}
export CAROUSEL_COMMAND

root_note() {
    root_notes="$root_notes$1
"
}

# A Debian package to install.
root_package() {
    root_note "package $1"
}

# A command line for root, run before the packages are installed (an apt source, an
# architecture); "apt-get update" follows it.
root_step() {
    root_note "step $1"
}

# What another command would note: root_plan_of sh tools/build-console.sh
root_plan_of() {
    plan=$(CAROUSEL_ROOT_PLAN=1 "$@") || exit 1
    [ -z "$plan" ] || root_note "$plan"
}

root_check() {
    if [ -n "${CAROUSEL_ROOT_PLAN:-}" ]; then
        printf '%s' "$root_notes"
        exit 0
    fi
    if [ -z "$root_notes" ] || [ -z "$sudo" ] || command -v sudo >/dev/null 2>&1; then
        return 0
    fi
    steps=$(printf '%s' "$root_notes" | sed -n 's/^step //p' | grep -vx 'apt-get update' |
        awk '!seen[$0]++')
    packages=$(printf '%s' "$root_notes" | sed -n 's/^package //p' | awk '!seen[$0]++' |
        tr '\n' ' ' | sed 's/ $//')
    {
        echo "$CAROUSEL_COMMAND: installing what it needs takes root, and this runs neither as root"
        echo "nor with sudo (there is no sudo here). Nothing was done. Run these as root (su -),"
        echo "then $CAROUSEL_COMMAND again as yourself:"
        [ -z "$steps" ] || printf '%s\n' "$steps" | sed 's/^/    /'
        echo "    apt-get update"
        [ -z "$packages" ] || echo "    apt-get install -y --no-install-recommends $packages"
        echo "Or run $CAROUSEL_COMMAND as root, for example in a container of Debian 12."
    } >&2
    exit 1
}
