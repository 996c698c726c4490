#!/usr/bin/python3
"""One side of symmetric SPAKE2 over Ed25519, by python3-spake2, driven line by line (hexadecimal):

  spake2_peer.py <password> <identity>

Lines: "start" -> its message; "finish <message>" -> the key or "error"."""
import sys

from spake2.spake2 import SPAKE2_Symmetric


def main():
    password, identity = (bytes.fromhex(a) for a in sys.argv[1:3])
    side = SPAKE2_Symmetric(password, idSymmetric=identity)
    for line in sys.stdin:
        command, _, argument = line.strip().partition(" ")
        try:
            answer = side.start().hex() if command == "start" else side.finish(bytes.fromhex(argument)).hex()
        except Exception:  # any refusal of the peer's message
            answer = "error"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
