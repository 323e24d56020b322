#!/usr/bin/env bash
# Fetches and unpacks the source of a Debian package at the suite and
# version scripts/sources.txt pins for it, without touching the machine's
# apt configuration.
#
# usage: scripts/debian-source.sh PACKAGE DESTDIR
#
# Prints one line on standard output: the unpacked tree,
# DESTDIR/PACKAGE_VERSION (VERSION is the full Debian version, any epoch's
# colon written as "%3a").  A tree already there is reused without asking
# the archive anything.  Progress goes to standard error.  When the suite no
# longer serves the pinned version, it stops with a message naming the
# version it serves, the one to pin instead.
#
# apt runs on a private configuration kept in DESTDIR/apt/SUITE: a single
# deb-src entry for SUITE's main component, its own package lists and
# cache, no preferences, so the suite can be one the machine does not use
# (trixie on bookworm, say).  The archive's address is the one the machine's
# own apt sources use for its release (deb822 files in sources.list.d, or
# one-line entries in sources.list and sources.list.d/*.list); set
# ZELKIT_DEBIAN_MIRROR to use another.  The suite's Release file is checked
# against the Debian archive keyring installed on the machine
# (ZELKIT_DEBIAN_KEYRING to use another).  The lists are fetched once and
# refreshed when a day old, or when the source they name is gone.
#
# Needs apt-get and dpkg-source (dpkg-dev); safe to run as root or not, and
# from several processes at once (each DESTDIR/apt/SUITE is locked).
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

if [[ $# -ne 2 ]]; then
    echo "usage: $0 PACKAGE DESTDIR" >&2
    exit 2
fi
package=$1
read -r suite version < <(zk_pin "$package") || exit 1
mkdir -p "$2"
destdir=$(cd "$2" && pwd)
tree=$destdir/${package}_${version//:/%3a}
if [[ -d "$tree" ]]; then
    echo "$package $version ($suite): unpacked already" >&2
    echo "$tree"
    exit 0
fi

keyring=${ZELKIT_DEBIAN_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}
[[ -r "$keyring" ]] || { echo "$0: no Debian archive keyring at $keyring" >&2; exit 1; }

# The first archive address of an enabled entry that serves the machine's
# own release with its main component: the Debian archive itself, not the
# security archive nor a third party's repository.
machine_mirror() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n "$codename" ]] || return 1
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -r "$file" ]] || continue
        # deb822: stanzas of "Field: value" lines, blank lines between.
        awk -v codename="$codename" '
            function flush() {
                if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no" &&
                    (" " suites " ") ~ (" " codename " ") && (" " comps " ") ~ / main /) {
                    split(uris, list, " "); print list[1]; found = 1; exit
                }
                types = uris = suites = comps = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") types = value
                else if (field == "uris") uris = value
                else if (field == "suites") suites = value
                else if (field == "components") comps = value
                else if (field == "enabled") enabled = tolower(value)
            }
            END { if (!found) flush() }' "$file" | head -n 1
    done
    # One-line entries: deb [options] URI SUITE COMPONENT...
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r "$file" ]] || continue
        awk -v codename="$codename" '
            $1 != "deb" && $1 != "deb-src" { next }
            {
                i = 2
                if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                uri = $i; dist = $(i + 1); main = 0
                for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
                if (dist == codename && main) { print uri; exit }
            }' "$file"
    done
}

mirror=${ZELKIT_DEBIAN_MIRROR:-$(machine_mirror | head -n 1 || true)}
if [[ -z "$mirror" ]]; then
    echo "$0: found no Debian archive in the machine's apt sources; set ZELKIT_DEBIAN_MIRROR" >&2
    exit 1
fi

aptdir=$destdir/apt/$suite
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/empty"
printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$suite" >"$aptdir/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$aptdir/sources.list"
    -o "Dir::Etc::SourceParts=$aptdir/empty"
    -o "Dir::Etc::Preferences=$aptdir/empty/none"
    -o "Dir::Etc::PreferencesParts=$aptdir/empty"
    -o "Dir::State::Lists=$aptdir/lists"
    -o "Dir::Cache=$aptdir/cache"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    # Downloads run as whoever runs this, so a private directory under a
    # home that apt's own download user cannot enter still works.
    -o "APT::Sandbox::User=$(id -un)"
    -o "Acquire::Languages=none"
)

exec 9>"$aptdir/lock.zelkit"
flock 9

update_lists() {
    echo "apt: package lists of $suite from $mirror" >&2
    apt-get -q "${apt_options[@]}" update >&2
}

# The .dsc apt would fetch for PACKAGE[=VERSION]: PACKAGE_VERSION.dsc, the
# version without its epoch; nothing when the lists offer no such source.
dsc_of() {
    { apt-get -q "${apt_options[@]}" source --print-uris "$1" 2>/dev/null || true; } |
        awk '$2 ~ /\.dsc$/ { print $2; exit }'
}

# apt checks every file against the hashes of the signed Sources list;
# dpkg-source then unpacks without asking for the uploader's key, which the
# machine has no keyring for.  The tree appears whole or not at all.
fetch() {
    local dsc=$1 download
    download=$(mktemp -d "$destdir/.download.XXXXXX")
    if (cd "$download" && apt-get -q "${apt_options[@]}" source --download-only "$package=$version" >&2) &&
        dpkg-source --no-check -x "$download/$dsc" "$download/tree" >&2; then
        mv "$download/tree" "$tree"
    fi
    rm -rf "$download"
    [[ -d "$tree" ]]
}

# Another process may have unpacked it while this one waited for the lock.
if [[ ! -d "$tree" ]]; then
    if [[ -z $(find "$aptdir/lists" -maxdepth 1 -name '*_Sources*' -mmin -1440 2>/dev/null) ]]; then
        update_lists
    fi
    dsc=$(dsc_of "$package=$version")
    # Old lists may lack a version uploaded since: refresh and look again.
    if [[ -z "$dsc" ]]; then
        update_lists
        dsc=$(dsc_of "$package=$version")
    fi
    if [[ -z "$dsc" ]]; then
        served=$(dsc_of "$package")
        served=${served#"${package}"_}
        zk_die "$suite no longer serves $package $version (scripts/sources.txt)${served:+; it serves ${served%.dsc}: pin that one}"
    fi
    fetch "$dsc"
fi
echo "$package $version ($suite)" >&2
echo "$tree"
