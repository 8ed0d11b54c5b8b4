#!/usr/bin/env bash
# completion_test.sh COMPLETION_FILE KELVO_ADMIN
#
# Completes kelvo-admin command lines with the installed completion, as bash does on Tab:
# the words typed so far in COMP_WORDS, the completion function called, its answers read
# from COMPREPLY. KELVO_ADMIN is the program completed (its --help texts feed the commands,
# options and tables).
set -uo pipefail
completion=$1
admin=$2

# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p "sites/ไซต์ หลัก" sites/second
touch sites/old-backup.dbf sites/notes.txt

failures=0
# complete WORD... : the completions offered for the last word (the one being typed).
complete_line() {
  COMP_WORDS=("$admin" "$@")
  COMP_CWORD=$(($# ))
  COMPREPLY=()
  _kelvo_admin
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
# expect "WORDS" "completions, one per line": the completions must be exactly these.
expect() {
  local words=$1 want=$2 got
  # shellcheck disable=SC2086
  got=$(eval "complete_line $words")
  if [ "$got" != "$want" ]; then
    echo "FAIL: kelvo-admin $words<Tab>"
    echo "  expected: $(echo "$want" | tr '\n' ' ')"
    echo "  got:      $(echo "$got" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
}
# expect_has "WORDS" COMPLETION...: each must be among the completions.
expect_has() {
  local words=$1 got
  shift
  got=$(eval "complete_line $words")
  for w in "$@"; do
    if ! grep -qxF -- "$w" <<<"$got"; then
      echo "FAIL: kelvo-admin $words<Tab> does not offer $w (offers: $(echo "$got" | tr '\n' ' '))"
      failures=$((failures + 1))
    fi
  done
}

# Commands, with and without a start typed.
expect "ba" "backup"
expect "codes" $'codes-backup\ncodes-restore'
expect_has "''" init check dump import report backup restore purge token workstation transfer weigh
expect "--v" "--version"
# Folders for the site, Thai names and spaces included; not plain files.
expect "check sites/" $'sites/second\nsites/ไซต์ หลัก'
expect "check sites/ไ" "sites/ไซต์ หลัก"
# dump takes a backup file too.
expect "dump sites/" $'sites/old-backup.dbf\nsites/second\nsites/ไซต์ หลัก'
# Options of the command being completed, wherever they stand.
expect "backup sites/second --f" $'--file\n--force\n--from'
expect "backup --" $'--file\n--force\n--from\n--help\n--to'
expect_has "report sites/second DAILY --t" --to --token --token-file --trucks --types --time-from
# The value of an option that takes few.
expect "audit sites/second --format ''" "legacy"
expect "ticket sites/second 123 --mode ''" $'1\n2'
# Table names after the site, for dump, import and transfer line; not before it.
expect "dump sites/second W" "WData"
expect "dump --order 2 sites/second Tr" "TruckDT"
expect "import sites/second C" $'Cartype\nCompany'
expect "transfer line sites/second U" "Userlist"
expect "transfer pu" "pull"
expect "transfer pull sites/sec" "sites/second"
# Nothing to offer where a code, a date or a number goes.
expect "backup sites/second --from ''" ""
expect "user sites/second --user ''" ""
# Files where a file goes.
expect "restore sites/second sites/old" "sites/old-backup.dbf"
expect "report sites/second DAILY --csv sites/n" "sites/notes.txt"

if [ "$failures" -ne 0 ]; then
  echo "$failures completion(s) wrong"
  exit 1
fi
echo "completion test passed"
