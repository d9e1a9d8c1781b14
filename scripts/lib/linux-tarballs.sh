# The tarballs of a portable Linux build (scripts/portable-build.sh): the
# install tree with the project's papers, the stand-ins with theirs, and the
# two -debug trees, each packed reproducibly (sorted, owner 0, the release's
# time). Sourced by scripts/release.sh and scripts/release-arm64.sh, run from
# the project's folder.
#
#   pack_linux_tarballs WORK DIST TREE_NAME STANDINS_NAME
#     packs WORK/NAME into DIST/NAME.tar.gz for each of TREE_NAME,
#     STANDINS_NAME, TREE_NAME-debug and STANDINS_NAME-debug
pack_linux_tarballs() {
  local work=$1 dist=$2 tree=$3 standins=$4 name
  cp LICENSE README.md CHANGELOG.md "$work/$tree/"
  cp LICENSE standins/README.md "$work/$standins/"
  for name in "$tree" "$standins" "$tree-debug" "$standins-debug"; do
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
      -C "$work" -czf "$dist/$name.tar.gz" "$name"
  done
}
