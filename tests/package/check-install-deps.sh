#!/usr/bin/env bash
# What scripts/install-deps.sh tells a user who is not root, on a machine that has none of
# a set's packages and not the tests' locale: apt-get's command with the options root's
# run uses (no recommended packages), the locale's commands for the sets that run the
# tests, and a failure.
#
#     check-install-deps.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# An empty dpkg database and no compiled locales, which dpkg-query and the C library read
# from these folders instead of the machine's.
mkdir -p "$scratch/dpkg" "$scratch/locales"
touch "$scratch/dpkg/status"
chmod -R a+rX "$scratch"
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
for set in run test; do
  status=0
  out=$("${as_user[@]}" env DPKG_ADMINDIR="$scratch/dpkg" LOCPATH="$scratch/locales" \
    bash -s "$set" <"$source/scripts/install-deps.sh" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "install-deps.sh $set as a user: status $status, not 1: $out"
  grep -Eq '^  sudo apt-get update && sudo apt-get install -y --no-install-recommends( [a-z0-9.+-]+)+$' <<<"$out" ||
    fail "install-deps.sh $set as a user does not show root's apt-get command: $out"
  locale_line="  echo 'en_GB.UTF-8 UTF-8' | sudo tee -a /etc/locale.gen && sudo locale-gen"
  if [ "$set" = test ]; then
    grep -Fqx "$locale_line" <<<"$out" || fail "install-deps.sh test does not say how to make the locale: $out"
    grep -qw mount <<<"$out" && grep -qw locales <<<"$out" || fail "the test set lacks mount or locales: $out"
  else
    grep -q locale-gen <<<"$out" && fail "install-deps.sh run asks for the tests' locale: $out"
  fi
done
echo "install-deps.sh shows a user root's own commands"
