"""Rule checks from a script: run_drc, check_min_width_cell, check_min_width_morphological,
and the result classes SourceContext, DrcViolation, DrcReport and DrcResult."""
import pytest

from _core import (Cell, DrcReport, DrcResult, DrcRule, DrcViolation, LayerId, Shape, SourceContext,
                   Technology, Vertex, check_min_width_cell, check_min_width_morphological, load_tech_file,
                   run_drc)

M1 = LayerId(1)
ESC = "\x1b"


def narrow_wires(n, layer=M1):
    """A cell with n separate 50-wide wires on `layer`."""
    c = Cell("top")
    for i in range(n):
        c.add_shape(layer, Shape.rect(1000 * i, 0, 1000 * i + 50, 1000))
    return c


def width_tech(width=100):
    t = Technology()
    t.add_rule(DrcRule.min_width("width_m1", M1, width))
    return t


# ---- run_drc and DrcResult ----

def test_clean_cell_gives_a_passing_result_without_skipped_rules():
    r = run_drc(Cell("top"), Technology())
    assert repr(r) == "DrcResult(passed=True)"
    assert (r.passed, r.error_count, r.warning_count, len(r), r.violations, r.skipped) == (True, 0, 0, 0, [], [])
    assert not r
    assert "DRC passed: no violations found" in r.render(color=False)
    assert str(r) == r.render() == r.render(color=True)


@pytest.mark.parametrize("comment, name", [("; M1.A.1", "M1.A.1"), ("", "minArea.METAL1")])
def test_min_area_rule_from_a_tech_file_is_listed_as_skipped(tmp_path, comment, name):
    tf = tmp_path / "area.tf"
    tf.write_text("layerDefinitions(\n  techLayers(\n    ( METAL1 31 M1 )\n  )\n)\n"
                  "physicalRules(\n  spacingRules(\n"
                  f"    ( minArea \"METAL1\" 0.0124 ) {comment}\n  )\n)\n")
    r = run_drc(Cell("top"), load_tech_file(str(tf)))
    assert r.skipped == [(name, "MinArea check not yet implemented")]
    assert (r.passed, len(r)) == (True, 0)
    assert repr(r) == "DrcResult(errors=0, warnings=0, skipped=1)"
    plain = r.render(color=False)
    assert plain.startswith(run_drc(Cell("top"), Technology()).render(color=False))
    assert plain.endswith("\n  (1 rules skipped \u2014 check not yet implemented)\n")


def test_run_drc_uses_the_given_technology_not_the_bound_one():
    c = Cell("top", width_tech())
    c.add_shape(M1, Shape.rect(0, 0, 50, 1000), check=False)
    assert run_drc(c, Technology()).passed
    r = run_drc(c, width_tech())
    assert (r.passed, r.error_count, len(r)) == (False, 1, 1)
    assert repr(r) == "DrcResult(errors=1, warnings=0, skipped=0)"


def test_angle_violation_renders_with_its_code_and_plain_text_has_no_escapes():
    c = Cell("top")
    c.add_shape(M1, Shape.polygon([Vertex(0, 0), Vertex(100, 0), Vertex(100, 58)]))  # a 30 degree edge
    r = run_drc(c, Technology())
    assert len(r) >= 1 and all(v.rule_name == "angle.1" for v in r)
    plain = r.render(color=False)
    assert "drc::angle" in plain and ESC not in plain
    assert "drc::angle" in r[0].render(color=False)


def test_result_indexes_count_from_the_end_and_iteration_gives_copies_in_order():
    r = run_drc(narrow_wires(3), width_tech())
    n = len(r)
    assert n == 3
    assert [v.message for v in r] == [r[i].message for i in range(n)] == [v.message for v in r.violations]
    assert r[-1].message == r[n - 1].message and r[-n].message == r[0].message
    assert r[0] is not r[0]
    for bad in (n, -n - 1, 2**62):
        with pytest.raises(IndexError, match="^index out of range$"):
            r[bad]
    with pytest.raises(TypeError):
        r["0"]


def test_violation_properties_repr_and_rendering():
    c = Cell("top")
    c.add_shape(LayerId(10), Shape.rect(0, 0, 50, 1000))
    t = Technology()
    t.add_rule(DrcRule.min_width("width_10", LayerId(10), 100))
    [v] = run_drc(c, t)
    assert (v.rule_name, v.cell_name, v.layer_id, v.is_error) == ("width_10", "top", (10, 0), True)
    assert (v.actual_dbu, v.required_dbu, v.deficit_dbu) == (50.0, 100, 50.0)
    assert type(v.required_dbu) is int and type(v.actual_dbu) is float
    assert v.message == "measured width: 50 DBU"
    assert repr(v) == ("DrcViolation([error] width_10 \u2014 minimum width (100 DBU) in cell 'top' on layer 10: "
                       "measured width: 50 DBU)")
    assert str(v) == v.render() == v.render(color=True)
    plain = v.render(color=False)
    assert ESC not in plain and "drc::min_width" in plain and "shape created here" not in plain
    with pytest.raises(AttributeError):
        v.rule_name = "x"


@pytest.mark.parametrize("call", [
    lambda: run_drc(Cell("c"), Technology()).render(color=1),
    lambda: run_drc(Cell("c"), Technology()).render(None),
    lambda: check_min_width_cell(Cell("c"), M1, 1).summary(color="yes"),
])
def test_color_must_be_a_bool(call):
    with pytest.raises(TypeError, match="^argument 'color': "):
        call()


@pytest.mark.parametrize("cls", [DrcResult, DrcReport, DrcViolation])
def test_result_classes_have_no_constructor(cls):
    with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
        cls()


def test_function_and_method_signatures():
    assert run_drc.__text_signature__ == "(cell, tech)"
    assert check_min_width_cell.__text_signature__ == (
        "(cell, layer_id, min_width_dbu, rule_name=None, check_ctx=None, creation_contexts=None)")
    assert check_min_width_morphological.__text_signature__ == "(vertices, min_width_dbu)"
    assert run_drc.__doc__.startswith("Run all active DRC rules from a Technology against a Cell.")
    assert check_min_width_cell.__doc__.startswith("Run minimum-width DRC check on a cell and return a DrcReport.")
    assert check_min_width_morphological.__doc__.startswith(
        "Check minimum width of a single polygon (given as a flat vertex list).")
    for method in (DrcResult.render, DrcReport.render, DrcViolation.render):
        assert method.__text_signature__ == "($self, color=True)"
    assert DrcReport.summary.__text_signature__ == "($self, color=True)"
    assert DrcResult.__doc__.startswith("Result of running all DRC rules from a Technology against a Cell.")
    assert DrcReport.__doc__.startswith("A DRC report containing all violations from a check.")
    assert DrcViolation.__doc__.startswith("A single DRC violation.")
    assert SourceContext.__text_signature__ == "(filename, line, column, source_line)"
    assert DrcResult.passed.__doc__ == "`True` if no error-severity violations were found."
    assert not hasattr(DrcReport, "violations") and not hasattr(DrcResult, "summary")


# ---- check_min_width_cell and DrcReport ----

@pytest.mark.parametrize("rule_name, expected", [(None, "min_width_100"), ("m1.w", "m1.w")])
def test_min_width_report_names_its_rule_and_counts_errors(rule_name, expected):
    report = check_min_width_cell(narrow_wires(1), M1, 100, rule_name)
    assert len(report) >= 1
    assert all((v.rule_name, v.is_error, v.required_dbu) == (expected, True, 100) for v in report)
    assert (report.passed, report.error_count, report.warning_count) == (False, len(report), 0)
    assert repr(report) == f"DrcReport(errors={len(report)}, warnings=0)"
    assert str(report) == report.render() == report.render(color=True)
    summary = report.summary(color=False)
    assert ESC not in summary and f"DRC complete: {len(report)} violation(s) ({len(report)} error(s), 0 warning(s))" \
        in summary


def test_clean_report_and_zero_width():
    for report in (check_min_width_cell(narrow_wires(1), M1, 50), check_min_width_cell(narrow_wires(1), M1, 0),
                   check_min_width_cell(narrow_wires(1), LayerId(2), 100)):
        assert (repr(report), report.passed, len(report)) == ("DrcReport(passed=True)", True, 0)
        assert "DRC passed: no violations found" in report.summary(color=False)
        assert "DRC passed: no violations found" in report.render(color=False)


def test_report_index_is_unsigned():
    report = check_min_width_cell(narrow_wires(2), M1, 100)
    assert len(report) == 2
    assert [v.rule_name for v in report] == ["min_width_100"] * 2
    with pytest.raises(OverflowError):
        report[-1]
    with pytest.raises(IndexError, match="^index out of range$"):
        report[2]
    with pytest.raises(IndexError, match="^index out of range$"):
        report[2**64 - 1]


CREATED = SourceContext("build.py", 7, 5, "    cell.add_shape(M1, wire)  ")
CHECKED = SourceContext("build.py", 30, 1, "check_min_width_cell(cell, M1, 100)")


@pytest.mark.parametrize("contexts, created_in", [
    (None, []),
    ([CREATED], [0]),
    ([None, CREATED], [1]),
    ([CREATED, CREATED, CREATED, CREATED, CREATED], [0, 1, 2]),  # surplus places are ignored
    ((None, None, CREATED), [2]),
])
def test_creation_contexts_belong_to_violations_by_position(contexts, created_in):
    report = check_min_width_cell(narrow_wires(3), M1, 100, check_ctx=CHECKED, creation_contexts=contexts)
    assert len(report) == 3
    text = report.render(color=False)
    assert text.count("note: shape created here") == len(created_in)
    assert text.count("note: check invoked here") == 3
    assert text.count("build.py:7:5") == len(created_in) and text.count("build.py:30:1") == 3
    diagnostics = text.split("drc::min_width")[1:]
    for i in range(3):
        assert ("shape created here" in diagnostics[i]) == (i in created_in)
    # The summary shows no places.
    assert "here" not in report.summary(color=False)


@pytest.mark.parametrize("kwargs, message", [
    (dict(creation_contexts="ctx"), "creation_contexts"),
    (dict(creation_contexts=[CREATED, 5]), "argument 'creation_contexts': 'int' object cannot be converted"),
    (dict(creation_contexts=5), "argument 'creation_contexts'"),
    (dict(check_ctx="build.py"), "argument 'check_ctx'"),
    (dict(layer_id="metal1"), "argument 'layer_id'"),
    (dict(rule_name=5), "argument 'rule_name'"),
])
def test_bad_arguments_are_refused_before_checking(kwargs, message):
    args = dict(cell=narrow_wires(1), layer_id=M1, min_width_dbu=100)
    args.update(kwargs)
    with pytest.raises(TypeError, match=message):
        check_min_width_cell(**args)


def test_width_argument_range():
    with pytest.raises(OverflowError):
        check_min_width_cell(narrow_wires(1), M1, -1)
    with pytest.raises(OverflowError):
        check_min_width_morphological([Vertex(0, 0)], 2**32)


# ---- check_min_width_morphological ----

def test_morphological_check_of_a_narrow_rectangle():
    corners = [Vertex(0, 0), Vertex(50, 0), Vertex(50, 1000), Vertex(0, 1000)]
    passed, regions = check_min_width_morphological(corners, 100)
    assert passed is False and len(regions) >= 1
    assert all(isinstance(v, Vertex) for region in regions for v in region)
    xs = [v.x for region in regions for v in region]
    assert min(xs) >= 0 and max(xs) <= 50
    assert check_min_width_morphological(corners, 50) == (True, [])
    assert check_min_width_morphological(corners, 0) == (True, [])
    assert check_min_width_morphological(tuple(corners), min_width_dbu=0) == (True, [])


@pytest.mark.parametrize("vertices", ["abc", 5, [(0, 0), (1, 0), (1, 1)]])
def test_morphological_check_wants_vertex_objects(vertices):
    with pytest.raises(TypeError):
        check_min_width_morphological(vertices, 100)


# ---- SourceContext ----

@pytest.mark.parametrize("ctx, text", [
    (SourceContext("run.py", 12, 5, "x = 1"), 'SourceContext(run.py:12, "x = 1")'),
    (SourceContext("a b.py", 0, 0, 'say("hi")\t\\'), 'SourceContext(a b.py:0, "say(\\"hi\\")\\t\\\\")'),
    (SourceContext("u.py", 2**64 - 1, 3, "it's \u00e9\x07"), "SourceContext(u.py:18446744073709551615, \"it's \u00e9\\u{7}\")"),
])
def test_source_context_repr_quotes_the_line_and_leaves_out_the_column(ctx, text):
    assert repr(ctx) == text == str(ctx)


@pytest.mark.parametrize("args, error", [
    (("f.py", -1, 0, "x"), OverflowError),
    (("f.py", 1, -1, "x"), OverflowError),
    (("f.py", 1, 2**64, "x"), OverflowError),
    ((b"f.py", 1, 1, "x"), TypeError),
    (("f.py", 1, 1, None), TypeError),
    (("f.py", 1, 1), TypeError),
])
def test_source_context_arguments(args, error):
    with pytest.raises(error):
        SourceContext(*args)


# ---- necks at reflex corners ----

STEP = [(0, 0), (100, 0), (100, 100), (195, 100), (195, 200), (95, 200), (95, 100), (0, 100)]


@pytest.mark.parametrize("shapes, width, message", [
    ([Shape.rect(0, 0, 100, 100), Shape.rect(95, 100, 195, 200)], 5.0, "measured width: 5 DBU"),
    ([Shape.rect(0, 0, 100, 100), Shape.rect(99, 100, 199, 200)], 1.0, "measured width: 1 DBU"),
    ([Shape.rect(0, 0, 100, 100), Shape.rect(95, 95, 195, 195)], 50 ** 0.5, "measured width: 7 DBU"),
    ([Shape.polygon([Vertex(x, y) for x, y in STEP])], 5.0, "measured width: 5 DBU"),
])
def test_wide_blocks_meeting_at_a_neck_are_one_width_error(shapes, width, message):
    c = Cell("top")
    for s in shapes:
        c.add_shape(M1, s, check=False)
    [v] = check_min_width_cell(c, M1, 30)
    assert v.actual_dbu == pytest.approx(width) and v.deficit_dbu == pytest.approx(30 - width)
    assert v.message == message
    [r] = run_drc(c, width_tech(30))
    assert (r.rule_name, r.actual_dbu, r.message) == ("width_m1", v.actual_dbu, message)


def test_blocks_meeting_over_the_width_pass():
    c = Cell("top")
    c.add_shape(M1, Shape.rect(0, 0, 100, 100), check=False)
    c.add_shape(M1, Shape.rect(70, 100, 170, 200), check=False)
    assert check_min_width_cell(c, M1, 30).passed


# ---- what the README's limits say the checks measure ----

def via_in_metal(metal, via):
    """A 200-wide metal square with a 20-wide via 90 inside it."""
    c = Cell("top")
    c.add_shape(metal, Shape.rect(0, 0, 200, 200))
    c.add_shape(via, Shape.rect(90, 90, 110, 110))
    return c


@pytest.mark.parametrize("metal, via, findings", [
    # One layer number: every shape on 68 is outer and inner at once, and the
    # metal's own rim is left over.
    (LayerId(68, 20), LayerId(68, 44), 1),
    # The via copied onto a number of its own is measured against the metal alone.
    (LayerId(68, 20), LayerId(69, 0), 0),
])
def test_enclosure_rules_gather_by_layer_number_and_remapping_separates_the_layers(metal, via, findings):
    t = Technology()
    t.add_rule(DrcRule.min_enclosure("enc", metal, via, 10))
    assert len(run_drc(via_in_metal(metal, via), t)) == findings


def test_spacing_is_measured_between_convex_hulls_so_a_shape_in_a_notch_is_at_zero():
    # The square sits 15 from each arm of the U, more than the rule's 10.
    c = Cell("top")
    c.add_shape(M1, Shape.polygon([Vertex(0, 0), Vertex(100, 0), Vertex(100, 100), Vertex(70, 100),
                                   Vertex(70, 30), Vertex(30, 30), Vertex(30, 100), Vertex(0, 100)]))
    c.add_shape(M1, Shape.rect(45, 60, 55, 90))
    t = Technology()
    t.add_rule(DrcRule.min_spacing_intra("s", M1, 10))
    [v] = run_drc(c, t)
    assert v.message == "spacing 0.00 DBU on layer L1:0 (min 10)"
