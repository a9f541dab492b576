#!/usr/bin/env python3
"""Plays a movie and gives it a user's commands at set times, noting when
each was sent on the monotonic clock (as sync-probe notes its own):

    drive-commands.py KIND EVENTS SCRIPT -- COMMAND [ARGUMENT...]

KIND is how COMMAND takes its commands: `lines` (zemb-play --commands: one
a line on standard input) or `mpv` (mpv's JSON IPC; COMMAND must carry
--input-ipc-server=PATH). SCRIPT is a list of steps separated by ";",
"wait MS" or "send TEXT", TEXT one of zemb-play's commands: play, pause,
stop, "seek PCT", "volume PCT". EVENTS gets one line per command sent,
"NANOSECONDS send TEXT", which the measuring scripts of tests/player read
beside the recording of the sink's monitor. At the end COMMAND is told to
quit and, if it does not end within 10 s, ended. Exits 0 when each
command could be sent.
"""
import json
import os
import socket
import subprocess
import sys
import time


def mpv_message(text):
    """zemb-play's command as mpv's JSON command."""
    words = text.split()
    if words[0] == "pause":
        return ["set_property", "pause", True]
    if words[0] == "play":
        return ["set_property", "pause", False]
    if words[0] == "stop":
        return ["stop"]
    if words[0] == "quit":
        return ["quit"]
    if words[0] == "seek":
        return ["seek", float(words[1]), "absolute-percent"]
    if words[0] == "volume":
        return ["set_property", "volume", float(words[1])]
    raise ValueError("unknown command " + text)


class Player:
    def __init__(self, kind, command):
        self.kind = kind
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE if kind == "lines" else subprocess.DEVNULL)
        self.connection = None
        if kind == "mpv":
            path = next(a.split("=", 1)[1] for a in command if a.startswith("--input-ipc-server="))
            for _ in range(300):
                try:
                    self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self.connection.connect(path)
                    break
                except OSError:
                    self.connection = None
                    time.sleep(0.1)
            if self.connection is None:
                raise RuntimeError("mpv's IPC socket did not appear")

    def send(self, text):
        try:
            if self.kind == "lines":
                self.process.stdin.write((text + "\n").encode())
                self.process.stdin.flush()
            else:
                self.connection.sendall((json.dumps({"command": mpv_message(text)}) + "\n").encode())
            return True
        except OSError:
            return False

    def end(self):
        self.send("quit")
        if self.kind == "lines":
            try:
                self.process.stdin.close()
            except OSError:
                pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--" or sys.argv[1] not in ("lines", "mpv"):
        print(__doc__)
        return 2
    kind, events_path, script = sys.argv[1:4]
    player = Player(kind, sys.argv[5:])
    failed = False
    with open(events_path, "w") as events:
        for step in (s.strip() for s in script.split(";")):
            if not step:
                continue
            word, _, rest = step.partition(" ")
            if word == "wait":
                time.sleep(int(rest) / 1000)
            elif word == "send":
                sent = time.monotonic_ns()
                failed |= not player.send(rest)
                events.write("%d send %s\n" % (sent, rest))
                events.flush()
        events.write("%d send quit\n" % time.monotonic_ns())
    player.end()
    return 1 if failed else 0


if __name__ == "__main__":
    os.environ.setdefault("PYTHONDONTWRITEBYTECODE", "1")
    sys.exit(main())
