#!/bin/sh
# kelvo-admin publish on a million weighings into a private PostgreSQL server: the first
# publish, a publish with nothing changed, and one with 1,000 weighings changed; elapsed
# seconds and peak memory of each. Usage: bench/headoffice_publish.sh BUILD_DIR (as root:
# the server runs as the account postgres; or as any other user, who runs it as themselves).
set -eu
BUILD=${1:-build}
ADMIN=$(realpath "$BUILD/tools/kelvo-admin")
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
WORK=$(mktemp -d /tmp/kelvo-hq-bench-XXXXXX)
chmod 755 "$WORK"
as_server() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=postgres --regid=postgres --clear-groups "$@"; else "$@"; fi; }
[ "$(id -u)" = 0 ] && chown postgres:postgres "$WORK"
PORT=$((30000 + $$ % 20000))
as_server "$PGBIN/initdb" -D "$WORK/data" -U kelvo --auth=trust -E UTF8 --no-locale --no-sync >/dev/null
as_server "$PGBIN/pg_ctl" -D "$WORK/data" -w -l "$WORK/log" -o "-k $WORK -c listen_addresses='' -p $PORT" start >/dev/null
trap 'as_server "$PGBIN/pg_ctl" -D "$WORK/data" -w -m fast stop >/dev/null; rm -rf "$WORK"' EXIT
DB="host=$WORK port=$PORT user=kelvo dbname=postgres"

mkdir "$WORK/site" && chmod 755 "$WORK/site"
PASSWORD=$("$ADMIN" demo "$WORK/site/s" 2>/dev/null | sed -n 's/.*ADMIN (all rights) with password \([A-Z0-9]*\).*/\1/p')
# The demo's weighings repeated to a million, each with a ticket number of its own.
python3 - "$WORK/site/s/WData.DBF" <<'PY'
import struct, sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
n, hl, rl = struct.unpack_from('<I', b, 4)[0], struct.unpack_from('<H', b, 8)[0], struct.unpack_from('<H', b, 10)[0]
off, i, fields = 1, 32, {}
while b[i] != 0x0D:
    fields[b[i:i + 11].split(b'\0')[0].decode()] = (off, b[i + 16]); off += b[i + 16]; i += 32
o, w = fields['TICKET1']
recs = [bytes(b[hl + k * rl:hl + (k + 1) * rl]) for k in range(n)]
with open(p, 'wb') as f:
    head = bytearray(b[:hl]); struct.pack_into('<I', head, 4, 1000000); f.write(head)
    for k in range(1000000):
        r = bytearray(recs[k % n]); r[o:o + w] = ('%010d' % (k + 1)).encode(); f.write(r)
    f.write(b'\x1a')
PY
run() {
  /usr/bin/time -f "$1: %e s, %M KB" sh -c "echo $PASSWORD | '$ADMIN' publish '$WORK/site/s' --db '$DB' --site BENCH --user ADMIN >/dev/null 2>&1"
}
run "first publish of 1,000,000 weighings"
run "nothing changed"
python3 - "$WORK/site/s/WData.DBF" <<'PY'
import struct, sys
with open(sys.argv[1], 'r+b') as f:
    b = f.read(4096)
    hl, rl = struct.unpack_from('<H', b, 8)[0], struct.unpack_from('<H', b, 10)[0]
    off, i = 1, 32
    while b[i] != 0x0D:
        if b[i:i + 11].split(b'\0')[0] == b'REMARK1': o, w = off, b[i + 16]
        off += b[i + 16]; i += 32
    for k in range(1000):
        f.seek(hl + k * 997 * rl + o); f.write(('changed %d' % k).ljust(w).encode())
PY
run "1,000 weighings changed"
