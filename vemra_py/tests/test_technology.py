"""The Technology class: layers, the named rule table, queries and reports."""
import re

import pytest

import _core
from _core import DrcRule, FillStyle, LayerId, LayerStyle, Technology

ANSI = re.compile(r"\x1b\[[0-9;]*m")
STYLE = LayerStyle(10, 20, 30, True, FillStyle.Diagonal, "style")
L1, L1B, L2, L3 = LayerId(1, 0), LayerId(1, 2), LayerId(2, 0), LayerId(3, 0)


def tech_with(*rules):
    t = Technology()
    for r in rules:
        t.add_rule(r)
    return t


def rule_flags(t):
    return [(r.name, enabled) for r, enabled in t.all_rules()]


def test_new_technology_is_empty_with_default_units():
    t = Technology()
    assert t.name == ""
    assert (t.dbu_per_um, t.drc_grid_dbu) == (1000, 1)
    assert t.layers == [] and t.via_layers == [] and t.electrical_parameters == []
    assert t.all_rules() == []
    assert len(t.active_rules) == 0
    assert t.min_width(L1) is None
    assert t.min_spacing(L1, L2) is None
    assert t.min_enclosure(L1, L2) is None
    assert t.layer_abbrev(L1) is None
    assert repr(t) == 'Technology("")'


def test_constructor_and_no_argument_methods_refuse_arguments():
    with pytest.raises(TypeError, match=r"^Technology\.__new__\(\) takes 0 positional arguments but 1 was given$"):
        Technology("x")
    with pytest.raises(TypeError, match=r"^Technology\.__new__\(\) got an unexpected keyword argument 'name'$"):
        Technology(name="x")
    t = Technology()
    with pytest.raises(TypeError, match=r"^Technology\.all_rules\(\) takes 0 positional arguments but 1 was given$"):
        t.all_rules(1)
    with pytest.raises(TypeError, match=r"^Technology\.summary\(\) got an unexpected keyword argument 'x'$"):
        t.summary(x=1)


def test_largest_enabled_min_width_follows_enable_and_disable():
    t = tech_with(DrcRule.min_width("w100", L1, 100), DrcRule.min_width("w120", L1, 120))
    assert t.min_width(L1) == 120
    assert t.min_width(L1B) is None
    t.disable_rule("w120")
    assert t.min_width(L1) == 100
    assert rule_flags(t) == [("w100", True), ("w120", False)]
    assert [r.name for r in t.active_rules] == ["w100"]
    t.enable_rule("w120")
    assert t.min_width(L1) == 120
    t.disable_rule("w100")
    t.disable_rule("w120")
    t.disable_rule("w120")  # already disabled: still fine
    assert t.min_width(L1) is None
    assert rule_flags(t) == [("w100", False), ("w120", False)]


def test_duplicate_rule_name_is_refused_and_nothing_changes():
    t = tech_with(DrcRule.min_width("w1", L1, 100))
    t.disable_rule("w1")
    with pytest.raises(ValueError) as info:
        t.add_rule(DrcRule.min_width("w1", L2, 5))
    assert str(info.value) == "duplicate DRC rule name: 'w1'"
    assert rule_flags(t) == [("w1", False)]
    assert t.min_width(L2) is None
    # Names compare byte for byte, so a case variant is a different rule.
    t.add_rule(DrcRule.min_width("W1", L2, 5))
    assert t.min_width(L2) == 5


@pytest.mark.parametrize("method", ["enable_rule", "disable_rule"])
def test_unknown_rule_name_raises_and_changes_nothing(method):
    t = tech_with(DrcRule.min_width("w", L1, 1))
    with pytest.raises(ValueError) as info:
        getattr(t, method)("nope")
    assert str(info.value) == "unknown DRC rule: 'nope'"
    assert rule_flags(t) == [("w", True)]
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be converted to "):
        getattr(t, method)(1)


def test_min_spacing_matches_unordered_pairs_and_intra_only_for_one_layer():
    t = tech_with(
        DrcRule.min_spacing_inter("s12", L1, L2, 40),
        DrcRule.min_spacing_intra("s11", L1, 30),
        DrcRule.min_spacing_intra("s22", L2, 90),
    )
    assert t.min_spacing(L1, L2) == t.min_spacing(L2, L1) == 40
    assert t.min_spacing(a=L1, b=L1) == 30
    assert t.min_spacing(L2, L2) == 90
    assert t.min_spacing(L1, L3) is None
    assert t.min_spacing(L1B, L1B) is None
    # An inter-layer entry naming the same layer twice counts for that layer.
    t.add_rule(DrcRule.min_spacing_inter("s11x", L1, L1, 55))
    assert t.min_spacing(L1, L1) == 55


def test_min_enclosure_is_ordered_and_min_width_ignores_other_kinds():
    t = tech_with(
        DrcRule.min_enclosure("e", L1, L2, 50),
        DrcRule.min_enclosure("e2", L1, L2, 20),
        DrcRule.min_spacing_intra("s", L1, 500),
    )
    assert t.min_enclosure(L1, L2) == 50
    assert t.min_enclosure(outer=L2, inner=L1) is None
    assert t.min_width(L1) is None
    assert t.min_spacing(L1, L2) is None


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda t: t.min_width((1, 0)), "argument 'layer': 'tuple' object cannot be converted to 'LayerId'"),
        (lambda t: t.min_width("M1"), "argument 'layer': 'str' object cannot be converted to 'LayerId'"),
        (lambda t: t.min_spacing(L1, 2), "argument 'b': 'int' object cannot be converted to 'LayerId'"),
        (lambda t: t.min_enclosure(L1), "Technology.min_enclosure() missing 1 required positional argument: "
                                        "'inner'"),
        (lambda t: t.layer_abbrev(None), "argument 'layer_id': 'NoneType' object cannot be converted to 'LayerId'"),
        (lambda t: t.add_rule(L1), "argument 'rule': 'LayerId' object cannot be converted to 'DrcRule'"),
        (lambda t: t.add_layer_def(L1, "m", None), "argument 'style': 'NoneType' object cannot be converted to "
                                                   "'LayerStyle'"),
        (lambda t: t.add_layer_def(1, "m", STYLE), "argument 'layer_id': 'int' object cannot be converted to "
                                                   "'LayerId'"),
        (lambda t: t.report(1), "argument 'color': 'int' object cannot be converted to "),
        (lambda t: t.report(color=None), "argument 'color': 'NoneType' object cannot be converted to "),
    ],
)
def test_method_arguments_are_converted_with_named_errors(call, message):
    t = Technology()
    with pytest.raises(TypeError) as info:
        call(t)
    assert str(info.value).startswith(message)
    assert t.layers == [] and t.all_rules() == []


def test_layers_are_listed_sorted_by_number_then_datatype():
    t = Technology()
    for lid, name in [(LayerId(5, 0), "five"), (L1B, "one-b"), (L1, "one")]:
        t.add_layer_def(lid, name, STYLE)
    assert [(d.layer, d.datatype, d.name) for d in t.layers] == [(1, 0, "one"), (1, 2, "one-b"), (5, 0, "five")]


def test_redefining_a_layer_keeps_one_entry_with_the_new_name():
    t = Technology()
    t.add_layer_def(L1, "old", STYLE)
    t.add_layer_def(layer_id=L1, name="new", style=STYLE)
    assert [(d.layer, d.name, d.abbrev) for d in t.layers] == [(1, "new", "")]
    assert t.layer_abbrev(L1) is None


def test_results_are_snapshots_of_the_moment_they_were_read():
    t = tech_with(DrcRule.min_width("w", L1, 1), DrcRule.min_width("v", L1, 2))
    t.add_layer_def(L1, "m1", STYLE)
    before_rules = t.active_rules
    before_layers = t.layers
    all_before = t.all_rules()
    t.disable_rule("w")
    t.add_layer_def(L2, "m2", STYLE)
    assert [r.name for r in before_rules] == ["w", "v"]
    assert [r.name for r in t.active_rules] == ["v"]
    assert [d.name for d in before_layers] == ["m1"]
    assert all_before[0][1] is True
    assert t.all_rules()[0][1] is False


def test_all_rules_gives_fresh_rule_copies_with_bool_flags():
    t = tech_with(DrcRule.min_width("w", L1, 1))
    ((rule, flag),) = t.all_rules()
    assert type(flag) is bool and flag is True
    assert repr(rule) == 'DrcRule("w", kind=MinWidth, layer=1:0)'
    assert t.all_rules()[0][0] is not rule


def test_active_rules_table_uses_the_layer_names():
    t = tech_with(DrcRule.min_width("w", L1, 100))
    t.add_layer_def(L1, "metal1", STYLE)
    text = ANSI.sub("", str(t.active_rules))
    assert "│ w " in text and "metal1" in text and "100 DBU" in text


@pytest.mark.parametrize(
    "value, kind, message",
    [
        (-1, OverflowError, "out of range integral type conversion attempted"),
        (2**32, OverflowError, "out of range integral type conversion attempted"),
        ("5", TypeError, "argument 'value': "),
        (5.0, TypeError, "argument 'value': "),
        (None, TypeError, "argument 'value': "),
    ],
)
def test_refused_dbu_per_um_keeps_the_old_value(value, kind, message):
    t = Technology()
    t.dbu_per_um = 2000
    with pytest.raises(kind) as info:
        t.dbu_per_um = value
    assert type(info.value) is kind
    assert str(info.value).startswith(message)
    assert t.dbu_per_um == 2000


def test_dbu_per_um_accepts_the_whole_unsigned_range_and_cannot_be_deleted():
    t = Technology()
    for value in (0, 4294967295, 1):
        t.dbu_per_um = value
        assert t.dbu_per_um == value
    t.dbu_per_um = 0
    str(t), t.summary()  # the reports still render with no DBU per µm
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del t.dbu_per_um
    assert t.dbu_per_um == 0


def test_dbu_per_um_value_is_converted_before_the_receiver_is_borrowed():
    t = Technology()

    class ReadsTheTechnology:
        def __index__(self):
            t.dbu_per_um = 7  # would be "Already borrowed" if the receiver were held
            return t.dbu_per_um + 1

    t.dbu_per_um = ReadsTheTechnology()
    assert t.dbu_per_um == 8


@pytest.mark.parametrize("attr", ["name", "drc_grid_dbu", "layers", "via_layers", "electrical_parameters",
                                  "active_rules"])
def test_read_only_properties_refuse_assignment(attr):
    t = Technology()
    before = getattr(t, attr)
    with pytest.raises(AttributeError):
        setattr(t, attr, before)


def test_str_is_the_coloured_report_and_plain_report_drops_only_the_colour():
    t = tech_with(DrcRule.min_width("w", L1, 100), DrcRule.min_enclosure("e", L1, L2, 5))
    t.add_layer_def(L1, "metal1", STYLE)
    t.add_layer_def(L2, "metal2", STYLE)
    coloured = t.report()
    assert str(t) == coloured == t.report(color=True) == t.report(True)
    assert "\x1b[" in coloured
    plain = t.report(color=False)
    assert "\x1b" not in plain
    assert ANSI.sub("", coloured) == plain
    assert "metal1" in plain and "metal2" in plain and "w" in plain


def test_summary_is_a_short_text_of_counts():
    t = tech_with(DrcRule.min_width("w", L1, 100))
    t.add_layer_def(L1, "metal1", STYLE)
    summary = t.summary()
    assert "\x1b" not in summary
    assert len(summary.splitlines()) < len(t.report(color=False).splitlines())
    assert "metal1" not in summary


def test_documentation_of_the_members():
    assert Technology.__text_signature__ == "()"
    assert not Technology.__doc__
    signatures = {
        "add_layer_def": "($self, layer_id, name, style)",
        "min_width": "($self, layer)",
        "min_spacing": "($self, a, b)",
        "min_enclosure": "($self, outer, inner)",
        "layer_abbrev": "($self, layer_id)",
        "all_rules": "($self)",
        "add_rule": "($self, rule)",
        "disable_rule": "($self, name)",
        "enable_rule": "($self, name)",
        "report": "($self, color=True)",
        "summary": "($self)",
    }
    for name, sig in signatures.items():
        assert getattr(Technology, name).__text_signature__ == sig, name
    first_sentences = {
        Technology.min_width: "Largest `MinWidth` rule (DBU) on `layer`, or `None` if the tech has\nnone.",
        Technology.min_spacing: "Largest `MinSpacing` rule (DBU) that applies to the pair `(a, b)`.",
        Technology.min_enclosure: "Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`.",
        Technology.layers: "All registered layers as `LayerDef` objects.",
        Technology.add_rule: "Add a DRC rule to this technology.",
        Technology.report: "Full detailed report — all sections, aligned tables, optional ANSI colour.",
        Technology.summary: "Compact one-page summary: counts per section with property hints.",
    }
    for member, sentence in first_sentences.items():
        assert member.__doc__.startswith(sentence)
    assert "When `a == b`, matches intra-layer spacing; otherwise inter-layer." in Technology.min_spacing.__doc__
    for name in ("add_layer_def", "layer_abbrev", "all_rules", "disable_rule", "enable_rule"):
        assert not getattr(Technology, name).__doc__


def test_technology_loaded_from_a_file_is_named_after_it(tmp_path):
    if not hasattr(_core, "load_tech_file"):
        pytest.skip("load_tech_file is not built yet")
    path = tmp_path / "demo.tf"
    path.write_text("layerDefinitions( techLayers( ( M1 1 ) ) )\n")
    t = _core.load_tech_file(str(path))
    assert t.name == "demo"
    assert repr(t) == 'Technology("demo")'
