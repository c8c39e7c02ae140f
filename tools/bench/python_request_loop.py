#!/usr/bin/env python3
"""A plain Python request loop against a loopback fake Open API, the yardstick of the client's CPU.

`--threads` threads, each with its own kept-alive connection, ask for `--count` distinct answers of
`--path` between them and decode each, as a Python program written the obvious way would: with the
standard library's http.client, or with requests (`--library requests`). Every thread first warms
its connection up; the measured part runs from the moment all are ready until the last ends.
Prints one JSON line: the library, the threads, the requests answered and the whole process's CPU
seconds (user and system, every thread) per request in the measured part. Exits 3 when the library
asked for is not installed.
"""

import argparse
import json
import resource
import sys
import threading
import urllib.parse

WARM_UP = 20


def process_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def http_client_asker(base, key, path):
    import gzip
    import http.client

    parts = urllib.parse.urlsplit(base)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    headers = {"accept": "application/json", "x-nxopen-api-key": key, "Accept-Encoding": "gzip, deflate"}
    prefix = parts.path + "/" + path + "?"

    def ask(ocid):
        connection.request("GET", prefix + urllib.parse.urlencode({"ocid": ocid}), headers=headers)
        response = connection.getresponse()
        body = response.read()
        if response.status >= 400:
            raise RuntimeError("HTTP %d" % response.status)
        if response.getheader("Content-Encoding", "") == "gzip":
            body = gzip.decompress(body)
        return json.loads(body)

    return ask


def requests_asker(base, key, path):
    import requests

    session = requests.Session()
    headers = {"accept": "application/json", "x-nxopen-api-key": key}
    url = base + "/" + path

    def ask(ocid):
        response = session.get(url, params={"ocid": ocid}, headers=headers, timeout=30)
        response.raise_for_status()
        return response.json()

    return ask


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", required=True, help="the server address, e.g. http://127.0.0.1:PORT/maplestory/v1")
    parser.add_argument("--key", required=True)
    parser.add_argument("--path", default="character/stat")
    parser.add_argument("--count", type=int, default=8000, help="requests in the measured part, all threads")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--library", choices=("http.client", "requests"), default="http.client")
    args = parser.parse_args()
    if not args.base.startswith(("http://127.", "http://localhost")):
        sys.exit("only a loopback server is asked")
    if args.library == "requests":
        try:
            import requests  # noqa: F401
        except ImportError:
            sys.exit(3)
    make_asker = requests_asker if args.library == "requests" else http_client_asker
    threads = max(1, args.threads)
    each = max(1, args.count // threads)
    ready = threading.Barrier(threads + 1)
    go = threading.Barrier(threads + 1)
    answered = [0] * threads
    failed = []

    def work(slot):
        try:
            ask = make_asker(args.base, args.key, args.path)
            for i in range(WARM_UP):  # imports, the connection, first-use tables
                ask("w%02d%029d" % (slot, i))
        except Exception as error:  # the main thread reports it
            failed.append(error)
            ready.abort()
            return
        ready.wait()
        go.wait()
        for i in range(each):
            if ask("%02d%030d" % (slot, i)):
                answered[slot] += 1

    workers = [threading.Thread(target=work, args=(slot,)) for slot in range(threads)]
    for worker in workers:
        worker.start()
    try:
        ready.wait()
    except threading.BrokenBarrierError:
        for worker in workers:
            worker.join()
        sys.exit("the warm-up failed: %s" % (failed[0] if failed else "unknown"))
    start = process_cpu()
    go.wait()
    for worker in workers:
        worker.join()
    cpu = process_cpu() - start
    total = sum(answered)
    if total < threads * each:
        sys.exit("only %d of %d requests were answered" % (total, threads * each))
    print(json.dumps({"library": args.library, "threads": threads, "answered": total,
                      "cpu_s_per_request": cpu / total}))


if __name__ == "__main__":
    main()
