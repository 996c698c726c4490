#!/usr/bin/python3
"""Writes spake2_vectors.json: the known answers of Debian's python3-spake2 (its test_compat
vectors) for the symmetric mode over Ed25519, with the entropy its deterministic generator hands
each side, so that the C++ known-answer test can replay them; and the point S of the symmetric
mode, made by the package from its seed "symmetric".

Usage: tests/vectors/make_spake2_vectors.py (run by Debian's own python3, which has spake2)."""
import json
import pathlib

from spake2 import ed25519_group
from spake2.spake2 import SPAKE2_Symmetric
from spake2.test.common import PRG
from spake2.test.test_compat import P2S_TEST_VECTORS


class Recorded:
    """The package's generator, keeping what it gave."""

    def __init__(self, seed):
        self.prg = PRG(seed)
        self.given = b""

    def __call__(self, count):
        data = self.prg(count)
        self.given += data
        return data


def main():
    group = ed25519_group.Ed25519Group
    e1, e2 = Recorded(b"1"), Recorded(b"2")
    s1 = SPAKE2_Symmetric(b"password", entropy_f=e1)
    s2 = SPAKE2_Symmetric(b"password", entropy_f=e2)
    m1, m2 = s1.start(), s2.start()
    k1, k2 = s1.finish(m2), s2.finish(m1)
    # The answers test_compat.py holds for this exchange.
    assert m1.hex() == "5308f692d38c4034ad6e2e1054c469ca1dbe990bcaec4bbd3ad78c7d968eadd0b3"
    assert m2.hex() == "5329e2d5f9b7a53e609204115c6458921b0bb27419ce82a27679fc5961002897df"
    assert k1 == k2 and k1.hex() == "9c4fccaa3f0740615cee6fd10ed5d3a311b91b5bdc65f53e4ea7cb2fe8aa96eb"
    out = {
        "generator": "python3-spake2",
        "symmetric": {"password": b"password".hex(), "identity": "",
                      "entropy1": e1.given.hex(), "entropy2": e2.given.hex(),
                      "message1": m1.hex(), "message2": m2.hex(), "key": k1.hex()},
        "passwordToScalar": [{"password": v["pw_hex"], "scalar": v["bytes_hex"]}
                             for v in P2S_TEST_VECTORS if v["group"] == "Ed25519"],
        "symmetricPointS": group.arbitrary_element(b"symmetric").to_bytes().hex(),
    }
    path = pathlib.Path(__file__).with_name("spake2_vectors.json")
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
