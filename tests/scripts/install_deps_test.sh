#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for dpkg-query, id and apt-get, with scratch
# files for apt's locks: what it runs, and how it waits for another package manager.
#   install_deps_test.sh SCRIPT CASE
set -uo pipefail
script=$1
case_name=$2

work=$(mktemp -d)
holders=()
cleanup() {
  local pid
  # A holder is flock and the sleep it runs, which would outlive it.
  for pid in "${holders[@]}"; do
    pkill -P "$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/bin"
frontend_lock="$work/lock-frontend"
lists_lock="$work/lists-lock"
: >"$frontend_lock"
: >"$lists_lock"
export TAVRIN_APT_LOCKS="$frontend_lock $lists_lock"
export STUB_LOG="$work/apt-get.log" STUB_DIR="$work"
: >"$STUB_LOG"

cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
[[ "${STUB_ALL_INSTALLED:-}" == 1 ]] && printf 'install ok installed'
exit 0
STUB
cat >"$work/bin/id" <<'STUB'
#!/usr/bin/env bash
echo "${STUB_UID:-0}"
STUB
# Records each call, and whether any of apt's locks was held then. With
# STUB_TAKE_LISTS_LOCK the first call fails as `apt-get update` does when another package
# manager takes the lists' lock just before it: the lock stays held a moment after.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
state=free
for lock in $TAVRIN_APT_LOCKS; do
  grep -q ":$(stat -c %i "$lock") " /proc/locks && state=held
done
echo "$state: $*" >>"$STUB_LOG"
if [[ -n "${STUB_TAKE_LISTS_LOCK:-}" && ! -e "$STUB_DIR/taken" ]]; then
  touch "$STUB_DIR/taken"
  exec 9>"$STUB_TAKE_LISTS_LOCK"
  flock 9
  sleep 2 >/dev/null 2>&1 &
  echo "E: Could not get lock $STUB_TAKE_LISTS_LOCK" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
calls() { wc -l <"$STUB_LOG"; }
every_call_waits_for_dpkg() {
  local total with
  total=$(calls)
  with=$(grep -c -- "-o DPkg::Lock::Timeout=$1 " "$STUB_LOG")
  ((total > 0 && total == with))
}
# Holds LOCK for DELAY seconds.
hold_lock() {
  local lock=$1 delay=$2
  flock --close "$lock" sleep "$delay" >/dev/null 2>&1 &
  holders+=($!)
  until grep -q ":$(stat -c %i "$lock") " /proc/locks; do sleep 0.05; done
}

run() {
  status=0
  bash "$script" >"$work/stdout" 2>"$work/stderr" || status=$?
}

case "$case_name" in
nothing-missing)
  STUB_ALL_INSTALLED=1 run
  check "exits 0" test "$status" -eq 0
  check "runs no apt-get" test "$(calls)" -eq 0
  ;;
installs-with-lock-timeout)
  TAVRIN_APT_LOCK_TIMEOUT=42 run
  check "exits 0" test "$status" -eq 0
  check "updates, then installs both sets" test "$(calls)" -eq 3
  check "every apt-get waits for dpkg's lock" every_call_waits_for_dpkg 42
  check "no waiting said while nothing holds a lock" bash -c "! grep -q Waiting '$work/stderr'"
  ;;
not-root-prints-the-command)
  STUB_UID=1000 run
  check "exits 1" test "$status" -eq 1
  check "runs no apt-get" test "$(calls)" -eq 0
  check "the printed command waits for the lock" \
    grep -q "sudo apt-get install -y -o DPkg::Lock::Timeout=600 " "$work/stderr"
  ;;
waits-for-a-held-lock)
  hold_lock "$frontend_lock" 2
  run
  check "exits 0" test "$status" -eq 0
  check "says whom it waits for" \
    grep -q "Waiting for another package manager to finish: process [0-9]* (flock) holds $frontend_lock" "$work/stderr"
  check "apt-get runs only once the lock is free" bash -c "! grep -q '^held' '$STUB_LOG'"
  check "apt-get ran" test "$(calls)" -eq 3
  ;;
gives-up-after-the-timeout)
  hold_lock "$lists_lock" 30
  TAVRIN_APT_LOCK_TIMEOUT=2 run
  check "fails" test "$status" -ne 0
  check "runs no apt-get" test "$(calls)" -eq 0
  check "says why" grep -q "gave up after 2s: process [0-9]* (flock) holds $lists_lock" "$work/stderr"
  ;;
lists-lock-taken-between)
  STUB_TAKE_LISTS_LOCK="$lists_lock" run
  check "exits 0" test "$status" -eq 0
  check "says it waits for the lists' lock" grep -q "Waiting for .* holds $lists_lock" "$work/stderr"
  check "update is run again, once the lock is free" test "$(grep -c '^free: .* update' "$STUB_LOG")" -eq 2
  check "then the installs" test "$(grep -c '^free: .* install' "$STUB_LOG")" -eq 2
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

if ((failures > 0)); then
  echo "--- stderr:"; cat "$work/stderr"
  echo "--- apt-get calls:"; cat "$STUB_LOG"
fi
exit $((failures > 0))
