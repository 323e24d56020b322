#!/usr/bin/env python3
"""Serves a directory of web pages on 127.0.0.1, and checks a page in
headless Chromium.

usage: web-page.py serve DIR PAGE [--port N]
       web-page.py check DIR PAGE (--title TEXT | --console TEXT)
                         [--frames PREFIX] [--timeout SECONDS]

"serve" prints the page's address and serves DIR until interrupted (PORT 0,
the default, takes a free port).

"check" serves DIR on a free port for as long as it takes, opens PAGE in
headless Chromium and passes when, once the page has run, its title is
TEXT (--title) or a line its console printed is TEXT (--console).  The page
runs on virtual time (--virtual-time-budget), so its timers fire as soon as
nothing else is pending, and the check ends within SECONDS (default 300) of
real time.  With --frames, every img#frame-NAME of the page holding a PNG
data URL is written to PREFIX-NAME.png.  On failure the title, the page's
#log and the console's lines are printed.

Chromium is ZELKIT_CHROMIUM, else the first of chromium, chromium-browser,
google-chrome on PATH.  It runs with a fresh profile, no GPU, and none of its
background connections; --no-sandbox only when this runs as root, where
Chromium's sandbox cannot start.
"""

import argparse
import base64
import functools
import html
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files without a log line per request; .wasm as WebAssembly,
    which streaming compilation needs."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        pass


def make_server(directory, port):
    handler = functools.partial(QuietHandler, directory=directory)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def find_chromium():
    named = os.environ.get("ZELKIT_CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("web-page.py: no Chromium on PATH (Debian's chromium package), and ZELKIT_CHROMIUM is not set")


def chromium_command(profile, budget_ms):
    command = [
        find_chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
        "--virtual-time-budget=%d" % budget_ms, "--dump-dom",
    ]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


# A console message as Chromium logs it: ...:INFO:CONSOLE(12)] "text", source: ...
CONSOLE = re.compile(r':INFO:CONSOLE[:(]\d+\)?\] "(.*)", source: ')


def check(args):
    server = make_server(args.dir, 0)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    url = "http://127.0.0.1:%d/%s" % (server.server_address[1], args.page)
    try:
        with tempfile.TemporaryDirectory(prefix="zelkit-chromium-") as profile:
            # Virtual time runs ahead whenever the page waits on a timer, so a
            # generous budget costs nothing once the page has finished.
            command = chromium_command(profile, 600000) + [url]
            try:
                run = subprocess.run(command, capture_output=True, timeout=args.timeout, check=False)
            except subprocess.TimeoutExpired:
                sys.exit("web-page.py: %s did not finish in %d s" % (url, args.timeout))
    finally:
        server.shutdown()
    dom = run.stdout.decode("utf-8", "replace")
    console = [m.group(1) for m in CONSOLE.finditer(run.stderr.decode("utf-8", "replace"))]
    found = re.search(r"<title>(.*?)</title>", dom, re.S)
    title = html.unescape(found.group(1)) if found else None

    if args.frames:
        for name, data in re.findall(r'<img[^>]*id="frame-([\w-]+)"[^>]*src="data:image/png;base64,([^"]+)"', dom):
            path = "%s-%s.png" % (args.frames, name)
            with open(path, "wb") as picture:
                picture.write(base64.b64decode(data))
            print("web-page.py: a frame of %s: %s" % (name, path))

    passed = title == args.title if args.title is not None else args.console in console
    if not passed:
        log = re.search(r'<pre id="log">(.*?)</pre>', dom, re.S)
        print("web-page.py: %s: the check failed (Chromium's status %d)" % (url, run.returncode))
        print("title: %r" % title)
        if log:
            print("log:\n" + html.unescape(log.group(1)))
        print("console:\n" + "\n".join(console))
        if not dom:
            print("Chromium's standard error, its end:\n" + run.stderr.decode("utf-8", "replace")[-3000:])
        return 1
    print("web-page.py: %s: %s" % (url, "title %r" % title if args.title is not None else "printed %r" % args.console))
    log = re.search(r'<pre id="log">(.*?)</pre>', dom, re.S)
    if log:
        print(html.unescape(log.group(1)), end="")
    return 0


def serve(args):
    server = make_server(args.dir, args.port)
    print("http://127.0.0.1:%d/%s" % (server.server_address[1], args.page), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


def main():
    parser = argparse.ArgumentParser(description="Serve or check a web page in headless Chromium.")
    commands = parser.add_subparsers(dest="command", required=True)
    serve_parser = commands.add_parser("serve")
    serve_parser.add_argument("dir")
    serve_parser.add_argument("page")
    serve_parser.add_argument("--port", type=int, default=0)
    check_parser = commands.add_parser("check")
    check_parser.add_argument("dir")
    check_parser.add_argument("page")
    wanted = check_parser.add_mutually_exclusive_group(required=True)
    wanted.add_argument("--title")
    wanted.add_argument("--console")
    check_parser.add_argument("--frames")
    check_parser.add_argument("--timeout", type=int, default=300)
    args = parser.parse_args()
    return serve(args) if args.command == "serve" else check(args)


if __name__ == "__main__":
    sys.exit(main())
