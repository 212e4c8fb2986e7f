"""Reference model of property-reference substitution (EvalProp)."""

import markers
from failure import require_short


def eval_prop(state, line):
    """EvalProp: each marked property name is replaced by its value; a missing property shows
    its box and is replaced by nothing."""
    require_short(line, 'the line of property references')
    return markers.expand(line, markers.PROPERTY_MARKER, lambda name: state.get_prp(name) or '')
