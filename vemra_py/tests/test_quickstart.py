"""The quickstart example runs from start to end and shows what it promises."""
import os
import pathlib
import subprocess
import sys

import _core

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "quickstart.py"


def test_quickstart_warns_once_reports_the_violation_and_reads_its_file_back(tmp_path):
    out = tmp_path / "q.gds"
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_core.__file__), env.get("PYTHONPATH", "")])
    run = subprocess.run([sys.executable, str(EXAMPLE), str(out)], capture_output=True, text=True, env=env,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    # Only the deliberate stub warns, at the line that adds it.
    warned = [line for line in lines if line.startswith("warning at ")]
    assert len(warned) == 1
    assert warned[0].startswith("warning at quickstart.py:")
    assert warned[0].endswith("DRC [metal1.width] L31:0  actual=60  required=100  \u2014 measured width: 60 DBU")
    assert "run_drc: DrcResult(errors=1, warnings=0, skipped=0)" in lines
    assert "drc::min_width" in run.stdout
    assert out.stat().st_size > 0
    assert any(line.strip().startswith("cell 'top': L31:0 x2") for line in lines)
    assert "UserWarning" not in run.stderr
