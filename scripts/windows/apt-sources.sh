#!/usr/bin/env bash
# Downloads Debian source packages through a private apt configuration: its own sources list
# (deb-src entries with the URIs of the machine's own deb entries) and its own lists folder, so
# the system's apt setup is left untouched.
#   apt-sources.sh DIR PACKAGE[=VERSION|/SUITE] ...   unpacks each source package below DIR
set -euo pipefail
dest=$1; shift
aptdir=$dest/.apt
mkdir -p "$aptdir/lists/partial" "$aptdir/archives/partial"

# The URIs of the machine's deb entries, from both the one-line and the deb822 formats.
uris() {
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$1=="deb"{for(i=2;i<=NF;i++) if($i !~ /^\[/){print $i; break}}'
      for f in /etc/apt/sources.list.d/*.sources; do
          [ -f "$f" ] || continue
          awk 'BEGIN{RS=""} /Types:[^\n]*deb/ && /Suites:[^\n]*bookworm/ {if (match($0, /URIs:[ \t]*[^ \t\n]+/)) {u=substr($0,RSTART,RLENGTH); sub(/URIs:[ \t]*/,"",u); print u}}' "$f"
      done; } | grep -v security | sort -u
}
list=$aptdir/sources.list
: >"$list"
for u in $(uris); do
    # The next release's sources too: one package is missing from bookworm's.
    for suite in bookworm trixie; do
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $u $suite main" >>"$list"
    done
done
[ -s "$list" ] || { echo "apt-sources: no deb entry found in the machine's apt sources" >&2; exit 1; }

opts=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=/nonexistent" -o "Dir::State::Lists=$aptdir/lists"
      -o "Dir::Cache::Archives=$aptdir/archives" -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1")
if [ ! -f "$aptdir/updated" ]; then
    apt-get "${opts[@]}" update -qq
    touch "$aptdir/updated"
fi
cd "$dest"
for wanted in "$@"; do
    name=${wanted%%[=/]*}
    if compgen -G "$dest/$name-[0-9]*/" >/dev/null; then continue; fi
    apt-get "${opts[@]}" source -qq "$wanted" >/dev/null 2>"$aptdir/$name.log" || { cat "$aptdir/$name.log" >&2; exit 1; }
done
