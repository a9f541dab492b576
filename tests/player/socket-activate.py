#!/usr/bin/env python3
"""Starts a sound server on demand on a socket made here, as the user's
systemd starts PipeWire's PulseAudio service (pipewire-pulse.socket):

    socket-activate.py PATH PROGRAM [ARGUMENT...]

Makes the Unix socket PATH and listens on it, waits for the first
connection, then starts PROGRAM with the listening socket as its descriptor
3 (LISTEN_FDS=1, LISTEN_PID its own) and keeps its own copy open, as
systemd does. The socket's peer credentials so name this process, not the
server. Ends when PROGRAM ends; a SIGTERM ends PROGRAM first.
"""
import os
import select
import signal
import socket
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, command = sys.argv[1], sys.argv[2:]
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(128)
    # On demand: nothing runs until a client connects.
    select.select([listener], [], [])
    child = os.fork()
    if child == 0:
        os.dup2(listener.fileno(), 3)
        os.set_inheritable(3, True)
        os.environ.update(LISTEN_FDS="1", LISTEN_PID=str(os.getpid()), LISTEN_FDNAMES="pipewire-pulse.socket")
        os.execvp(command[0], command)

    def end(signum, frame):
        os.kill(child, signal.SIGTERM)

    signal.signal(signal.SIGTERM, end)
    os.waitpid(child, 0)


main()
