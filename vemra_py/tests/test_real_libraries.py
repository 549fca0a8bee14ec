"""Layout libraries made by other tools read with the same shapes per cell and layer as KLayout reads, and what is
dropped is counted in the warning line: gdspy's examples (shipped gzip-compressed in Debian's gdspy-doc) and
tutorial designs of the magic layout editor written as GDSII by magic itself (data/magic)."""
import gzip
import json
import os
import pathlib
import subprocess

import pytest

from _core import read_gds_file

EXAMPLES = pathlib.Path("/usr/share/doc/gdspy-doc/html/_static")
MAGIC = pathlib.Path(__file__).resolve().parent / "data" / "magic"
LIBRARIES = [EXAMPLES / "photonics.gds.gz", EXAMPLES / "fonts.gds.gz",
             MAGIC / "tut4a.gds", MAGIC / "tut8h.gds", MAGIC / "tut11a.gds"]

# For each file: per cell, the non-text shapes of each layer, and the counts of texts and array references.
KLAYOUT_COUNT = """import json
import pya
result = {}
for path in paths.split(";"):
    ly = pya.Layout()
    ly.read(path)
    shapes, texts, arrays = {}, 0, 0
    for c in ly.each_cell():
        per = {}
        for li in ly.layer_indexes():
            info = ly.get_info(li)
            n = 0
            for s in c.shapes(li).each():
                if s.is_text():
                    texts += 1
                else:
                    n += 1
            if n:
                per["%d/%d" % (info.layer, info.datatype)] = n
        shapes[c.name] = per
        arrays += sum(1 for inst in c.each_inst() if inst.is_regular_array())
    result[path] = {"shapes": shapes, "texts": texts, "arrays": arrays}
print(json.dumps(result))
"""


@pytest.fixture(scope="module")
def plain_files(tmp_path_factory):
    """Each library as an uncompressed file, and what KLayout reads in it (one KLayout run for all)."""
    work = tmp_path_factory.mktemp("libraries")
    files = {}
    for source in LIBRARIES:
        assert source.exists(), f"{source}: scripts/common.sh installs gdspy-doc"
        if source.suffix == ".gz":
            plain = work / source.stem
            plain.write_bytes(gzip.decompress(source.read_bytes()))
            files[source] = plain
        else:
            files[source] = source
    script = work / "count.py"
    script.write_text(KLAYOUT_COUNT)
    # KLayout runs as installed: what scripts/test's sanitized run sets for
    # this interpreter (a preloaded sanitizer runtime, Python's allocator
    # bypassed) is not meant for it, and its embedded Python fails at exit
    # without its own allocator.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    out = subprocess.run(["klayout", "-b", "-r", str(script), "-rd", "paths=" + ";".join(map(str, files.values()))],
                         capture_output=True, text=True, timeout=300, check=True, env=env)
    counts = json.loads(out.stdout.strip().splitlines()[-1])
    return {source: (plain, counts[str(plain)]) for source, plain in files.items()}


@pytest.mark.parametrize("source", LIBRARIES, ids=lambda p: p.name)
def test_libraries_of_other_tools_read_as_klayout_reads_them(plain_files, capfd, source):
    gds, theirs = plain_files[source]
    if source.suffix == ".gz":
        with pytest.raises(OSError, match="gzip-compressed"):
            read_gds_file(str(source))

    capfd.readouterr()
    lib, scale = read_gds_file(str(gds))
    warnings = [line for line in capfd.readouterr().err.splitlines() if line.startswith("Warning: ")]

    ours = {}
    for cell_name, layers in theirs["shapes"].items():
        cell = lib.get_cell_by_name(cell_name)
        if cell is None and not layers:
            # KLayout keeps a referenced structure that the file lacks as an empty cell; such references are
            # dropped here.
            ours[cell_name] = {}
            continue
        assert cell is not None, cell_name
        per = {}
        for layer in cell.get_layers():
            n = len(cell.get_shapes_on_layer(layer))
            if n:
                per[f"{layer.layer}/{layer.datatype}"] = n
        ours[cell_name] = per
    assert ours == theirs["shapes"]
    assert scale > 0

    dropped = []
    if theirs["arrays"]:
        dropped.append(f"{theirs['arrays']} AREF element" + ("s" if theirs["arrays"] > 1 else ""))
    if theirs["texts"]:
        dropped.append(f"{theirs['texts']} TEXT element" + ("s" if theirs["texts"] > 1 else ""))
    if dropped:
        assert len(warnings) == 1
        for part in dropped:
            assert part in warnings[0]
    else:
        assert warnings == []
