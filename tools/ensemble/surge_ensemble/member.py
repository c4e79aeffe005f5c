"""What a worker does: run one member's configured run in its folder.

These functions travel to the workers by value (the workers need Python and Dask, not this
package) and use only the standard library. The member folder is shared: the client wrote its
run.toml and track there and reads the model's NetCDF from there.
"""

import os
import shutil
import socket
import subprocess

TOKEN = ".ensemble-token"


def executable(surge):
    """The model on this host: a path as given, a bare name looked up on this host's PATH."""
    path = surge if "/" in surge else shutil.which(surge)
    return path if path and os.path.isfile(path) and os.access(path, os.X_OK) else None


def preflight(out, token, surge):
    """None when this worker sees the ensemble folder and can run the model, else why not."""
    where = f"worker on {socket.gethostname()}"
    try:
        with open(os.path.join(out, TOKEN)) as f:
            seen = f.read().strip()
    except OSError:
        seen = None
    if seen != token:
        return f"{where} does not see the ensemble folder {out} (it must be shared at the same path)"
    if executable(surge) is None:
        return f"{where} cannot run the model '{surge}' (not an executable file{'' if '/' in surge else ' on PATH'})"
    return None


def run(directory, surge, output_name):
    """Runs `surge run.toml` in the member folder: None on success, else why it failed."""
    exe = executable(surge)
    if exe is None:
        return f"no executable model '{surge}' on {socket.gethostname()}"
    with open(os.path.join(directory, "surge.log"), "wb") as log, \
            open(os.path.join(directory, "surge.err"), "wb") as err:
        # Each worker is one core's: the member runs on one thread, so that
        # members do not compete with each other for the cores.
        status = subprocess.run([exe, "run.toml"], cwd=directory, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=err, env=dict(os.environ, SURGE_THREADS="1")).returncode
    if status != 0:
        with open(os.path.join(directory, "surge.err"), errors="replace") as err:
            lines = [line.strip() for line in err if line.strip()]
        how = f"killed by signal {-status}" if status < 0 else f"exit status {status}"
        return how + (f": {lines[-1]}" if lines else "")
    if not os.path.isfile(os.path.join(directory, output_name)):
        return f"exit status 0 but no {output_name}"
    return None
