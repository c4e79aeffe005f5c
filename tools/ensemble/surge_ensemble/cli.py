"""surge-ensemble ENSEMBLE.toml: runs the members on Dask and reduces them as they finish."""

import argparse
import logging
import os
import secrets
import shlex
import sys
import time

import cloudpickle

from . import EnsembleError, member as worker
from .definition import Ensemble, write_text
from .reduce import MemberFailure, MemberOutput, Reduction

# Exit status: 0 every member reduced; 1..100 that many members failed (100: 100 or more);
# BAD_INPUT for a bad ensemble file or option; NO_CLUSTER when no worker can run the members;
# INTERRUPTED on Ctrl-C.
BAD_INPUT = 101
NO_CLUSTER = 102
INTERRUPTED = 130
PROGRAM = "surge-ensemble"


class ClusterError(Exception):
    """No cluster, or a worker that cannot run the members."""


class Parser(argparse.ArgumentParser):
    def error(self, message):  # argparse's status 2 would read as two failed members
        self.print_usage(sys.stderr)
        self.exit(BAD_INPUT, f"{PROGRAM}: {message}\n")


def parse(argv):
    p = Parser(
        prog=PROGRAM, description="Runs a perturbed-storm ensemble of surge runs on Dask and reduces it to "
        "DIR/ensemble.nc (envelope, mean, quantiles, exceedance probabilities, station peaks) and figures.",
        epilog=f"Exit status: 0 all members reduced, N (1..100) N members failed, {BAD_INPUT} bad ensemble "
        f"file or option, {NO_CLUSTER} no cluster or no worker able to run the members, {INTERRUPTED} "
        "interrupted.")
    p.add_argument("ensemble", help="the ensemble file (TOML)")
    p.add_argument("--output", default="ensemble-out", metavar="DIR",
                   help="folder of the members and results (default ensemble-out); must be shared with the "
                   "workers at the same path")
    p.add_argument("--workers", type=int, metavar="N",
                   help="single-threaded workers of the local cluster (default: one per core)")
    p.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="run on this existing Dask cluster instead")
    p.add_argument("--surge", metavar="PATH",
                   help="the model executable (default: ensemble.surge, else 'surge' on each worker's PATH)")
    p.add_argument("--dry-run", action="store_true", help="list the members and whether they are done; run none")
    p.add_argument("--no-figures", action="store_true", help="write ensemble.nc only")
    args = p.parse_args(argv)
    if args.workers is not None and (args.workers < 1 or args.scheduler):
        p.error("--workers takes a number from 1, and only for the local cluster (not with --scheduler)")
    return args


class Progress:
    """A bar on a terminal, one line per member otherwise."""

    def __init__(self, total, stream=sys.stderr):
        self.total, self.done, self.failed, self.ran = total, 0, 0, 0
        self.stream = stream
        self.tty = stream.isatty()
        self.start = time.monotonic()

    def update(self, name, failed, largest, ran):
        """One more member reduced or failed; `ran` when it ran now, not in an earlier run."""
        self.done += 1
        self.failed += failed
        self.ran += ran
        elapsed = time.monotonic() - self.start
        left = elapsed / self.ran * (self.total - self.done) if self.ran else 0.0
        highest = f"highest {largest:.3f} m, " if largest > -float("inf") else ""
        state = f"{self.done}/{self.total} members, {self.failed} failed, {highest}" \
                f"{elapsed:.0f} s, about {left:.0f} s left"
        if self.tty:
            filled = round(30 * self.done / self.total)
            self.stream.write(f"\r[{'#' * filled}{'.' * (30 - filled)}] {state}\033[K")
            if self.done == self.total:
                self.stream.write("\n")
        else:
            self.stream.write(f"{PROGRAM}: {name} {'failed' if failed else 'done'}; {state}\n")
        self.stream.flush()

    def say(self, line):
        self.stream.write(("\r\033[K" if self.tty else "") + line + "\n")
        self.stream.flush()


def connect(args):
    """The Dask client, on the given scheduler or on a local cluster of single-threaded workers."""
    from dask.distributed import Client, LocalCluster

    if args.scheduler:
        try:
            client = Client(args.scheduler, timeout="20s")
            client.wait_for_workers(1, timeout=60)
        except (OSError, TimeoutError) as e:
            raise ClusterError(f"cannot use the Dask cluster at {args.scheduler}: {e}") from None
        return client, None
    n = args.workers or len(os.sched_getaffinity(0))
    cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=logging.ERROR)
    return Client(cluster), cluster


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    try:
        ens = Ensemble(args.ensemble, args.surge)
    except EnsembleError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return BAD_INPUT
    out = os.path.abspath(args.output)
    try:
        if not args.dry_run:
            os.makedirs(out, exist_ok=True)
        ens.prepare(out, write=not args.dry_run)
    except (EnsembleError, OSError) as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return BAD_INPUT
    finished = {m.name for m in ens.members if ens.done(m, out)}
    done = [m for m in ens.members if m.name in finished]
    pending = [m for m in ens.members if m.name not in finished]

    if args.dry_run:
        print("name,directory," + ",".join(ens.members[0].perturbation.FIELDS) + ",state")
        for m in ens.members:
            print(f"{m.name},{m.directory(out)},{m.perturbation.csv()},{'done' if m.name in finished else 'to run'}")
        return 0
    return run(ens, out, pending, done, args)


def run(ens, out, pending, done, args):
    """Runs the pending members, reduces them and the done ones; the exit status."""
    ens.write_members_csv(out)
    for m in pending:
        ens.write_member(m, out)
    token = secrets.token_hex(16)
    write_text(os.path.join(out, worker.TOKEN), token)
    part = os.path.join(out, "ensemble.nc.part")
    history = f"{time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())} " + shlex.join([PROGRAM] + sys.argv[1:])
    red = Reduction(part, ens.members, ens.levels, ens.quantiles, history)
    progress = Progress(len(ens.members))
    failures = []

    def reduce_member(m, reason, ran=True):
        if reason is None:
            try:
                red.add(m, MemberOutput(os.path.join(m.directory(out), ens.output_name)))
                write_text(os.path.join(m.directory(out), "done"), m.key + "\n")
            except MemberFailure as e:
                reason = str(e)
        if reason is not None:
            failures.append(m)
            if os.path.exists(os.path.join(m.directory(out), "done")):  # its output went missing or bad
                os.remove(os.path.join(m.directory(out), "done"))
            write_text(os.path.join(m.directory(out), "failed"), reason + "\n")
            progress.say(f"{PROGRAM}: member {m.name} failed ({m.directory(out)}): {reason}")
        progress.update(m.name, reason is not None, red.largest, ran)

    client = cluster = None
    try:
        if pending:
            client, cluster = connect(args)
            # The worker functions go by value: the workers need Dask, not this package.
            cloudpickle.register_pickle_by_value(worker)
            ok = client.run(worker.preflight, out, token, ens.surge)
            bad = [f"{w}: {why}" for w, why in sorted(ok.items()) if why]
            if bad:
                raise ClusterError("; ".join(bad))
            progress.start = time.monotonic()
            futures = {client.submit(worker.run, m.directory(out), ens.surge, ens.output_name,
                                     key=f"surge-member-{m.name}-{m.key[:12]}", pure=False): m for m in pending}
        for m in done:  # while the cluster works
            reduce_member(m, None, ran=False)
        if pending:
            from dask.distributed import as_completed
            for future in as_completed(futures):
                m = futures[future]
                try:
                    reason = future.result()
                except Exception as e:  # the worker died or the task could not run
                    reason = f"{type(e).__name__}: {e}"
                reduce_member(m, reason)
    except ClusterError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        red.abandon()
        return NO_CLUSTER
    except KeyboardInterrupt:
        progress.say(f"{PROGRAM}: interrupted; the same command again runs the members not done")
        red.abandon()
        return INTERRUPTED
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()

    final = red.finish()
    result = os.path.join(out, "ensemble.nc")
    if final is None:
        if os.path.exists(result):
            os.remove(result)
        progress.say(f"{PROGRAM}: no member succeeded, so no ensemble.nc")
    else:
        progress.say(f"{PROGRAM}: {len(ens.members) - len(failures)} of {len(ens.members)} members reduced "
                     f"into {final}")
        if not args.no_figures:
            from .figures import draw
            draw(final, os.path.join(out, "figures"))
    return min(len(failures), 100)
