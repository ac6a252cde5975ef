#!/usr/bin/env python3
"""A TCP proxy in front of the test database that breaks the link at a commit, once, when armed:

    tests/cut_proxy.py TARGET_PORT ARM_FILE [refuse|ignore]

Prints its port once it listens. When ARM_FILE exists and a client sends COMMIT (alone or ending a
text of several statements), the proxy reads the file's first word and removes the file:
  lost   - the COMMIT never reaches the server; both sides are closed (the server rolls back)
  reply  - the COMMIT reaches the server, which commits; the answer never reaches the client
  reply-away - as reply, and for 8 s after it no new connection gets through (the server away)
  answered-away - the COMMIT is done and answered; then every link is cut and for 8 s no new
                  connection gets through (the server gone right after the commit)
  refused - the COMMIT reaches the server, which commits; the client is answered error 1180, as a
            cluster node cut off from the others answers a commit it had already sent to them
  refused-rolled-back - the server gets ROLLBACK in the COMMIT's place; the client is answered 1180
                        (after the file's further words, SQL, have been run as root: another
                        workstation's write meanwhile)
  rolled-back-told-done - the server gets ROLLBACK in the COMMIT's place and the client its answer,
                          an OK like the commit's (after the SQL, as above): a cluster node that
                          rolled the transaction back for another node's commit of the same rows
                          and answered every statement of the text as done
  read-after-commit-refused - the COMMIT is done and answered; the statement after it in the text
                              is answered error 1047 (a node that left the primary component
                              just after the commit)
While a file named ARM_FILE.non-primary exists, the proxy answers every statement but SET and SHOW
with error 1047, as a cluster node outside the primary component does (nothing reaches the server).
Every other byte passes unchanged, before and after, except with a third argument, a proxy that
will not have several statements in one text (a pooler, a hardened front): the capability is taken
out of each client's handshake, and a request to turn it on is
  refuse - answered with an error, never reaching the server
  ignore - turned into a request to turn it off (the server then refuses such texts, error 1064)
"""
import os
import socket
import subprocess
import sys
import threading
import time

target_port = int(sys.argv[1])
away = {'until': 0}
links = []   # every (client, server) pair, to cut them all at once
arm_file = sys.argv[2]
multi = sys.argv[3] if len(sys.argv) > 3 else None
CLIENT_MULTI_STATEMENTS = 1 << 16
COM_SET_OPTION = b'\x1b'
NOT_PRIMARY = b'\xff' + (1047).to_bytes(2, 'little') + b'#08S01' + b'WSREP has not yet prepared node for application use'
MULTI_REFUSAL = b'\xff' + (1235).to_bytes(2, 'little') + b'#42000' + b"multi statements are not supported here"


def take_arm():
    """The armed mode and the SQL after it ("" when none)."""
    try:
        with open(arm_file) as f:
            words = f.read().split(None, 1)
        os.remove(arm_file)
        return words[0], (words[1] if len(words) > 1 else '')
    except (OSError, IndexError):
        return None, ''


def run_as_root(sql):
    subprocess.run(['mariadb', '--no-defaults', '-uroot', '--socket=' + os.environ['VARDEX_TEST_DB_SOCKET'],
                    '--default-character-set=utf8mb4', 'sorev', '-e', sql], check=True)


def close(*socks):
    for s in socks:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


REFUSAL = b'\xff' + (1180).to_bytes(2, 'little') + b'#HY000' + b'Got error 6 "No such device or address" during COMMIT'
MORE_RESULTS = 0x0008


def lenenc_end(payload, at):
    """Where the length-encoded integer at `at` ends."""
    first = payload[at]
    return at + {0xfc: 3, 0xfd: 4, 0xfe: 9}.get(first, 1)


class Answers:
    """Follows a text's answers packet by packet: OK and error packets, and result sets (column
    count, columns, rows, with or without the EOF between columns and rows). Tells the packet that
    ends one statement's answer, and whether more of the text's answers follow it."""

    def __init__(self):
        self.columns = None   # columns still to come of a result set; None: between answers
        self.rows = False

    def end(self, payload):
        """None while a result set goes on; else True when more answers follow, False at the last."""
        first = payload[:1]
        if self.columns is None:
            if first == b'\xff':
                return False
            if first == b'\x00':
                return self.status(payload)
            self.columns, self.rows = payload[0] if payload[0] < 0xfb else int.from_bytes(
                payload[1:lenenc_end(payload, 0)], 'little'), False
            return None
        if self.columns > 0:
            self.columns -= 1
            return None
        if first == b'\xfe' and len(payload) == 5 and not self.rows:
            self.rows = True   # the EOF between columns and rows (a client that wants it)
            return None
        if first == b'\xff' or (first == b'\xfe' and len(payload) < 0xffffff):   # a row never starts so
            self.columns = None
            return False if first == b'\xff' else self.status(payload)
        self.rows = True
        return None

    @staticmethod
    def status(payload):
        if len(payload) == 5:   # an EOF packet: warnings, then status
            flags = int.from_bytes(payload[3:5], 'little')
        else:
            at = lenenc_end(payload, lenenc_end(payload, 1))
            flags = int.from_bytes(payload[at:at + 2], 'little')
        return bool(flags & MORE_RESULTS)


def server_to_client(server, client, state):
    buffer = b''
    try:
        while True:
            data = server.recv(65536)
            if not data or state['cut']:
                break
            if state['away_after_answer']:
                # passed on up to the last answer of the text that commits, then every link cut
                buffer += data
                out, done = b'', False
                while not done and len(buffer) >= 4:
                    length = int.from_bytes(buffer[:3], 'little')
                    if len(buffer) < 4 + length:
                        break
                    packet, buffer = buffer[:4 + length], buffer[4 + length:]
                    out += packet
                    done = state['answers'].end(packet[4:]) is False
                client.sendall(out)
                if done:
                    away['until'] = time.time() + 8
                    for pair in list(links):
                        close(*pair)
                    break
                continue
            if not state['refuse']:
                client.sendall(data)
                continue
            # the answers to the refused text: the commit's replaced by the refusal, which ends the
            # text for the client (the answers after it are not passed on)
            buffer += data
            out = b''
            while state['refuse'] and len(buffer) >= 4:
                length = int.from_bytes(buffer[:3], 'little')
                if len(buffer) < 4 + length:
                    break
                packet, buffer = buffer[:4 + length], buffer[4 + length:]
                end = state['answers'].end(packet[4:])
                if end is None:
                    if not state['swallow']:
                        out += packet
                    continue
                if state['answered'] == state['refuse_at'] and not state['swallow']:
                    out += len(state['refusal']).to_bytes(3, 'little') + packet[3:4] + state['refusal']
                    state['swallow'] = True
                elif not state['swallow']:
                    out += packet
                state['answered'] += 1
                if end is False:   # the text's last answer
                    state['refuse'] = state['swallow'] = False
            if not state['refuse']:
                out += buffer
                buffer = b''
            while state['hold']:
                time.sleep(0.01)
            client.sendall(out)
    except OSError:
        pass
    close(server, client)


def client_to_server(client, server, state):
    buffer = b''
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            buffer += data
            # whole packets: 3-byte length, sequence number, payload
            while len(buffer) >= 4:
                length = int.from_bytes(buffer[:3], 'little')
                if len(buffer) < 4 + length:
                    break
                packet, buffer = buffer[:4 + length], buffer[4 + length:]
                payload = packet[4:]
                if multi and packet[3] == 1 and len(payload) >= 4:   # the client's handshake
                    flags = int.from_bytes(payload[:4], 'little') & ~CLIENT_MULTI_STATEMENTS
                    payload = flags.to_bytes(4, 'little') + payload[4:]
                    packet = packet[:4] + payload
                if multi and payload[:1] == COM_SET_OPTION and payload[1:3] == b'\x00\x00':
                    if multi == 'refuse':
                        client.sendall(len(MULTI_REFUSAL).to_bytes(3, 'little') + bytes([packet[3] + 1]) + MULTI_REFUSAL)
                        continue
                    payload = COM_SET_OPTION + b'\x01\x00'
                    packet = packet[:4] + payload
                # a text or a statement to prepare, on a node outside the primary component
                if payload[:1] in (b'\x03', b'\x16') and os.path.exists(arm_file + '.non-primary'):
                    words = payload[1:].lstrip().split(None, 1)
                    if not words or words[0].upper() not in (b'SET', b'SHOW'):
                        client.sendall(len(NOT_PRIMARY).to_bytes(3, 'little') + bytes([(packet[3] + 1) & 0xff]) + NOT_PRIMARY)
                        continue
                # COMMIT on its own, or one of several statements sent as one text
                statements = payload[1:].split(b';') if payload[:1] == b'\x03' else []
                commits = [i for i, st in enumerate(statements) if st.strip().upper() == b'COMMIT']
                if commits:
                    mode, sql = take_arm()
                    if mode == 'lost':
                        state['cut'] = True
                        close(client, server)
                        return
                    if mode == 'answered-away':
                        state['away_after_answer'] = True
                    if mode == 'read-after-commit-refused':
                        state.update(refuse=True, refuse_at=commits[-1] + 1, answered=0, swallow=False, refusal=NOT_PRIMARY)
                    if mode in ('reply', 'reply-away'):
                        if mode == 'reply-away':
                            away['until'] = time.time() + 8
                        state['cut'] = True
                        server.sendall(packet)
                        time.sleep(0.5)   # the server commits; its answer is dropped
                        close(client, server)
                        return
                    if mode in ('refused', 'refused-rolled-back', 'rolled-back-told-done'):
                        if mode != 'refused':
                            statements[commits[-1]] = statements[commits[-1]].upper().replace(b'COMMIT', b'ROLLBACK')
                            payload = b'\x03' + b';'.join(statements)
                            packet = len(payload).to_bytes(3, 'little') + packet[3:4] + payload
                        # the commit's answer refused; what the server answers after it never reaches the client
                        state.update(refuse=mode != 'rolled-back-told-done', refuse_at=commits[-1], answered=0, swallow=False,
                                     refusal=REFUSAL)
                        if sql:
                            state['hold'] = True
                            server.sendall(packet)
                            time.sleep(0.3)   # rolled back: its locks are gone
                            run_as_root(sql)
                            state['hold'] = False
                            continue
                server.sendall(packet)
    except OSError:
        pass
    close(client, server)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
while True:
    client, _ = listener.accept()
    if time.time() < away['until']:
        close(client)
        continue
    server = socket.create_connection(('127.0.0.1', target_port))
    links.append((client, server))
    state = {'cut': False, 'refuse': False, 'refuse_at': 0, 'answered': 0, 'swallow': False, 'refusal': REFUSAL, 'hold': False,
             'away_after_answer': False, 'answers': Answers()}
    threading.Thread(target=client_to_server, args=(client, server, state), daemon=True).start()
    threading.Thread(target=server_to_client, args=(server, client, state), daemon=True).start()
