"""How the test servers run: until Ctrl-C or SIGTERM, or, for a test that starts one, until their
standard input closes, so that a test that dies takes its server with it."""

import signal
import sys
import threading


def add_stop_option(parser):
    parser.add_argument(
        "--stop-on-stdin-close", action="store_true",
        help="stop when standard input closes (for tests); otherwise run until Ctrl-C or SIGTERM, "
             "also in the background")


def serve(server, options, what):
    """Serves on a thread until the stop that the options name, then shuts the server down."""
    stop = threading.Event()
    # SIGTERM stops it as Ctrl-C does. Both are ready before the port is announced: whoever
    # read it may stop the server at once.
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    try:
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        if not options.stop_on_stdin_close:
            print("%s on http://127.0.0.1:%d/ until Ctrl-C (or kill %%1 in the background)"
                  % (what, server.server_address[1]), file=sys.stderr, flush=True)
        print("port %d" % server.server_address[1], flush=True)
        if options.stop_on_stdin_close:
            sys.stdin.read()
        else:
            # Standard input is never read: started with "&" from a shell, a server that read it
            # would be stopped by the terminal, and under "</dev/null" it would end at once.
            while not stop.wait(3600):
                pass
    except KeyboardInterrupt:
        pass
    server.stopping.set()
    server.shutdown()
