#!/usr/bin/python3
"""Writes noise_vectors.json: Noise handshakes and transport messages computed by an independent
implementation (Debian's python3-dissononce), with fixed static and ephemeral keys, for the two
patterns the sync protocol uses. The C++ known-answer test replays them.

Usage: tests/vectors/make_noise_vectors.py (run by Debian's own python3, which has dissononce)."""
import json
import pathlib

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.dh.private import PrivateKey
from dissononce.extras.dh.dangerous.dh_nogen import NoGenDH
from dissononce.hash.blake2s import Blake2sHash
from dissononce.processing.handshakepatterns.interactive.IK import IKHandshakePattern
from dissononce.processing.handshakepatterns.interactive.XX import XXHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState
from dissononce.processing.modifiers.psk import PSKPatternModifier

SESSION_PROLOGUE = b"quillmere sync session v1"
PAIRING_LABEL = b"quillmere sync pairing v1"


def key(byte):
    return bytes((byte + i) % 256 for i in range(32))


def side(ephemeral):
    dh = NoGenDH(X25519DH(), PrivateKey(ephemeral))
    return HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), dh)


def run(name, pattern, prologue, payloads, psk=None, pre_known=False):
    keys = {"initiatorStatic": key(0x01), "responderStatic": key(0x41),
            "initiatorEphemeral": key(0x81), "responderEphemeral": key(0xc1)}
    x = X25519DH()
    s_i = x.generate_keypair(PrivateKey(keys["initiatorStatic"]))
    s_r = x.generate_keypair(PrivateKey(keys["responderStatic"]))
    initiator, responder = side(keys["initiatorEphemeral"]), side(keys["responderEphemeral"])
    psks = [psk] if psk else None
    initiator.initialize(pattern, True, prologue, s=s_i, rs=s_r.public if pre_known else None, psks=psks)
    responder.initialize(pattern, False, prologue, s=s_r, psks=list(psks) if psks else None)
    messages, result = [], None
    for i, payload in enumerate(payloads):
        writer, reader = (initiator, responder) if i % 2 == 0 else (responder, initiator)
        buffer = bytearray()
        written = writer.write_message(payload, buffer)
        read_payload = bytearray()
        read = reader.read_message(bytes(buffer), read_payload)
        assert bytes(read_payload) == payload
        messages.append({"payload": payload.hex(), "message": bytes(buffer).hex()})
        result = (written, read) if i % 2 == 0 else (read, written)
    (i_send, i_recv), (r_recv, r_send) = result[0], result[1]
    h = initiator.symmetricstate.get_handshake_hash()
    assert h == responder.symmetricstate.get_handshake_hash()
    # The split keys; dissononce keeps them in its private field.
    split = {"initiatorSendKey": i_send._key.hex(), "responderSendKey": r_send._key.hex()}
    transport = []
    for i, text in enumerate([b"first from the initiator", b"first from the responder",
                              b"second from the initiator", b""]):
        sender, receiver, direction = ((i_send, r_recv, "initiator") if i % 2 == 0 else (r_send, i_recv, "responder"))
        ciphertext = sender.encrypt_with_ad(b"", text)
        assert receiver.decrypt_with_ad(b"", ciphertext) == text
        transport.append({"from": direction, "plaintext": text.hex(), "ciphertext": ciphertext.hex()})
    out = {"protocol": name, "prologue": prologue.hex(), "messages": messages, "handshakeHash": h.hex(),
           "transport": transport, **split}
    out.update({k: v.hex() for k, v in keys.items()})
    out["initiatorStaticPublic"] = s_i.public.data.hex()
    out["responderStaticPublic"] = s_r.public.data.hex()
    if psk:
        out["psk"] = psk.hex()
    return out


def main():
    vectors = [
        run("Noise_IK_25519_ChaChaPoly_BLAKE2s", IKHandshakePattern(), SESSION_PROLOGUE,
            [b'{"protocol":10,"minProtocol":6}', b"the responder's hello"], pre_known=True),
        run("Noise_XXpsk0_25519_ChaChaPoly_BLAKE2s", PSKPatternModifier(0).modify(XXHandshakePattern()),
            PAIRING_LABEL, [b"", b"the offerer's device", b"the joiner's device"], psk=key(0x20)),
    ]
    path = pathlib.Path(__file__).with_name("noise_vectors.json")
    path.write_text(json.dumps({"generator": "python3-dissononce", "vectors": vectors}, indent=1) + "\n")


if __name__ == "__main__":
    main()
