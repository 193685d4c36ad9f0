#!/usr/bin/env python3
# A hostile relay for the memory measurement (bench/README.md, section "Memory"): it
# floods every connection with pings (type 10) as fast as the connection takes them and
# never reads what the client writes.
#   bench/ping_flood.py [PORT]        (default 47397)
import socket
import struct
import sys
import threading
import zlib


def frame(kind, payload):
    head = struct.pack('<HB', len(payload), kind) + payload
    return head + struct.pack('<I', zlib.crc32(head) & 0xFFFFFFFF)


PINGS = frame(10, b'\x01\x02\x03') * 100000


def serve(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    try:
        while True:
            conn.sendall(PINGS)
    except OSError:
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 47397
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(('127.0.0.1', port))
    srv.listen(16)
    print('listening on 127.0.0.1:%d' % port, flush=True)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


main()
