# Running aarch64 programs on this machine: natively on an aarch64 one, on
# an x86-64 one through the kernel's binfmt_misc and Debian's
# qemu-user-static (scripts/setup.sh installs it). Sourced by
# scripts/test-arm64.sh, scripts/release.sh's arm64 part and the release
# install test.
#
#   arm64_emulation_unavailable   why aarch64 programs cannot run here (empty:
#                                 they can, also inside a chroot); registers
#                                 qemu-aarch64 with binfmt_misc when it is not
#   arm64_emulated                true where they run under qemu-user

arm64_emulated() { [ "$(uname -m)" != aarch64 ]; }

arm64_emulation_unavailable() {
  case "$(uname -m)" in
    aarch64) return 0 ;;
    x86_64) ;;
    *) echo "this machine is $(uname -m): aarch64 programs run natively on aarch64 and under qemu-user on x86-64 only"; return 0 ;;
  esac
  local misc=/proc/sys/fs/binfmt_misc conf=/usr/lib/binfmt.d/qemu-aarch64.conf sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  [ -f "$conf" ] || { echo "qemu-user-static is not installed (no $conf)"; return 0; }
  if [ ! -e "$misc/register" ]; then
    $sudo mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null ||
      { echo "binfmt_misc is not mounted and could not be (a container without the right?)"; return 0; }
  fi
  if [ ! -e "$misc/qemu-aarch64" ]; then
    $sudo sh -c "cat '$conf' > '$misc/register'" 2>/dev/null ||
      { echo "qemu-aarch64 could not be registered with binfmt_misc"; return 0; }
  fi
  grep -qx enabled "$misc/qemu-aarch64" || { echo "binfmt_misc's qemu-aarch64 entry is disabled"; return 0; }
  # F: the kernel holds the emulator open, so that it also runs programs in a chroot.
  grep -q '^flags:.*F' "$misc/qemu-aarch64" ||
    echo "binfmt_misc's qemu-aarch64 entry lacks the F flag: programs in a chroot would not run"
}
