"""Algorithm "Record a traverse from points": the legs between consecutive points of a layer.

The layer's CRS says how its coordinates reach the program: a JGD2011 plane rectangular
zone (EPSG:6669-6687) gives the zone itself; JGD2011 latitude/longitude (EPSG:6668) needs
the program's --geographic and the zone chosen here.  QGIS keeps the easting or longitude in
a point's x and the northing or latitude in its y, the other way round from the surveyor's
X (northing) and Y (easting), so the program gets (y, x).

The points may come from a SIMA file (or a point list) instead: the program reads it itself
(`--points FILE`) and records the legs of the route of point names or numbers typed here
(`--route`), in the zone chosen here.
"""

import os

from qgis.core import (
    QgsProcessing,
    QgsProcessingException,
    QgsProcessingParameterBoolean,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterField,
    QgsProcessingParameterFile,
    QgsProcessingParameterString,
    QgsWkbTypes,
)

from . import program
from .base import SurveyAlgorithm, require_option
from .program import ROUTE_ARGUMENT_LIMIT, Job, SurveyRow, closed_route, number_text, route_names, route_text
from .record_lines import add_zone_parameter, feature_label
from .texts import tr

# JGD2011 / Japan Plane Rectangular CS I..XIX are EPSG:6669..6687 (EPSG registry), so the
# zone is the code less 6668; EPSG:6668 itself is JGD2011 latitude/longitude.
EPSG_JGD2011_GEOGRAPHIC = 6668
EPSG_FIRST_PLANE_ZONE = 6669
EPSG_LAST_PLANE_ZONE = 6687
GEOGRAPHIC_OPTION = "--geographic"
POINTS_OPTION = "--points"
ROUTE_OPTION = "--route"
ROUTE_FILE_OPTION = "--route-file"


def zone_of_crs(authid):
    """(zone, geographic) for a CRS's "EPSG:n", or None when it is neither kind."""
    if not authid.upper().startswith("EPSG:"):
        return None
    try:
        code = int(authid[5:])
    except ValueError:
        return None
    if EPSG_FIRST_PLANE_ZONE <= code <= EPSG_LAST_PLANE_ZONE:
        return code - EPSG_JGD2011_GEOGRAPHIC, False
    if code == EPSG_JGD2011_GEOGRAPHIC:
        return None, True
    return None


def traverse_legs(points, closed):
    """The legs (start, end) of a traverse through `points` in order, back to the first when
    `closed`."""
    legs = list(zip(points, points[1:]))
    if closed and len(points) > 2:
        legs.append((points[-1], points[0]))
    return legs


class RecordTraverseAlgorithm(SurveyAlgorithm):
    INPUT = "INPUT"
    NAME_FIELD = "NAME_FIELD"
    ORDER_FIELD = "ORDER_FIELD"
    CLOSED = "CLOSED"
    POINTS_FILE = "POINTS_FILE"
    ROUTE = "ROUTE"
    USER = "USER"
    ZONE = "ZONE"

    def name(self):
        return "recordtraverse"

    def displayName(self):  # noqa: N802
        return tr("Record a traverse from points")

    def shortHelpString(self):  # noqa: N802
        return tr(
            "Records the legs of a traverse through the points of a point layer, in the order of the "
            "order field (or the features' own order), back to the first point when closed, with the "
            "surveyline program.  The layer's CRS must be a JGD2011 plane rectangular zone "
            "(EPSG:6669-6687), which gives the zone, or JGD2011 latitude/longitude (EPSG:6668, when the "
            "program has --geographic; the zone below is then used); reproject any other layer first.  "
            "Instead of a layer, a SIMA file (or a point list NAME,X,Y) may give the points: the route "
            "then names them in order (names or numbers, separated by commas or one a line), and the "
            "zone below is the file's.  "
            "The legs go to the user's kobrant layer (EPSG:6668), loaded into the map, and the results "
            "table holds each leg's quantities; given a map pictures folder, the program also draws the "
            "layer there as USER.svg."
        )

    def createInstance(self):  # noqa: N802
        return RecordTraverseAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(
            QgsProcessingParameterFeatureSource(
                self.INPUT,
                tr("Traverse points (or a points file below)"),
                [QgsProcessing.TypeVectorPoint],
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterField(
                self.NAME_FIELD, tr("Point name field"), parentLayerParameterName=self.INPUT, optional=True
            )
        )
        self.addParameter(
            QgsProcessingParameterField(
                self.ORDER_FIELD,
                tr("Order field (empty: the features' order)"),
                parentLayerParameterName=self.INPUT,
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterFile(
                self.POINTS_FILE,
                tr("Points file instead of a layer (SIMA .sim, or NAME,X,Y lines)"),
                behavior=QgsProcessingParameterFile.File,
                fileFilter=tr("SIMA files (*.sim *.SIM);;Point lists (*.csv *.txt);;All files (*)"),
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterString(
                self.ROUTE,
                tr("Route through the points file (names or numbers, by commas or one a line)"),
                multiLine=True,
                optional=True,
            )
        )
        self.addParameter(QgsProcessingParameterBoolean(self.CLOSED, tr("Closed traverse"), defaultValue=False))
        self.addParameter(QgsProcessingParameterString(self.USER, tr("User")))
        add_zone_parameter(self, self.ZONE, tr("Zone of a latitude/longitude layer or of the points file (1-19)"))
        self.add_run_parameters()

    def _zone(self, source, parameters, context, executable):
        crs = source.sourceCrs()
        kind = zone_of_crs(crs.authid())
        if kind is None:
            raise QgsProcessingException(
                tr(
                    "the layer's CRS {} is neither a JGD2011 plane rectangular zone (EPSG:6669-6687) nor "
                    "JGD2011 latitude/longitude (EPSG:6668); reproject the layer to one of them first"
                ).format(crs.authid() or crs.description() or tr("(unknown)"))
            )
        zone, geographic = kind
        if not geographic:
            return zone, []
        try:
            options = program.program_options(executable)
        except program.ProgramError as e:
            raise QgsProcessingException(str(e))
        if GEOGRAPHIC_OPTION not in options:
            raise QgsProcessingException(
                tr(
                    "the layer is in latitude/longitude (EPSG:6668), which this surveyline program cannot "
                    "take (it has no --geographic); reproject the layer to its plane rectangular zone "
                    "(EPSG:6669-6687) or install a newer surveyline"
                )
            )
        return self.parameterAsInt(parameters, self.ZONE, context), [GEOGRAPHIC_OPTION]

    def _points(self, source, name_field, order_field, feedback):
        """(label, name, surveyor's X text, Y text) of each point in traverse order."""
        points = []
        for feature in source.getFeatures():
            if feedback.isCanceled():
                break
            label = feature_label(feature)
            geometry = feature.geometry()
            if geometry is None or geometry.isEmpty():
                raise QgsProcessingException(tr("{}: has no point").format(label))
            if QgsWkbTypes.isMultiType(geometry.wkbType()):
                parts = geometry.asMultiPoint()
                if len(parts) != 1:
                    raise QgsProcessingException(
                        tr("{}: holds {} points; a traverse point is one").format(label, len(parts))
                    )
                point = parts[0]
            else:
                point = geometry.asPoint()
            name = feature[name_field]
            name = "" if name is None or (hasattr(name, "isNull") and name.isNull()) else str(name).strip()
            order = None
            if order_field:
                order = feature[order_field]
                if order is None or (hasattr(order, "isNull") and order.isNull()):
                    raise QgsProcessingException(tr("{} ({}): has no order value").format(label, name))
            # x is the easting (or longitude), y the northing (or latitude).
            points.append((order, label, name, number_text(point.y()), number_text(point.x())))
        if order_field:
            try:
                points.sort(key=lambda p: p[0])
            except TypeError:
                raise QgsProcessingException(tr("the order field {} holds values that do not compare").format(order_field))
            for before, after in zip(points, points[1:]):
                if before[0] == after[0]:
                    raise QgsProcessingException(
                        tr("{} and {} have the same order value {}; the traverse's order is not clear").format(
                            before[1], after[1], before[0]
                        )
                    )
        return [p[1:] for p in points]

    def _route_job(self, points_file, user, closed, parameters, context, executable):
        """The program reads the points file and records the route's legs itself."""
        require_option(executable, POINTS_OPTION, tr("read a points file"))
        require_option(executable, ROUTE_OPTION, tr("record a route of point names"))
        names = route_names(self.parameterAsString(parameters, self.ROUTE, context))
        if len(names) < 2:
            raise QgsProcessingException(
                tr("with a points file, give the route: two point names or numbers at least, by commas or one a line")
            )
        if not user:
            raise QgsProcessingException(tr("give the user whose layer the traverse goes to"))
        route = closed_route(names, closed)
        if len(route_text(route)) > ROUTE_ARGUMENT_LIMIT:
            require_option(executable, ROUTE_FILE_OPTION, tr("take a route this long"))
        zone = self.parameterAsInt(parameters, self.ZONE, context)
        # An absolute path: "-" alone would be standard input to the program.
        options = [POINTS_OPTION, os.path.abspath(points_file)]
        return Job(zone=zone, options=options, user=user, route=route)

    def survey_job(self, parameters, context, feedback, executable):
        user = (self.parameterAsString(parameters, self.USER, context) or "").strip()
        closed = self.parameterAsBool(parameters, self.CLOSED, context)
        points_file = self.parameterAsFile(parameters, self.POINTS_FILE, context)
        source = self.parameterAsSource(parameters, self.INPUT, context)
        if points_file and source is not None:
            raise QgsProcessingException(tr("give either a point layer or a points file, not both"))
        if points_file:
            return self._route_job(points_file, user, closed, parameters, context, executable)
        if source is None:
            raise QgsProcessingException(tr("give a point layer or a points file"))
        zone, options = self._zone(source, parameters, context, executable)
        name_fields = self.parameterAsFields(parameters, self.NAME_FIELD, context)
        if not name_fields:
            raise QgsProcessingException(tr("choose the point name field of the layer"))
        name_field = name_fields[0]
        order_fields = self.parameterAsFields(parameters, self.ORDER_FIELD, context)
        points = self._points(source, name_field, order_fields[0] if order_fields else None, feedback)
        if len(points) < 2:
            raise QgsProcessingException(tr("a traverse needs two points at least; the layer holds {}").format(len(points)))
        rows = [
            SurveyRow(
                user,
                start[1],
                start[2],
                start[3],
                end[1],
                end[2],
                end[3],
                "leg {} -> {} ({}, {})".format(start[1], end[1], start[0], end[0]),
            )
            for start, end in traverse_legs(points, closed)
        ]
        return Job(rows, zone, options)
