"""Algorithm "Record survey lines": one survey line per row of any table or vector layer."""

from qgis.core import (
    QgsProcessing,
    QgsProcessingException,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterField,
    QgsProcessingParameterNumber,
    QgsProcessingParameterString,
)

from .base import SurveyAlgorithm
from .program import Job, SurveyRow, number_text
from .texts import tr

# Zones of the plane rectangular coordinate system and the program's default (zone VII).
ZONE_FIRST = 1
ZONE_LAST = 19
ZONE_DEFAULT = 7

# Column names the field choices are guessed from when left empty, compared without case,
# blanks, "_" or "-": the program's own input header first, then the layer's field names,
# then names survey offices' tables commonly use.
GUESSES = {
    "USER_FIELD": ("USER", "USERNAME", "ユーザー", "担当者"),
    "START_NAME": ("STARTNAME", "SKIJYUN", "START", "FROM", "FROMNAME", "STARTPOINT", "始点", "始点名", "起点", "起点名"),
    "START_X": ("STARTX", "SX", "X1", "FROMX", "始点X", "起点X"),
    "START_Y": ("STARTY", "SY", "Y1", "FROMY", "始点Y", "起点Y"),
    "END_NAME": ("ENDNAME", "EKIJYUN", "END", "TO", "TONAME", "ENDPOINT", "終点", "終点名"),
    "END_X": ("ENDX", "EX", "X2", "TOX", "終点X"),
    "END_Y": ("ENDY", "EY", "Y2", "TOY", "終点Y"),
}
LABELS = {
    "START_NAME": "Start point name",
    "START_X": "Start X (northing, m)",
    "START_Y": "Start Y (easting, m)",
    "END_NAME": "End point name",
    "END_X": "End X (northing, m)",
    "END_Y": "End Y (easting, m)",
}


def _key(name):
    return "".join(c for c in name.upper() if c not in " _-")


def guess_field(names, parameter):
    """The first of `names` that a common name for `parameter` matches, or None."""
    by_key = {}
    for name in names:
        by_key.setdefault(_key(name), name)
    for guess in GUESSES[parameter]:
        if guess in by_key:
            return by_key[guess]
    return None


def feature_label(feature):
    return "feature {}".format(feature.id())


def add_zone_parameter(algorithm, name, label):
    algorithm.addParameter(
        QgsProcessingParameterNumber(
            name,
            label,
            type=QgsProcessingParameterNumber.Integer,
            defaultValue=ZONE_DEFAULT,
            minValue=ZONE_FIRST,
            maxValue=ZONE_LAST,
        )
    )


class RecordLinesAlgorithm(SurveyAlgorithm):
    INPUT = "INPUT"
    USER_FIELD = "USER_FIELD"
    USER = "USER"
    ZONE = "ZONE"
    POINT_FIELDS = ("START_NAME", "START_X", "START_Y", "END_NAME", "END_X", "END_Y")

    def name(self):
        return "recordlines"

    def displayName(self):  # noqa: N802
        return tr("Record survey lines")

    def shortHelpString(self):  # noqa: N802
        return tr(
            "Records one survey line per row of a table or vector layer with the surveyline program: "
            "start and end point names and plane rectangular coordinates (X northing, Y easting, metres) "
            "in the zone given.  Each user's lines go to the layer kobrant in the user's work folder of "
            "the data folder (JGD2011 latitude/longitude, EPSG:6668), which is loaded into the map; the "
            "results table holds every quantity the program computes, one row per line, joinable on "
            "user and id.  Fields left empty are guessed from common column names (START_X, X1, 始点X, ...).  "
            "Given a map pictures folder, the program also draws each user's layer there as USER.svg."
        )

    def createInstance(self):  # noqa: N802
        return RecordLinesAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(
            QgsProcessingParameterFeatureSource(self.INPUT, tr("Survey lines (table or layer)"), [QgsProcessing.TypeVector])
        )
        self.addParameter(
            QgsProcessingParameterField(
                self.USER_FIELD, tr("User field (empty: the user below)"), parentLayerParameterName=self.INPUT, optional=True
            )
        )
        self.addParameter(QgsProcessingParameterString(self.USER, tr("User"), optional=True))
        for name in self.POINT_FIELDS:
            self.addParameter(
                QgsProcessingParameterField(
                    name,
                    tr(LABELS[name]) + tr(" (empty: guessed)"),
                    defaultValue=name,
                    parentLayerParameterName=self.INPUT,
                    optional=True,
                )
            )
        add_zone_parameter(self, self.ZONE, tr("Plane rectangular zone (1-19)"))
        self.add_run_parameters()

    def _field(self, parameters, context, parameter, names, required=True):
        chosen = self.parameterAsFields(parameters, parameter, context)
        if chosen and chosen[0] in names:
            return chosen[0]
        guessed = guess_field(names, parameter)
        if guessed is None and required:
            raise QgsProcessingException(
                tr("no field for {} was chosen and none of the input's fields ({}) looks like one").format(
                    parameter, ", ".join(names)
                )
            )
        return guessed

    def survey_job(self, parameters, context, feedback, executable):
        source = self.parameterAsSource(parameters, self.INPUT, context)
        if source is None:
            raise QgsProcessingException(self.invalidSourceError(parameters, self.INPUT))
        names = source.fields().names()
        user_field = self._field(parameters, context, self.USER_FIELD, names, required=False)
        user = (self.parameterAsString(parameters, self.USER, context) or "").strip()
        if user_field is None and not user:
            raise QgsProcessingException(tr("choose a user field or give a user"))
        columns = {name: self._field(parameters, context, name, names) for name in self.POINT_FIELDS}
        feedback.pushInfo(
            tr("fields: {}").format(
                ", ".join("{}={}".format(k, v) for k, v in ([("USER", user_field or repr(user))] + list(columns.items())))
            )
        )
        rows = []
        for feature in source.getFeatures():
            if feedback.isCanceled():
                break

            def value(field):
                v = feature[field]
                return None if v is None or (hasattr(v, "isNull") and v.isNull()) else v

            def text(field):
                v = value(field)
                return "" if v is None else str(v).strip()

            start, end = text(columns["START_NAME"]), text(columns["END_NAME"])
            rows.append(
                SurveyRow(
                    text(user_field) if user_field else user,
                    start,
                    number_text(value(columns["START_X"])),
                    number_text(value(columns["START_Y"])),
                    end,
                    number_text(value(columns["END_X"])),
                    number_text(value(columns["END_Y"])),
                    "{} ({} -> {})".format(feature_label(feature), start, end),
                )
            )
        zone = self.parameterAsInt(parameters, self.ZONE, context)
        return Job(rows, zone)
