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
# Downloads source package $1 of version $2 into $3 (only what is missing).
# The lists are read once a run (a file marks it: this runs in subshells).
fetch_source() {
  local name=$1 version=$2 dir=$3
  mkdir -p "$dir"
  if [ ! -f "$apt_state/.read-by-$$" ]; then
    write_source_list
    say "reading the source lists"
    apt-get "${apt_options[@]}" update -qq
    rm -f "$apt_state"/.read-by-*
    touch "$apt_state/.read-by-$$"
  fi
  say "fetching the source of ${name} ${version}"
  (cd "$dir" && apt-get "${apt_options[@]}" source --download-only -qq "${name}=${version}")
}
sources=$source_cache/sources
jansson_source() {
  local dir=$sources/jansson-$jansson_version
  if [ ! -f "$dir/CMakeLists.txt" ]; then
    fetch_source jansson "$jansson_version" "$sources/download"
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    tar -xzf "$sources"/download/jansson_"${jansson_version%-*}".orig.tar.* -C "$dir.tmp" --strip-components=1
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}
boost_thread_source() {
  local dir=$sources/boost-thread-$boost_version
  if [ ! -d "$dir/src/win32" ]; then
    fetch_source boost1.74 "$boost_version" "$sources/download"
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    say "unpacking Boost.Thread from the Boost sources"
    tar -xJf "$sources"/download/boost1.74_"${boost_version%-*}".orig.tar.xz -C "$dir.tmp" \
      --wildcards '*/libs/thread/src/*'
    mv "$dir.tmp"/*/libs/thread "$dir"
    rm -rf "$dir.tmp"
    # Only Boost.Thread's few files are kept; the rest of the download goes.
    rm -f "$sources"/download/boost1.74_*
  fi
  echo "$dir"
}
