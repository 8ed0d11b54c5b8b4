#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION WORK_DIR
#
# Builds the Debian package from BUILD_DIR with cpack as an administrator would, checks its
# control fields and file list, unpacks it into a scratch root with dpkg -x and runs the
# programs from there: each one's --version, kelvo-admin demo and check, the nightly backup
# script of the systemd unit, the manual pages through man, the desktop entry through
# desktop-file-validate and the package through lintian (no error allowed; warnings shown).
set -uo pipefail
build=$1
version=$2
work=$3

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
step() { echo "== $*"; }

rm -rf "$work"
mkdir -p "$work"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

step "cpack"
# gzip instead of the release's xz: xz over the 140 MB of debug symbols takes three to five
# minutes on a loaded two-core machine, gzip about 20 s; the contents are the same.
start=$SECONDS
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
    >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
echo "cpack took $((SECONDS - start)) s"
deb=$work/kelvo_${version}_amd64.deb
if [ ! -f "$deb" ]; then
  ls -l "$work"
  echo "FAIL: no $deb"
  exit 1
fi
ls -l "$work"/*.deb "$work"/*.ddeb 2>/dev/null

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvo ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# Computed from the programs' libraries, and the fonts named by hand.
for lib in libc6 libqt6widgets6 libqt6printsupport6 libqt6multimedia6 libsodium23 libcups2 fonts-thai-tlwg; do
  [[ ",$depends," =~ [,\ ]$lib[\ ,] ]] || fail "Depends lacks $lib"
done

recommends=$(field Recommends)
for p in qt6-translations-l10n cups; do
  [[ ",$recommends," =~ [,\ ]$p[\ ,] ]] || fail "Recommends lacks $p"
done

step "file list"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected=(
  /usr/bin/kelvo /usr/bin/kelvo-admin /usr/bin/kelvo-scale-sim /usr/bin/kelvo-line-sim
  /usr/share/man/man1/kelvo.1.gz /usr/share/man/man1/kelvo-admin.1.gz
  /usr/share/man/man1/kelvo-scale-sim.1.gz /usr/share/man/man1/kelvo-line-sim.1.gz
  /usr/share/bash-completion/completions/kelvo-admin
  /usr/share/applications/kelvo.desktop
  /usr/share/icons/hicolor/scalable/apps/kelvo.svg
  /usr/lib/systemd/system/kelvo-backup@.service /usr/lib/systemd/system/kelvo-backup@.timer
  /usr/lib/systemd/system/kelvo-publish@.service
  /usr/libexec/kelvo/nightly-backup
  /usr/share/doc/kelvo/copyright /usr/share/doc/kelvo/changelog.gz /usr/share/doc/kelvo/README.md
  /usr/share/doc/kelvo/docs/admin-guide.md /usr/share/doc/kelvo/docs/th/admin-guide.md
  /usr/share/doc/kelvo/docs/nightly-jobs.md
)
for size in 16 22 24 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/kelvo.png"); done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
outside=$(grep -v '^/usr/' "$work/files" | grep -vx '/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
echo "$(grep -vc '/$' "$work/files") files, $(du -k "$deb" | cut -f1) KiB"

step "unpack"
root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
for p in kelvo kelvo-admin kelvo-scale-sim kelvo-line-sim; do
  bin=$root/usr/bin/$p
  if readelf -S "$bin" | grep -q '\.debug_info'; then fail "$p is not stripped"; fi
  out=$("$bin" --version 2>&1)
  [ "$out" = "$p $version" ] || fail "$p --version says '$out', expected '$p $version'"
done
# The debug symbols are in the dbgsym package, found by the programs' build ids.
dbgsym=$work/kelvo-dbgsym_${version}_amd64.ddeb
if [ -f "$dbgsym" ]; then
  id=$(readelf -n "$root/usr/bin/kelvo-admin" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  dpkg-deb -c "$dbgsym" >"$work/dbgsym-files"
  grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$work/dbgsym-files" ||
    fail "kelvo-dbgsym has no debug symbols for kelvo-admin (build id $id)"
fi

step "kelvo-admin demo from the unpacked package"
site="$work/ไซต์ สาธิต"
if "$root/usr/bin/kelvo-admin" demo "$site" >"$work/demo.out" 2>&1; then
  grep -q "log in as ADMIN" "$work/demo.out" || fail "demo printed no log-in: $(cat "$work/demo.out")"
  "$root/usr/bin/kelvo-admin" check "$site" 2>&1 | grep -q "site is sound" || fail "the demo site is not sound"
else
  fail "kelvo-admin demo: $(cat "$work/demo.out")"
fi

step "kelvo-admin in Thai from the unpacked package"
# The catalogue is found beside the program (share/locale next to its bin folder), not at the
# folder the build was configured for.
[ -f "$root/usr/share/locale/th/LC_MESSAGES/kelvo-admin.mo" ] || fail "the package holds no Thai catalogue"
thai=$(LC_ALL=th_TH.UTF-8 LANG=th_TH.UTF-8 LANGUAGE= "$root/usr/bin/kelvo-admin" --help 2>&1 || true)
english=$(LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= "$root/usr/bin/kelvo-admin" --help 2>&1 || true)
[ "$thai" != "$english" ] && printf '%s' "$thai" | grep -q 'ใช้' ||
  fail "kelvo-admin --help under th_TH.UTF-8 is not Thai: $(printf '%s' "$thai" | head -3)"

step "the nightly backup of the systemd unit"
unit=$root/usr/lib/systemd/system/kelvo-backup@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$exec_start" = "/usr/libexec/kelvo/nightly-backup %f" ] || fail "ExecStart is '$exec_start'"
grep -qx 'User=kelvo-jobs' "$unit" || fail "the service does not run as kelvo-jobs"
# The script the unit runs, as the unit runs it (%f: the site's folder), from the package.
# The file is named by the day backed up (yesterday), or by today: both are read from the
# folder afterwards rather than worked out again here, which a run across midnight would miss.
mkdir -p "$work/backups"
if KELVO_BACKUP_DIR=$work/backups "$root/usr/libexec/kelvo/nightly-backup" "$site" >"$work/backup.out" 2>&1; then
  made=$(cd "$work/backups" && ls)
  if [[ "$made" =~ ^kelvo-[0-9]{4}-[0-9]{2}-[0-9]{2}\.dbf$ ]]; then
    "$root/usr/bin/kelvo-admin" dump "$work/backups/$made" >/dev/null 2>&1 ||
      fail "the nightly backup $made cannot be read back"
  else
    fail "the nightly backup made '$made', not one kelvo-YYYY-MM-DD.dbf"
  fi
else
  fail "nightly-backup: $(cat "$work/backup.out")"
fi
# Again without a folder of its own: the site's backup folder, today's name, replaced.
before=$(cd "$site/backup" && ls)
for run in 1 2; do
  "$root/usr/libexec/kelvo/nightly-backup" "$site" >"$work/backup.out" 2>&1 ||
    fail "nightly-backup into the site's backup folder (run $run): $(cat "$work/backup.out")"
done
made=$(cd "$site/backup" && ls | grep -vxF -- "$before" || true)
[ -n "$made" ] || fail "nothing new in the site's backup folder"
for f in $made; do
  [[ "$f" =~ ^[0-9]{8}\.dbf$ ]] || fail "the site's backup folder got $f, not a ddmmyyyy.dbf"
done
if command -v systemd-analyze >/dev/null; then
  # The units as systemd reads them, the script's path pointed into the scratch root.
  mkdir -p "$work/units"
  sed "s|/usr/libexec/|$root/usr/libexec/|" "$unit" >"$work/units/kelvo-backup@.service"
  cp "$root/usr/lib/systemd/system/kelvo-backup@.timer" "$work/units/"
  publish=$root/usr/lib/systemd/system/kelvo-publish@.service
  grep -q '^ExecStart=/usr/bin/kelvo-admin publish %f --db ${KELVO_DB} --token-file ${KELVO_TOKEN_FILE} ' "$publish" ||
    fail "the publish service does not run kelvo-admin publish with a token file"
  sed "s|/usr/bin/|$root/usr/bin/|" "$publish" >"$work/units/kelvo-publish@.service"
  (cd "$work/units" && systemd-analyze verify --man=no kelvo-backup@srv-kelvo.timer kelvo-backup@srv-kelvo.service \
    kelvo-publish@srv-kelvo.service) ||
    fail "systemd-analyze verify"
fi

step "manual pages"
for page in kelvo kelvo-admin kelvo-scale-sim kelvo-line-sim; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >"$work/$page.txt")
  [ -z "$warnings" ] || fail "man $page: $warnings"
  grep -q "^NAME" "$work/$page.txt" || fail "man $page shows no NAME section"
done
# Every command of kelvo-admin --help has its entry in the manual page.
for c in $("$root/usr/bin/kelvo-admin" --help | sed -n 's/^  kelvo-admin \([a-z][a-z-]*\).*/\1/p' | sort -u); do
  grep -Eq "^       $c( |$)" "$work/kelvo-admin.txt" || fail "man kelvo-admin has no entry for $c"
done

step "desktop entry"
desktop=$root/usr/share/applications/kelvo.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -q '^Name\[th\]=' "$desktop" || fail "the desktop entry has no Thai name"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the desktop entry runs '$exec_line', which the package lacks"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon in hicolor"
for size in 16 48 256; do
  got=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png")
  [[ "$got" == *"$size x $size"* ]] || fail "the ${size}x${size} icon is $got"
done
bash -n "$root/usr/share/bash-completion/completions/kelvo-admin" || fail "the completion is not valid bash"

step "lintian"
start=$SECONDS
# Informational tags too, so that the log shows everything lintian has to say; only errors fail.
lintian --display-info "$deb" >"$work/lintian.txt" 2>&1
rc=$?
echo "lintian took $((SECONDS - start)) s"
cat "$work/lintian.txt"
if [ "$rc" -ne 0 ] && [ "$rc" -ne 2 ]; then fail "lintian could not check the package (exit $rc)"; fi
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
rm -rf "$work"
echo "package test passed"
