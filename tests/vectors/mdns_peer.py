#!/usr/bin/python3
"""The other side of the mDNS interop check, by python3-zeroconf on 127.0.0.1:

  mdns_peer.py <instance to resolve> <own instance> <seconds to hold it>

Resolves "<instance>._quillmere-sync._udp.local." and prints one line "v n e port addresses"
(addresses joined by commas; "unresolved" when it is not found), then registers its own instance
of the type (port 5000, TXT v=10 e=ep-python) and keeps it for the given seconds."""
import socket
import sys
import time

from zeroconf import IPVersion, ServiceInfo, Zeroconf

TYPE = "_quillmere-sync._udp.local."


def main():
    target, own, hold = sys.argv[1], sys.argv[2], float(sys.argv[3])
    zc = Zeroconf(interfaces=["127.0.0.1"], ip_version=IPVersion.V4Only)
    try:
        info = zc.get_service_info(TYPE, f"{target}.{TYPE}", timeout=3000)
        if info is None:
            print("unresolved", flush=True)
        else:
            txt = {k.decode(): (v or b"").decode() for k, v in info.properties.items()}
            print(txt.get("v", "-"), txt.get("n", "-"), txt.get("e", "-"), info.port,
                  ",".join(info.parsed_addresses()), flush=True)
        mine = ServiceInfo(TYPE, f"{own}.{TYPE}", addresses=[socket.inet_aton("127.0.0.1")], port=5000,
                           properties={"v": "10", "e": "ep-python"}, server=f"{own}.local.")
        zc.register_service(mine)
        time.sleep(hold)
        zc.unregister_service(mine)
    finally:
        zc.close()


main()
