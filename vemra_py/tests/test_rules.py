"""DrcRule records, the RuleList snapshot and its iterator."""
import re

import pytest

import _core
from _core import DrcRule, FillStyle, LayerId, LayerStyle, Technology

ANSI = re.compile(r"\x1b\[[0-9;]*m")


def tech_with(*rules, layers=()):
    t = Technology()
    style = LayerStyle(1, 2, 3, True, FillStyle.Solid, "s")
    for (layer, datatype), name in layers:
        t.add_layer_def(LayerId(layer, datatype), name, style)
    for r in rules:
        t.add_rule(r)
    return t


@pytest.mark.parametrize(
    "rule, kind, threshold, primary, other, text",
    [
        (DrcRule.min_width("w", LayerId(1, 0), 100), "MinWidth", 100, (1, 0), None,
         'DrcRule("w", kind=MinWidth, layer=1:0)'),
        (DrcRule.min_spacing_intra("s", LayerId(4, 9), 0), "MinSpacing", 0, (4, 9), None,
         'DrcRule("s", kind=MinSpacing, layer=4:9)'),
        (DrcRule.min_spacing_inter("x", LayerId(1), LayerId(1), 4294967295), "MinSpacing", 4294967295, (1, 0),
         (1, 0), 'DrcRule("x", kind=MinSpacing, layer=1:0)'),
        (DrcRule.min_enclosure("e", LayerId(2, 0), LayerId(3, 0), 50), "MinEnclosure", 50, (2, 0), (3, 0),
         'DrcRule("e", kind=MinEnclosure, layer=2:0)'),
        (DrcRule.min_width("", LayerId(65535, 65535), 1), "MinWidth", 1, (65535, 65535), None,
         'DrcRule("", kind=MinWidth, layer=65535:65535)'),
        (DrcRule.min_width('q"\\\n', LayerId(1), 1), "MinWidth", 1, (1, 0), None,
         'DrcRule("q\\"\\\\\\n", kind=MinWidth, layer=1:0)'),
    ],
)
def test_static_constructors_build_error_rules_with_their_kind_and_scope(rule, kind, threshold, primary, other,
                                                                        text):
    assert rule.kind_name == kind
    assert rule.threshold_dbu == threshold
    assert rule.area_threshold_dbu2 is None
    assert rule.primary_layer_id == primary and type(rule.primary_layer_id) is tuple
    assert rule.other_layer_id == other
    assert rule.severity == "Error"
    assert repr(rule) == text
    assert str(rule) == text


def test_constructors_take_keywords_and_keep_the_name():
    r = DrcRule.min_enclosure(inner=LayerId(3), outer=LayerId(2), amount_dbu=7, name="enc")
    assert (r.name, r.primary_layer_id, r.other_layer_id, r.threshold_dbu) == ("enc", (2, 0), (3, 0), 7)
    r = DrcRule.min_spacing_inter("sp", other=LayerId(5), layer=LayerId(6), threshold_dbu=9)
    assert (r.primary_layer_id, r.other_layer_id) == ((6, 0), (5, 0))


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda: DrcRule.min_width("w", LayerId(1), -1), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda: DrcRule.min_width("w", LayerId(1), 2**32), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda: DrcRule.min_width("w", LayerId(1), "1"), TypeError, "argument 'threshold_dbu': "),
        (lambda: DrcRule.min_width("w", (1, 0), 1), TypeError,
         "argument 'layer': 'tuple' object cannot be converted to 'LayerId'"),
        (lambda: DrcRule.min_width("w", "M1", 1), TypeError,
         "argument 'layer': 'str' object cannot be converted to 'LayerId'"),
        (lambda: DrcRule.min_width(1, LayerId(1), 1), TypeError, "argument 'name': 'int' object cannot be"),
        (lambda: DrcRule.min_spacing_inter("s", LayerId(1), 2, 1), TypeError,
         "argument 'other': 'int' object cannot be converted to 'LayerId'"),
        (lambda: DrcRule.min_enclosure("e", None, LayerId(1), 1), TypeError,
         "argument 'outer': 'NoneType' object cannot be converted to 'LayerId'"),
        (lambda: DrcRule.min_enclosure("e", LayerId(1), LayerId(2), 1.5), TypeError, "argument 'amount_dbu': "),
        (lambda: DrcRule.min_enclosure("e", LayerId(1), LayerId(2), -5), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda: DrcRule.min_width("w", LayerId(1)), TypeError,
         "DrcRule.min_width() missing 1 required positional argument: 'threshold_dbu'"),
        (lambda: DrcRule.min_spacing_intra("s", LayerId(1), 1, 2), TypeError,
         "DrcRule.min_spacing_intra() takes 3 positional arguments but 4 were given"),
        (lambda: DrcRule.min_enclosure("e", LayerId(1), LayerId(2), amount=1), TypeError,
         "DrcRule.min_enclosure() got an unexpected keyword argument 'amount'"),
    ],
)
def test_constructor_argument_errors(call, kind, message):
    with pytest.raises(kind) as info:
        call()
    assert type(info.value) is kind
    assert str(info.value).startswith(message)


def test_rule_has_no_constructor_no_equality_and_read_only_fields():
    with pytest.raises(TypeError, match="^No constructor defined for DrcRule$"):
        DrcRule()
    a = DrcRule.min_width("w", LayerId(1), 1)
    b = DrcRule.min_width("w", LayerId(1), 1)
    assert a != b and a == a
    hash(a)
    for attr in ("name", "kind_name", "threshold_dbu", "area_threshold_dbu2", "primary_layer_id",
                 "other_layer_id", "severity"):
        with pytest.raises(AttributeError):
            setattr(a, attr, None)
    assert a.name == "w"


def test_rule_documentation():
    assert DrcRule.__doc__.startswith("A DRC rule from the technology file.")
    signatures = {
        "min_width": "(name, layer, threshold_dbu)",
        "min_spacing_intra": "(name, layer, threshold_dbu)",
        "min_spacing_inter": "(name, layer, other, threshold_dbu)",
        "min_enclosure": "(name, outer, inner, amount_dbu)",
    }
    for name, sig in signatures.items():
        assert getattr(DrcRule, name).__text_signature__ == sig
    first_sentences = {
        DrcRule.min_width: "Build a MinWidth rule for a single layer.",
        DrcRule.min_spacing_intra: "Build a same-layer MinSpacing rule (shapes on the same layer must be at\n"
                                   "least `threshold_dbu` apart).",
        DrcRule.min_spacing_inter: "Build a cross-layer MinSpacing rule between two different layers.",
        DrcRule.min_enclosure: "Build a MinEnclosure rule: `outer` must enclose `inner` by at least\n"
                               "`amount_dbu` on every side.",
        DrcRule.kind_name: 'String tag of the rule kind, e.g. "MinWidth", "MinSpacing", "MinEnclosure".',
        DrcRule.threshold_dbu: "Threshold in DBU for length-based rules; None for area/grid/angle rules.",
        DrcRule.area_threshold_dbu2: "Area threshold in DBU² (only set for MinArea rules).",
        DrcRule.primary_layer_id: "Primary layer ID that this rule applies to.",
        DrcRule.other_layer_id: "Secondary layer ID (only for inter-layer rules like MinEnclosure, MinSpacing "
                                "between layers).",
    }
    for member, sentence in first_sentences.items():
        assert member.__doc__.startswith(sentence)
    assert not DrcRule.name.__doc__ and not DrcRule.severity.__doc__


@pytest.fixture
def three():
    return tech_with(
        DrcRule.min_width("c", LayerId(1), 10),
        DrcRule.min_width("a", LayerId(1), 20),
        DrcRule.min_spacing_intra("b", LayerId(1), 30),
    ).active_rules


@pytest.mark.parametrize("idx, name", [(0, "c"), (1, "a"), (2, "b"), (-1, "b"), (-3, "c"), (True, "a")])
def test_rule_list_index_counts_from_the_end_when_negative(three, idx, name):
    assert three[idx].name == name


@pytest.mark.parametrize(
    "idx, kind, message",
    [
        (3, IndexError, "index out of range"),
        (-4, IndexError, "index out of range"),
        (2**62, IndexError, "index out of range"),
        (-(2**63), IndexError, "index out of range"),
        (2**63, OverflowError, None),
        (slice(0, 2), TypeError, "argument 'idx': "),
        ("0", TypeError, "argument 'idx': "),
        (None, TypeError, "argument 'idx': "),
    ],
)
def test_rule_list_refuses_bad_indexes(three, idx, kind, message):
    with pytest.raises(kind) as info:
        three[idx]
    assert type(info.value) is kind
    if message is not None:
        assert str(info.value).startswith(message)


def test_rule_list_length_truth_and_text_forms(three):
    assert len(three) == 3 and bool(three)
    assert repr(three) == "RuleList(3 rules)"
    empty = Technology().active_rules
    assert len(empty) == 0 and not empty
    assert repr(empty) == str(empty) == "RuleList(0 rules)"
    one = tech_with(DrcRule.min_width("w", LayerId(1), 1)).active_rules
    assert repr(one) == "RuleList(1 rules)"


def test_rule_list_items_are_new_copies(three):
    assert three[0] is not three[0]
    assert three[0] != three[0]
    assert [r.name for r in list(three)] == ["c", "a", "b"]


def test_rule_list_answers_the_sequence_protocol_by_position(three):
    # reversed() walks items len-1 .. 0 through the sequence protocol.
    assert [r.name for r in reversed(three)] == ["b", "a", "c"]


def test_rule_list_has_no_constructor_and_documents_itself():
    with pytest.raises(TypeError, match="^No constructor defined for RuleList$"):
        _core.RuleList()
    assert _core.RuleList.__doc__.startswith("A sequence of DRC rules with pretty-printed table output.")
    assert "active_rules" in _core.RuleList.__doc__


def test_each_iter_call_walks_its_own_snapshot(three):
    assert [r.name for r in three] == ["c", "a", "b"]
    assert [r.name for r in three] == ["c", "a", "b"]
    it = iter(three)
    assert iter(it) is it
    assert [r.name for r in it] == ["c", "a", "b"]
    assert list(it) == []
    with pytest.raises(StopIteration):
        next(it)


def test_iterator_type_is_hidden_and_has_no_constructor(three):
    it = iter(three)
    cls = type(it)
    assert cls.__name__ == "PyRuleListIter"
    assert cls.__module__ == "builtins"
    assert not hasattr(_core, "PyRuleListIter")
    assert cls not in vars(_core).values()
    with pytest.raises(TypeError, match="^No constructor defined for PyRuleListIter$"):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def table_rows(text):
    """Body rows of a rendered table as lists of stripped cell texts."""
    rows = []
    for line in ANSI.sub("", text).splitlines():
        if line.startswith("│"):
            rows.append([c.strip() for c in line.strip("│").split("┆")])
    return rows


def test_rule_table_sorts_by_name_and_names_layers():
    t = tech_with(
        DrcRule.min_width("b", LayerId(1), 100),
        DrcRule.min_enclosure("a", LayerId(1), LayerId(9), 5),
        DrcRule.min_spacing_intra("ab", LayerId(7), 3),
        DrcRule.min_spacing_inter("B", LayerId(2, 4), LayerId(1), 8),
        layers=[((1, 0), "metal1"), ((2, 0), "metal2")],
    )
    rows = table_rows(str(t.active_rules))
    assert rows == [
        ["Rule", "Kind", "Layer", "Value", "Sev"],
        ["B", "MinSpacing", "metal2 / metal1", "8 DBU", "E"],
        ["a", "MinEnclosure", "metal1 / ?", "5 DBU", "E"],
        ["ab", "MinSpacing", "?", "3 DBU", "E"],
        ["b", "MinWidth", "metal1", "100 DBU", "E"],
    ]


def test_rule_table_has_bold_headers_and_box_borders(three):
    text = str(three)
    assert "\x1b[1mRule" in text and "\x1b[1mSev" in text
    lines = ANSI.sub("", text).splitlines()
    assert lines[0][0] == "┌" and lines[0][-1] == "┐"
    assert lines[-1][0] == "└" and lines[-1][-1] == "┘"
    assert any(line.startswith("╞") and "═" in line and "╪" in line and line.endswith("╡") for line in lines)
    assert sum(line.startswith("├") and "╌" in line and line.endswith("┤") for line in lines) == 2


def test_rule_table_shows_one_name_for_a_shared_layer_number():
    t = tech_with(DrcRule.min_width("w", LayerId(1, 5), 1), layers=[((1, 0), "drawing"), ((1, 5), "pin")])
    (row,) = table_rows(str(t.active_rules))[1:]
    assert row[2] in ("drawing", "pin")
