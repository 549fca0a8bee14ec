"""Layout libraries made by other tools (gdspy's examples, shipped gzip-compressed in Debian's gdspy-doc) read
with the same shapes per cell and layer as KLayout reads, and what is dropped is counted in the warning line."""
import gzip
import json
import pathlib
import subprocess

import pytest

from _core import read_gds_file

EXAMPLES = pathlib.Path("/usr/share/doc/gdspy-doc/html/_static")

# Per cell, the non-text shapes of each layer, and the counts of texts and array references.
KLAYOUT_COUNT = """import json
import pya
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
print(json.dumps({"shapes": shapes, "texts": texts, "arrays": arrays}))
"""


def klayout_counts(tmp_path, gds):
    script = tmp_path / "count.py"
    script.write_text(KLAYOUT_COUNT)
    out = subprocess.run(["klayout", "-b", "-r", str(script), "-rd", f"path={gds}"], capture_output=True,
                         text=True, timeout=120, check=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("name", ["photonics", "fonts"])
def test_gdspy_example_libraries_read_as_klayout_reads_them(tmp_path, capfd, name):
    packed = EXAMPLES / f"{name}.gds.gz"
    assert packed.exists(), "scripts/common.sh installs gdspy-doc"
    gds = tmp_path / f"{name}.gds"
    with pytest.raises(OSError, match="gzip-compressed"):
        read_gds_file(str(packed))
    gds.write_bytes(gzip.decompress(packed.read_bytes()))

    capfd.readouterr()
    lib, scale = read_gds_file(str(gds))
    warnings = [line for line in capfd.readouterr().err.splitlines() if line.startswith("Warning: ")]
    theirs = klayout_counts(tmp_path, gds)

    ours = {}
    for cell_name in theirs["shapes"]:
        cell = lib.get_cell_by_name(cell_name)
        assert cell is not None, cell_name
        per = {}
        for layer in cell.get_layers():
            n = len(cell.get_shapes_on_layer(layer))
            if n:
                per[f"{layer.layer}/{layer.datatype}"] = n
        ours[cell_name] = per
    assert ours == theirs["shapes"]
    assert scale == 1_000_000_000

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
