"""The timing helper of the benchmark scripts, for KLayout's interpreter and
ours alike (it needs neither pya nor our module)."""

import statistics
import time


def timed(work, repetitions, setup=None):
    """Medians of wall and process CPU seconds of work(setup()) over the
    repetitions, and the last result. The setup is not timed, and the
    previous result is dropped before the next run so that freeing it is not
    timed either."""
    wall, cpu = [], []
    result = None
    for _ in range(repetitions):
        result = None
        arg = setup() if setup else None
        w0, c0 = time.perf_counter(), time.process_time()
        result = work(arg)
        wall.append(time.perf_counter() - w0)
        cpu.append(time.process_time() - c0)
    return statistics.median(wall), statistics.median(cpu), result
