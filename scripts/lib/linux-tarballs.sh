# The tarballs of a portable Linux build (scripts/portable-build.sh): the
# install tree with the project's papers, the stand-ins with theirs, and the
# two -debug trees, each packed reproducibly (sorted, owner 0, the release's
# time). Sourced by scripts/release.sh and scripts/release-arm64.sh, run from
# the project's folder.
#
#   pack_linux_tarballs WORK DIST TREE_NAME STANDINS_NAME
#     packs WORK/NAME into DIST/NAME.tar.gz for each of TREE_NAME,
#     STANDINS_NAME, TREE_NAME-debug and STANDINS_NAME-debug
#   bundle_node_modules TREE PLATFORM
#     puts the Node.js package's dependencies (koffi, for PLATFORM of the
#     release's list, contract/release-artifacts.json: its npm os-cpu) into
#     TREE/share/tessel-duvu/node/node_modules, so that the package works
#     where npm installs it as a link (npm install --install-links=false
#     <prefix>/share/tessel-duvu/node): npm then installs nothing, and Node.js
#     finds koffi and the tree's lib/ from the package's real place
pack_linux_tarballs() {
  local work=$1 dist=$2 tree=$3 standins=$4 name
  cp LICENSE README.md CHANGELOG.md "$work/$tree/"
  cp LICENSE standins/README.md "$work/$standins/"
  for name in "$tree" "$standins" "$tree-debug" "$standins-debug"; do
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
      -C "$work" -czf "$dist/$name.tar.gz" "$name"
  done
}
bundle_node_modules() {
  local node=$1/share/tessel-duvu/node npm_name os cpu stage
  [ -f "$node/package.json" ] || return 0
  npm_name=$(python3 scripts/lib/release-artifacts.py platform "$2" npm) || return 1
  os=${npm_name%%-*} cpu=${npm_name#*-}
  stage=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-node-modules.XXXXXX")
  cp bindings/node/package.json bindings/node/package-lock.json "$stage/"
  # No install scripts: koffi's own would look at this machine, not the tree's.
  if ! (cd "$stage" && npm ci --omit=dev --os="$os" --cpu="$cpu" --ignore-scripts --no-audit --no-fund \
          --loglevel=error >/dev/null); then
    rm -rf "$stage"
    echo "bundle_node_modules: npm ci of the Node.js package's dependencies for $npm_name failed" >&2
    return 1
  fi
  rm -f "$stage/node_modules/.package-lock.json"
  rm -rf "$node/node_modules"
  cp -r "$stage/node_modules" "$node/node_modules"
  rm -rf "$stage"
}
