#!/usr/bin/python3
"""One side of a Noise handshake and its transport, by python3-dissononce, driven line by line
over standard input and output (all values in hexadecimal; "-" for none):

  noise_peer.py IK|XXpsk0 initiator|responder <static private> <remote static> <psk> <prologue>

Lines: "write <payload>" -> the message; "read <message>" -> the payload or "error";
"encrypt <plaintext>" / "decrypt <ciphertext>" once the handshake is done; "rs" -> the peer's
static key; "hash" -> the handshake hash."""
import sys

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.private import PrivateKey
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.blake2s import Blake2sHash
from dissononce.processing.handshakepatterns.interactive.IK import IKHandshakePattern
from dissononce.processing.handshakepatterns.interactive.XX import XXHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState
from dissononce.processing.modifiers.psk import PSKPatternModifier


def value(text):
    return None if text == "-" else bytes.fromhex(text)


def main():
    pattern_name, role, static, remote, psk, prologue = sys.argv[1:7]
    pattern = IKHandshakePattern() if pattern_name == "IK" else PSKPatternModifier(0).modify(XXHandshakePattern())
    dh = X25519DH()
    state = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), dh)
    initiator = role == "initiator"
    rs = dh.create_public(value(remote)) if value(remote) else None
    state.initialize(pattern, initiator, value(prologue), s=dh.generate_keypair(PrivateKey(value(static))), rs=rs,
                     psks=[value(psk)] if value(psk) else None)
    send = receive = None
    for line in sys.stdin:
        command, _, argument = line.strip().partition(" ")
        data = bytes.fromhex(argument)
        try:
            if command == "write":
                buffer = bytearray()
                ciphers = state.write_message(data, buffer)
                answer = bytes(buffer).hex()
            elif command == "read":
                buffer = bytearray()
                ciphers = state.read_message(data, buffer)
                answer = bytes(buffer).hex()
            elif command == "encrypt":
                ciphers, answer = None, send.encrypt_with_ad(b"", data).hex()
            elif command == "decrypt":
                ciphers, answer = None, receive.decrypt_with_ad(b"", data).hex()
            elif command == "rs":
                ciphers, answer = None, state.rs.data.hex()
            else:
                ciphers, answer = None, state.symmetricstate.get_handshake_hash().hex()
            if ciphers:
                send, receive = ciphers if initiator else (ciphers[1], ciphers[0])
        except Exception:  # any refusal of the peer's bytes
            answer = "error"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
