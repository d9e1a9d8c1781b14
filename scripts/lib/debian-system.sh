# Minimal Debian systems made with debootstrap, kept in a cache, and commands
# run inside them: sourced by scripts/portable-build.sh (the Debian 11 system
# the portable Linux binaries are built in) and scripts/test-portable-install.sh
# (fresh Debian 11 and 13 systems the artifacts are tried in).
#
# The archive is the one of this machine's own apt sources; nothing else is
# reached. Making a system and entering it need root (sudo when not root).
#
#   debian_mirror                        the archive's URI, from /etc/apt
#   debian_system DIR SUITE ARCH [PACKAGE...]
#                                        makes DIR (minbase with PACKAGE...), once
#   in_system DIR [-b HOST INNER]... -- COMMAND...
#                                        runs COMMAND in DIR with HOST bound at INNER,
#                                        its own /proc, the machine's /dev, a plain
#                                        environment (no LD_LIBRARY_PATH)
#   system_unavailable                   why no system can be made here (empty: it
#                                        can); installs debootstrap when missing
#
# A failure of debian_system sets $system_failure to the reason: a failure
# of the caller's step (exit status 1), never "cannot be done here".
# Each system is a cache entry (scripts/lib/cache.sh): two runs at once make
# it once.
# shellcheck source=scripts/lib/cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"

SUDO=${SUDO-}
[ "$(id -u)" -ne 0 ] && [ -z "$SUDO" ] && SUDO=sudo

# The URI of the first source whose suite is a release (not -security,
# -updates, ...): both the one-line (.list) and the deb822 (.sources) forms.
debian_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                       if ($(i + 1) !~ /-/) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; deb = 0; release = 0
           for (n = 1; n <= NF; n++) {
             if ($n ~ /^Types:.*(^|[ \t])deb([ \t]|$)/) deb = 1
             if ($n ~ /^URIs:/) { split($n, u, /[ \t]+/); uri = u[2] }
             if ($n ~ /^Suites:/) { split($n, s, /[ \t]+/); if (s[2] !~ /-/) release = 1 }
           }
           if (deb && release && uri != "") { print uri; exit } }' "$file"
  done | head -n 1
}

system_unavailable() {
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "making and entering a Debian system needs root (or sudo without a password)"
    return
  fi
  if ! command -v unshare >/dev/null || ! command -v chroot >/dev/null; then
    echo "unshare or chroot is missing"
    return
  fi
  if ! command -v debootstrap >/dev/null &&
     ! { $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq &&
         DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
           --no-install-recommends debootstrap >/dev/null; }; then
    echo "debootstrap is not installed and could not be"
    return
  fi
  [ -n "$(debian_mirror)" ] || echo "this machine's apt sources name no Debian archive"
}

_debootstrap() {  # _debootstrap SUITE ARCH PACKAGES TEMP (a cache_entry maker)
  local suite=$1 arch=$2 packages=$3 temp=$4 include=()
  [ -n "$packages" ] && include=("--include=$packages")
  echo "making a minimal Debian $suite ($arch) system in ${temp%.tmp}" >&2
  if ! $SUDO debootstrap --variant=minbase --arch="$arch" "${include[@]}" \
       "$suite" "$temp" "$(debian_mirror)" > "$temp.log" 2>&1; then
    tail -n 20 "$temp.log" >&2
    return 1
  fi
  rm -f "$temp.log"
  # Its package lists are of no use later and take room.
  $SUDO rm -rf "$temp/var/cache/apt/archives/"*.deb "$temp/var/lib/apt/lists/"*_Packages
}
debian_system() {
  local dir=$1 suite=$2 arch=$3 status
  shift 3
  cache_complete "$dir" && return 0
  local errexit=0
  case $- in *e*) errexit=1; set +e ;; esac
  cache_entry "$dir" _debootstrap "$suite" "$arch" "$(IFS=,; echo "$*")"
  status=$?
  [ "$errexit" -eq 0 ] || set -e
  [ "$status" -eq 0 ] ||
    system_failure="debootstrap of Debian $suite ($arch) into $dir failed (its messages are above)"
  return "$status"
}

in_system() {
  local dir=$1 binds=()
  shift
  while [ "$1" = -b ]; do
    binds+=("$2" "$3")
    shift 3
  done
  [ "$1" = -- ] && shift
  # A mount namespace of its own: every mount ends with the command.
  # shellcheck disable=SC2016
  $SUDO unshare --mount --pid --fork --propagation private bash -c '
    set -e
    root=$1 count=$2
    shift 2
    while [ "$count" -gt 0 ]; do
      mkdir -p "$root$2"
      mount --bind "$1" "$root$2"
      shift 2
      count=$((count - 1))
    done
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
      HOME=/root LANG=C.UTF-8 TERM=dumb "$@"' \
    in-system "$dir" $((${#binds[@]} / 2)) "${binds[@]}" "$@"
}
