#!/usr/bin/env python3
"""A plain Python request loop against the loopback fake Open API, the yardstick of the client's CPU.

One kept-alive session asks for `--count` distinct character/basic answers one after another and
decodes each, as a Python program written the obvious way would (requests, or the standard
library's http.client where requests is not installed). Prints one JSON line: the library used,
the requests answered and the process's CPU seconds per request.
"""

import argparse
import json
import sys
import time
import urllib.parse


def loop_requests(base, key, count):
    import requests

    session = requests.Session()
    headers = {"accept": "application/json", "x-nxopen-api-key": key}
    url = base + "/character/basic"
    answered = 0
    for i in range(count):
        response = session.get(url, params={"ocid": "%032d" % i}, headers=headers, timeout=30)
        response.raise_for_status()
        if response.json():
            answered += 1
    return answered


def loop_http_client(base, key, count):
    import gzip
    import http.client

    parts = urllib.parse.urlsplit(base)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    headers = {"accept": "application/json", "x-nxopen-api-key": key, "Accept-Encoding": "gzip, deflate"}
    answered = 0
    for i in range(count):
        connection.request("GET", parts.path + "/character/basic?" + urllib.parse.urlencode({"ocid": "%032d" % i}),
                           headers=headers)
        response = connection.getresponse()
        body = response.read()
        if response.status >= 400:
            raise RuntimeError("HTTP %d" % response.status)
        if response.getheader("Content-Encoding", "") == "gzip":
            body = gzip.decompress(body)
        if json.loads(body):
            answered += 1
    return answered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", required=True, help="the server address, e.g. http://127.0.0.1:PORT/maplestory/v1")
    parser.add_argument("--key", required=True)
    parser.add_argument("--count", type=int, default=2000)
    args = parser.parse_args()
    if not args.base.startswith(("http://127.", "http://localhost")):
        sys.exit("only a loopback server is asked")
    try:
        import requests  # noqa: F401

        library, loop = "requests", loop_requests
    except ImportError:
        library, loop = "http.client", loop_http_client
    loop(args.base, args.key, min(args.count, 50))  # warm-up: imports, the connection
    start = time.process_time()
    answered = loop(args.base, args.key, args.count)
    cpu = time.process_time() - start
    print(json.dumps({"library": library, "answered": answered, "cpu_s_per_request": cpu / max(1, answered)}))


if __name__ == "__main__":
    main()
