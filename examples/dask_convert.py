#!/usr/bin/python3
"""Converts a folder of EPS files to raster images on a local Dask cluster: each file is one
task, loaded and written by ruduzu.load_to_file on a worker process.

    examples/dask_convert.py INPUT_FOLDER OUTPUT_FOLDER [--workers N] [--to FORMAT]

Every NAME.eps of INPUT_FOLDER (not below it) becomes OUTPUT_FOLDER/NAME.png (or the --to
format), made when missing. Each file that fails prints a line on standard error, its name
and the reason; the run ends with "dask_convert: N converted, M failed in S s on W workers"
on standard output. Exit status: 0 when every file converted, 1 when one failed, 2 when
there is nothing to convert or the output folder cannot be made.

Needs Debian's python3-dask and python3-distributed, and ruduzu importable (installed, or
PYTHONPATH=build/python in a build tree).
"""

import argparse
import logging
import os
import sys
import time

from distributed import Client, LocalCluster, as_completed

FORMATS = ("png", "jpeg", "tiff", "pgm", "ppm", "pbm")


def convert(source, target, format):
    """One task, on a worker: (source, None or the failure in words, milliseconds)."""
    import ruduzu  # on the worker, whose process imports it once

    started = time.monotonic()
    try:
        ruduzu.load_to_file(source, target, format)
        failure = None
    except ruduzu.Error as e:  # the status name and reason, as the tool prints them
        failure = "%s: %s" % (e.name, e.reason)
    except OSError as e:
        failure = str(e)
    return source, failure, round((time.monotonic() - started) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input_folder")
    parser.add_argument("output_folder")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes (default: one per processor)")
    parser.add_argument("--to", default="png", choices=FORMATS, help="output format")
    options = parser.parse_args()
    if options.workers < 1:
        parser.error("--workers takes a whole number from 1")

    try:
        names = sorted(n for n in os.listdir(options.input_folder)
                       if n.lower().endswith(".eps") and
                       os.path.isfile(os.path.join(options.input_folder, n)))
    except OSError as e:
        print("dask_convert: cannot read %s: %s" % (options.input_folder, e.strerror),
              file=sys.stderr)
        return 2
    if not names:
        print("dask_convert: no .eps file in %s" % options.input_folder, file=sys.stderr)
        return 2
    try:
        os.makedirs(options.output_folder, exist_ok=True)
    except OSError as e:
        print("dask_convert: cannot make %s: %s" % (options.output_folder, e.strerror),
              file=sys.stderr)
        return 2
    extension = "jpg" if options.to == "jpeg" else "tif" if options.to == "tiff" else options.to
    jobs = [(os.path.join(options.input_folder, n),
             os.path.join(options.output_folder, os.path.splitext(n)[0] + "." + extension))
            for n in names]

    started = time.monotonic()
    failed = 0
    # One thread a worker: ruduzu renders through Ghostscript processes of its own, and a
    # process a worker keeps each file's work apart. The cluster listens on this machine
    # only, its status pages on a free port (another cluster may hold the usual one).
    with LocalCluster(n_workers=min(options.workers, len(jobs)), threads_per_worker=1,
                      processes=True, host="127.0.0.1", dashboard_address="127.0.0.1:0",
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        futures = [client.submit(convert, source, target, options.to, pure=False)
                   for source, target in jobs]
        for future in as_completed(futures):
            source, failure, _ = future.result()
            if failure is not None:
                failed += 1
                print("dask_convert: %s: %s" % (source, failure), file=sys.stderr)
        workers = len(client.scheduler_info()["workers"])
    print("dask_convert: %d converted, %d failed in %.2f s on %d workers" % (
        len(jobs) - failed, failed, time.monotonic() - started, workers))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
