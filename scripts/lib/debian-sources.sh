# Debian's source packages of jansson and Boost (Boost.Thread's sources
# only) in the versions this machine's packages have, fetched once into a
# cache: sourced by scripts/test-windows.sh and scripts/portable-build.sh,
# which set $source_cache (the cache folder) and define say().
#
#   jansson_source        prints the folder of jansson's unpacked sources
#   boost_thread_source   prints the folder of Boost.Thread's (libs/thread)
#   version_of PACKAGE    this machine's version of an installed package
#   $jansson_version $boost_version $boost_upstream
#
# They are fetched with an apt state of our own: deb-src entries for the URIs
# and suites of the machine's own apt sources, lists and downloads under the
# cache. The system's lists stay as they are.
# shellcheck source=scripts/lib/cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"
version_of() { dpkg-query -W -f='${Version}\n' "$1" | head -n1; }
jansson_version=$(version_of libjansson-dev)
boost_version=$(version_of libboost1.74-dev)
boost_upstream=$(sed -n 's/^#define BOOST_LIB_VERSION "\([0-9_]*\)"/\1/p' /usr/include/boost/version.hpp | tr _ .)
[[ "$boost_upstream" == *.*.* ]] || boost_upstream=$boost_upstream.0

apt_state=$source_cache/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_state/sources.list"
             -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
             -o "Dir::State::Lists=$apt_state/lists"
             -o "Dir::Cache=$apt_state/cache"
             -o "Dir::Cache::archives=$apt_state/cache/archives"
             -o "APT::Sandbox::User=root")
write_source_list() {
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/sources.list.d"
  : > "$apt_state/sources.list"
  : > "$apt_state/sources.list.d/deb-src.sources"
  local file
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$apt_state/sources.list"
  fi
  for file in /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >> "$apt_state/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # Each stanza as it is, as a source entry.
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >> "$apt_state/sources.list.d/deb-src.sources"
    printf '\n' >> "$apt_state/sources.list.d/deb-src.sources"
  done
}
# Downloads source package $1 of version $2 into $3. The lists are read
# once a run (a file marks it: this runs in subshells), under a lock of the
# apt state's own (two runs at once read them one after the other).
fetch_source() {
  local name=$1 version=$2 dir=$3 fd
  mkdir -p "$dir" "$apt_state"
  exec {fd}>"$apt_state.lock"
  flock "$fd"
  if [ ! -f "$apt_state/.read-by-$$" ]; then
    write_source_list
    say "reading the source lists"
    apt-get "${apt_options[@]}" update -qq || { exec {fd}>&-; return 1; }
    rm -f "$apt_state"/.read-by-*
    touch "$apt_state/.read-by-$$"
  fi
  say "fetching the source of ${name} ${version}"
  (cd "$dir" && apt-get "${apt_options[@]}" source --download-only -qq "${name}=${version}") ||
    { exec {fd}>&-; return 1; }
  exec {fd}>&-
}
sources=$source_cache/sources
# Each unpacked source is a cache entry (scripts/lib/cache.sh), its download
# in a folder of the entry's own that goes once it is unpacked. The makers
# chain their commands (they may run where errexit is off).
_unpack_jansson() {
  local temp=$1
  fetch_source jansson "$jansson_version" "$temp.download" &&
    tar -xzf "$temp.download"/jansson_"${jansson_version%-*}".orig.tar.* -C "$temp" --strip-components=1 &&
    rm -rf "$temp.download"
}
jansson_source() {
  local dir=$sources/jansson-$jansson_version
  if ! cache_complete "$dir"; then cache_entry "$dir" _unpack_jansson >&2; fi
  cache_complete "$dir" || return 1
  echo "$dir"
}
_unpack_boost_thread() {
  local temp=$1
  fetch_source boost1.74 "$boost_version" "$temp.download" || return 1
  say "unpacking Boost.Thread from the Boost sources"
  mkdir -p "$temp.download/unpacked" &&
    tar -xJf "$temp.download"/boost1.74_"${boost_version%-*}".orig.tar.xz -C "$temp.download/unpacked" \
      --wildcards '*/libs/thread/src/*' &&
    # Only Boost.Thread's few files are kept.
    rmdir "$temp" && mv "$temp.download/unpacked"/*/libs/thread "$temp" && rm -rf "$temp.download"
}
boost_thread_source() {
  local dir=$sources/boost-thread-$boost_version
  if ! cache_complete "$dir"; then cache_entry "$dir" _unpack_boost_thread >&2; fi
  cache_complete "$dir" || return 1
  echo "$dir"
}
