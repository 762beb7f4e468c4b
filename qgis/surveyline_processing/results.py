"""The results table: one row per survey line, every --json field flattened.

Nested objects become prefixed names (`start: {latitude}` -> `start_latitude`), so that the
table joins on `user` and `id` with the kobrant layer and styles like any other table.
Fields follow the program's output, so fields a later program adds reach the table too.
"""

from qgis.PyQt.QtCore import QVariant
from qgis.core import QgsFeature, QgsField, QgsFields


def flatten(report, prefix=""):
    """A JSON object as one level of (name, value) pairs, in the program's order."""
    pairs = []
    for key, value in report.items():
        name = prefix + key
        if isinstance(value, dict):
            pairs.extend(flatten(value, name + "_"))
        else:
            pairs.append((name, value))
    return pairs


def _kind(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return QVariant.Bool
    if isinstance(value, int):
        return QVariant.LongLong
    if isinstance(value, float):
        return QVariant.Double
    return QVariant.String


def table_fields(reports):
    """The fields of the flattened reports: each name once, in order first seen, typed by its
    values (whole numbers and fractions together are reals; a field only ever null is text)."""
    kinds = {}
    for report in reports:
        for name, value in flatten(report):
            kind = _kind(value)
            known = kinds.get(name)
            if name not in kinds or known is None:
                kinds[name] = kind
            elif kind is not None and kind != known:
                numbers = {QVariant.LongLong, QVariant.Double}
                kinds[name] = QVariant.Double if {kind, known} <= numbers else QVariant.String
    fields = QgsFields()
    for name, kind in kinds.items():
        fields.append(QgsField(name, kind if kind is not None else QVariant.String))
    return fields


def table_feature(report, fields):
    """The table row of one report."""
    feature = QgsFeature(fields)
    for name, value in flatten(report):
        index = fields.indexFromName(name)
        if index < 0:
            continue
        if isinstance(value, (list, tuple)):
            value = str(value)
        feature.setAttribute(index, value)
    return feature
