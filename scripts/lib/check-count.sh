# The release tests' tally, sourced: check WHAT COMMAND... runs COMMAND and
# counts it passed or failed with a PASS/FAIL line; skip WHY counts a skip.
passed=0 failed=0 skipped=0
check() {  # check WHAT COMMAND...: runs it, counts the outcome
  local what=$1; shift
  if "$@"; then
    passed=$((passed + 1)); echo "PASS $what"
  else
    failed=$((failed + 1)); echo "FAIL $what"
  fi
}
skip() { skipped=$((skipped + 1)); echo "SKIP $*"; }
