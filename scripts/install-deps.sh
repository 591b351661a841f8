#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, if any are missing.
# As root it runs apt-get itself; otherwise it prints the exact command and fails.
#   scripts/install-deps.sh            build + test dependencies
#   scripts/install-deps.sh --runtime  only what building and running the programs needs
#
# Another package manager may hold apt's locks (a fresh machine's unattended upgrades, a
# second terminal): apt-get then waits up to TAVRIN_APT_LOCK_TIMEOUT seconds (default 600)
# for them instead of failing at once, and says whom it is waiting for.
set -euo pipefail

lock_timeout=${TAVRIN_APT_LOCK_TIMEOUT:-600}
# The locks apt-get takes: dpkg's front end and database, and the package lists that
# `apt-get update` rewrites. apt's own DPkg::Lock::Timeout covers only the first two.
read -r -a apt_locks <<<"${TAVRIN_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock}"

runtime=(build-essential cmake ninja-build pkg-config zlib1g-dev libdeflate-dev qt6-base-dev libxcb1-dev
         fonts-liberation2 fonts-dejavu-core
         libxml2-dev)
# xdg-utils, libglib2.0-bin (gio) and lintian judge the built Debian packages as a desktop
# and Debian would.
testing=(libgtest-dev libgmock-dev unzip zip python3 libarchive-tools xvfb xauth
         desktop-file-utils appstream shared-mime-info xdg-utils libglib2.0-bin lintian)
# LibreOffice itself opens what we rebuild in the interop suite; it is installed with its
# recommended packages, as a desktop user would have it.
# libhsqldb1.8.0-java: HSQLDB 1.8's jar (LibreOffice's embedded engine), with which the
# engine tests read back rebuilt databases (java from default-jre-headless runs it).
# firebird3.0-utils: gbak and isql-fb, with which the engine tests restore salvaged
# Firebird backups (the same Firebird 3 as LibreOffice's embedded engine).
office=(libreoffice-base libreoffice-sdbc-hsqldb libreoffice-sdbc-firebird default-jre-headless
        python3-uno libreoffice-script-provider-python firebird3.0-utils libhsqldb1.8.0-java)

missing_of() {
  local p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || printf '%s\n' "$p"
  done
}

mapfile -t missing < <(missing_of "${runtime[@]}")
mapfile -t missing_office < <(:)
if [[ "${1:-}" != "--runtime" ]]; then
  mapfile -t -O "${#missing[@]}" missing < <(missing_of "${testing[@]}")
  mapfile -t missing_office < <(missing_of "${office[@]}")
fi

if ((${#missing[@]} + ${#missing_office[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]} ${missing_office[*]}" >&2
apt_options=(-o "DPkg::Lock::Timeout=$lock_timeout")
if [[ $(id -u) -ne 0 ]]; then
  echo "Not root. Please run: sudo apt-get update ${apt_options[*]} &&" \
       "sudo apt-get install -y ${apt_options[*]} ${missing[*]} ${missing_office[*]}" >&2
  exit 1
fi

# Prints "PID (NAME) holds FILE" for the first lock of apt_locks that a process holds;
# nothing when all are free. /proc/locks names a lock by device and inode.
lock_holder() {
  local lock id pid name major minor inode
  for lock in "${apt_locks[@]}"; do
    [[ -e "$lock" ]] || continue
    id=$(stat -L -c '%Hd %Ld %i' "$lock") || continue
    read -r major minor inode <<<"$id"
    id=$(printf '%02x:%02x:%d' "$major" "$minor" "$inode")
    pid=$(awk -v id="$id" '$2 == "->" { next } { for (i = 1; i <= NF; ++i) if ($i == id) { print $(i - 1); exit } }' /proc/locks)
    if [[ -n "$pid" ]]; then
      name=$(cat "/proc/$pid/comm" 2>/dev/null || echo "another process")
      echo "$pid ($name) holds $lock"
      return
    fi
  done
}

# Waits until no process holds apt's locks, saying so once; fails after lock_timeout seconds.
wait_for_apt_locks() {
  local holder said="" deadline=$((SECONDS + lock_timeout))
  while holder=$(lock_holder) && [[ -n "$holder" ]]; do
    if ((SECONDS >= deadline)); then
      echo "install-deps: gave up after ${lock_timeout}s: process $holder." \
           "Let the other package manager finish, then run this again." >&2
      return 1
    fi
    if [[ "$holder" != "$said" ]]; then
      echo "Waiting for another package manager to finish: process $holder..." >&2
      said=$holder
    fi
    sleep 1
  done
}

# apt-get once apt's locks are free. Should another package manager take one in between,
# apt waits for dpkg's own locks; a failure on the package lists' lock is waited out here.
apt_get() {
  local status
  while :; do
    wait_for_apt_locks
    status=0
    apt-get "${apt_options[@]}" "$@" || status=$?
    if ((status == 0)) || [[ -z "$(lock_holder)" ]]; then
      return "$status"
    fi
  done
}

export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
if ((${#missing[@]} > 0)); then
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ((${#missing_office[@]} > 0)); then
  apt_get install -y -qq "${missing_office[@]}" >/dev/null
fi
