"""The surveyline Processing provider run in a real QGIS, headless.

Run with Debian's /usr/bin/python3 (python3-qgis, qgis-providers) and QT_QPA_PLATFORM=offscreen:
    SURVEYLINE_PROGRAM=build/bin/surveyline /usr/bin/python3 qgis/tests/test_surveyline_processing.py
SURVEYLINE_PLUGIN_DIR names the folder holding surveyline_processing (default: qgis/ of this
tree; tools/qgis-test.sh passes the unpacked plugin zip).  Each algorithm runs through
processing.run on layers made here; the kobrant layers are read back by QGIS, the results
table is compared with the program's own --json for the same lines, and the map is rendered
to see the lines drawn.  Ends with a line "qgis plugin: N passed, N failed, N skipped".
"""

import csv
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.abspath(os.environ.get("SURVEYLINE_PROGRAM", os.path.join(HERE, "../../build/bin/surveyline")))
PLUGIN_DIR = os.path.abspath(os.environ.get("SURVEYLINE_PLUGIN_DIR", os.path.join(HERE, "..")))
PLUGIN_ZIP = os.environ.get("SURVEYLINE_PLUGIN_ZIP")

sys.path.insert(0, "/usr/share/qgis/python/plugins")
sys.path.insert(0, PLUGIN_DIR)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (  # noqa: E402
    QgsApplication,
    QgsCoordinateReferenceSystem,
    QgsCoordinateTransformContext,
    QgsFeature,
    QgsGeometry,
    QgsLineSymbol,
    QgsMapRendererSequentialJob,
    QgsMapSettings,
    QgsPointXY,
    QgsProcessingException,
    QgsProcessingFeedback,
    QgsProject,
    QgsSingleSymbolRenderer,
    QgsVectorFileWriter,
    QgsVectorLayer,
)
from qgis.PyQt.QtCore import QSize, QTimer  # noqa: E402
from qgis.PyQt.QtGui import QColor  # noqa: E402

APP = QgsApplication([], False)
APP.initQgis()
import processing  # noqa: E402
from processing.core.Processing import Processing  # noqa: E402
from processing.core.ProcessingConfig import ProcessingConfig  # noqa: E402

Processing.initialize()
import qgis.utils  # noqa: E402

# Started as QGIS starts a plugin with a Processing provider (hasProcessingProvider=yes).
if not (qgis.utils.loadPlugin("surveyline_processing") and qgis.utils.startProcessingPlugin("surveyline_processing")):
    sys.exit("qgis plugin: 0 passed, 1 failed, 0 skipped (QGIS could not start the plugin)")
from surveyline_processing.provider_settings import PROGRAM_SETTING  # noqa: E402

# Survey lines in zone VII (plane X northing, Y easting, metres): user, start, X, Y, end, X, Y.
LINES = [
    ("a", "4B241", -66636.019, -37586.362, "4B242", -66645.173, -37534.481),
    ("b", "T1", -35925.123, -6245.456, "T2", -36016.981, -5871.355),
    ("a", "4B242", -66645.173, -37534.481, "4B243", -66650.2, -37480.1),
]
# Traverse points in zone VII: name, X (northing), Y (easting), order value.
TRAVERSE = [("P3", -66690.0, -37500.0, 30), ("P1", -66636.019, -37586.362, 10), ("P4", -66700.5, -37580.25, 40),
            ("P2", -66645.173, -37534.481, 20)]
EPSG_ZONE_VII = "EPSG:6675"
# Known points of a SIMA job in zone VII: number, name, X (northing), Y (easting).
SIMA_POINTS = [(1, "P1", -66636.019, -37586.362), (2, "P2", -66645.173, -37534.481), (3, "P3", -66690.0, -37500.0),
               (11, "境4", -66700.5, -37580.25)]


def write_sima(path, points, extra=()):
    """A SIMA job as instruments write it: code page 932, CR LF; `extra` records follow A99."""
    records = ["G00,01,試験の現場,", "Z00,座標データ,", "A00,"]
    records += ["A01,{},{},{:.3f},{:.3f},,".format(*point) for point in points]
    records += ["A99,", *extra]
    with open(path, "wb") as out:
        out.write("".join(r + "\r\n" for r in records).encode("cp932"))


def svg_texts(path):
    """The texts a picture shows; parsing it also checks it is well-formed SVG."""
    root = ElementTree.parse(path).getroot()
    assert root.tag.endswith("svg"), root.tag
    return {"".join(e.itertext()) for e in root.iter() if e.tag.endswith("text")}


def layer_files(shp):
    """The digests of a layer's three files: equal digests, a layer left whole."""
    digests = {}
    for ext in (".shp", ".shx", ".dbf"):
        with open(shp[:-4] + ext, "rb") as f:
            digests[ext] = hashlib.sha256(f.read()).hexdigest()
    return digests


def program_json(lines, zone=7, options=()):
    """The program's own --json for `lines` in a scratch data folder: what the table must hold."""
    data = tempfile.mkdtemp(prefix="sl-json-")
    try:
        # Written apart from the plugin's own writer: texts quoted, numbers with six decimals.
        out = io.StringIO()
        writer = csv.writer(out, quoting=csv.QUOTE_NONNUMERIC, lineterminator="\n")
        for line in lines:
            writer.writerow(["{:.6f}".format(v) if isinstance(v, (int, float)) else v for v in line])
        text = out.getvalue()
        done = subprocess.run([PROGRAM, "--json", "--zone", str(zone), "--data-dir", data, "--input", "-", *options],
                              input=text.encode(), capture_output=True, check=True)
        return [json.loads(line) for line in done.stdout.decode().splitlines()]
    finally:
        shutil.rmtree(data)


def flat(report, prefix=""):
    out = {}
    for key, value in report.items():
        if isinstance(value, dict):
            out.update(flat(value, prefix + key + "_"))
        else:
            out[prefix + key] = value
    return out


def lines_table(rows, fields=("USER", "FROM", "X1", "Y1", "TO", "X2", "Y2")):
    """A memory table (no geometry) with columns named as survey offices name them."""
    types = ("string", "string", "double", "double", "string", "double", "double")
    uri = "None?" + "&".join("field={}:{}".format(f, t) for f, t in zip(fields, types))
    layer = QgsVectorLayer(uri, "lines", "memory")
    features = []
    for row in rows:
        feature = QgsFeature(layer.fields())
        feature.setAttributes(list(row))
        features.append(feature)
    layer.dataProvider().addFeatures(features)
    return layer


def point_layer(points, crs=EPSG_ZONE_VII):
    layer = QgsVectorLayer("Point?crs={}&field=name:string&field=seq:integer".format(crs), "points", "memory")
    features = []
    for name, x, y, order in points:
        feature = QgsFeature(layer.fields())
        feature.setAttributes([name, order])
        # QGIS x is the easting (surveyor's Y), y the northing (surveyor's X).
        feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(y, x)))
        features.append(feature)
    layer.dataProvider().addFeatures(features)
    return layer


class Feedback(QgsProcessingFeedback):
    """Keeps the errors and warnings reported; when asked, cancels as a user would, from the
    event loop, once `cancel_when()` holds."""

    def __init__(self, cancel_when=None):
        super().__init__()
        self.messages = []
        if cancel_when is not None:
            self.timer = QTimer()
            self.timer.timeout.connect(lambda: cancel_when() and self.cancel())
            self.timer.start(10)

        self.progress = []
        self.progress_times = []  # time.monotonic() of each progress value
        self.progressChanged.connect(self.progress.append)
        self.progressChanged.connect(lambda _: self.progress_times.append(time.monotonic()))

    def reportError(self, error, fatalError=False):  # noqa: N802,N803
        self.messages.append(error)

    def pushWarning(self, warning):  # noqa: N802
        self.messages.append(warning)


def lines_drawn(layer):
    """Renders `layer` alone in red and counts the red pixels."""
    layer.setRenderer(QgsSingleSymbolRenderer(QgsLineSymbol.createSimple({"color": "255,0,0", "width": "0.8"})))
    settings = QgsMapSettings()
    settings.setLayers([layer])
    settings.setDestinationCrs(layer.crs())
    extent = layer.extent()
    extent.scale(1.2)
    settings.setExtent(extent)
    settings.setOutputSize(QSize(200, 200))
    settings.setBackgroundColor(QColor(255, 255, 255))
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    red = 0
    for y in range(image.height()):
        for x in range(image.width()):
            c = QColor(image.pixel(x, y))
            red += c.red() > 200 and c.green() < 80 and c.blue() < 80
    return red


class Case(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="sl-qgis-")
        os.chmod(self.scratch, 0o755)  # the read-only case runs the program as nobody
        self.data = os.path.join(self.scratch, "data")
        ProcessingConfig.setSettingValue(PROGRAM_SETTING, PROGRAM)
        QgsProject.instance().clear()

    def tearDown(self):
        QgsProject.instance().clear()
        for folder, _, _ in os.walk(self.scratch):
            os.chmod(folder, 0o755)
        shutil.rmtree(self.scratch)
        ProcessingConfig.setSettingValue(PROGRAM_SETTING, PROGRAM)

    def run_lines(self, layer, feedback=None, **extra):
        parameters = {"INPUT": layer, "DATA_DIR": self.data, "RESULTS": "TEMPORARY_OUTPUT"}
        parameters.update(extra)
        return processing.run("surveyline:recordlines", parameters, feedback=feedback or Feedback())

    def run_traverse(self, layer, feedback=None, **extra):
        parameters = {"INPUT": layer, "NAME_FIELD": "name", "USER": "t", "DATA_DIR": self.data,
                      "RESULTS": "TEMPORARY_OUTPUT"}
        parameters.update(extra)
        return processing.run("surveyline:recordtraverse", parameters, feedback=feedback or Feedback())

    def assertFails(self, run, *needles):
        """`run` raises a Processing error holding every one of `needles`; returns its text."""
        with self.assertRaises(QgsProcessingException) as caught:
            run()
        message = str(caught.exception)
        for needle in needles:
            self.assertIn(needle, message)
        return message

    def kobrant(self, user):
        return os.path.join(self.data, user, "kobrant.shp")

    def assertLayer(self, shp, starts_ends, first_id=1):
        """The layer QGIS reads at `shp` holds these (start, end) lines, numbered from first_id."""
        layer = QgsVectorLayer(shp, "check", "ogr")
        self.assertTrue(layer.isValid(), shp)
        self.assertEqual(layer.crs().authid(), "EPSG:6668")
        got = [(f["ID"], f["S_KIJYUN"], f["E_KIJYUN"]) for f in layer.getFeatures()]
        want = [(first_id + k, s, e) for k, (s, e) in enumerate(starts_ends)]
        self.assertEqual(got, want)
        return layer

    def assertTableMatches(self, table, reports):
        """The results table holds each report's fields, flattened, in order."""
        rows = [dict(zip(table.fields().names(), f.attributes())) for f in table.getFeatures()]
        self.assertEqual(len(rows), len(reports))
        for row, report in zip(rows, reports):
            for key, value in flat(report).items():
                if key == "layer":
                    continue  # the scratch folder differs
                if isinstance(value, float):
                    self.assertAlmostEqual(row[key], value, places=12, msg=key)
                else:
                    self.assertEqual(row[key], value, key)


class RecordLines(Case):
    def test_users_get_their_layers_and_the_table_matches_the_programs_json(self):
        results = self.run_lines(lines_table(LINES))
        self.assertEqual(results["LAYERS"], [self.kobrant("a"), self.kobrant("b")])
        self.assertLayer(self.kobrant("a"), [("4B241", "4B242"), ("4B242", "4B243")])
        self.assertLayer(self.kobrant("b"), [("T1", "T2")])
        by_user = sorted(LINES, key=lambda line: line[0])  # the program reports user by user
        self.assertTableMatches(results["RESULTS"], program_json(by_user))
        for name in ("user", "id", "start_latitude", "end_longitude", "side_length", "reduced_distance"):
            self.assertIn(name, results["RESULTS"].fields().names())

    def test_tables_as_offices_keep_them_give_the_same_layers(self):
        # A GeoPackage table, a spreadsheet and a CSV file, written by GDAL from the same rows.
        for driver, suffix in (("GPKG", ".gpkg"), ("XLSX", ".xlsx"), ("CSV", ".csv")):
            with self.subTest(driver=driver):
                path = os.path.join(self.scratch, "lines" + suffix)
                options = QgsVectorFileWriter.SaveVectorOptions()
                options.driverName = driver
                error = QgsVectorFileWriter.writeAsVectorFormatV2(
                    lines_table(LINES), path, QgsCoordinateTransformContext(), options)[0]
                self.assertEqual(error, QgsVectorFileWriter.NoError)
                table = QgsVectorLayer(path, "lines", "ogr")
                self.assertTrue(table.isValid())
                self.run_lines(table)
                self.assertLayer(self.kobrant("a"), [("4B241", "4B242"), ("4B242", "4B243")])
                self.assertLayer(self.kobrant("b"), [("T1", "T2")])

    def test_field_choices_user_parameter_text_columns_and_append(self):
        # A CSV read as text, with column names nothing guesses: the choices and the user
        # parameter are used, and the program reads the number texts as they are.
        path = os.path.join(self.scratch, "legs.csv")
        with open(path, "w", encoding="utf-8") as out:
            out.write("p,pn,pe,q,qn,qe\n")
            for line in LINES[:1] + LINES[2:]:
                out.write(",".join(str(v) for v in line[1:]) + "\n")
        layer = QgsVectorLayer("file://{}?delimiter=,&detectTypes=no".format(path), "legs", "delimitedtext")
        self.assertTrue(layer.isValid())
        choices = {"USER": "u", "START_NAME": "p", "START_X": "pn", "START_Y": "pe", "END_NAME": "q", "END_X": "qn",
                   "END_Y": "qe"}
        self.run_lines(layer, **choices)
        self.assertLayer(self.kobrant("u"), [("4B241", "4B242"), ("4B242", "4B243")])
        results = self.run_lines(layer, MODE=1, **choices)
        self.assertLayer(self.kobrant("u"), [("4B241", "4B242"), ("4B242", "4B243")] * 2)
        self.assertEqual([f["id"] for f in results["RESULTS"].getFeatures()], [3, 4])

    def test_no_user_and_unguessable_fields_are_refused(self):
        odd = lines_table(LINES, fields=("A", "B", "C", "D", "E", "F", "G"))
        no_user = lines_table(LINES, fields=("WHO", "FROM", "X1", "Y1", "TO", "X2", "Y2"))
        cases = [(odd, {"USER": "a"}, "START_NAME", "looks like one"), (no_user, {}, "user field", "give a user")]
        for table, extra, *needles in cases:
            with self.subTest(needles=needles):
                self.assertFails(lambda: self.run_lines(table, **extra), *needles)
        self.assertFalse(os.path.exists(self.data))

    def test_a_bad_row_names_its_feature_and_leaves_the_layer_whole(self):
        self.run_lines(lines_table(LINES))
        before = layer_files(self.kobrant("a"))
        rows = [LINES[0], ("b", "T1", None, -6245.456, "T2", -36016.981, -5871.355), LINES[2]]
        table = lines_table(rows)
        ids = [f.id() for f in table.getFeatures()]
        message = self.assertFails(lambda: self.run_lines(table), "feature {} (T1 -> T2): START_X".format(ids[1]))
        for other in (ids[0], ids[2]):
            self.assertNotIn("feature {} ".format(other), message)
        self.assertEqual(layer_files(self.kobrant("a")), before)

    def test_a_warning_names_its_feature_and_the_line_is_stored(self):
        # 150 km east of zone VII's meridian: stored, with a warning about the zone's area.
        table = lines_table([LINES[0], ("a", "P1", -66636.019, -37586.362, "P2", -66645.173, 150000.0)])
        ids = [f.id() for f in table.getFeatures()]
        feedback = Feedback()
        self.run_lines(table, feedback=feedback)
        self.assertLayer(self.kobrant("a"), [("4B241", "4B242"), ("P1", "P2")])
        warnings = [w for w in feedback.messages if "outside the area of zone 7" in w]
        self.assertEqual(len(warnings), 1, feedback.messages)
        self.assertIn("feature {} (P1 -> P2):".format(ids[1]), warnings[0])

    def test_names_and_numbers_reach_the_program_as_they_are(self):
        # Commas and quotes in names, a user with blanks, a user that starts as a comment
        # line would, Japanese names, a coordinate Python writes with an exponent, whole numbers.
        cases = [
            (("a", 'A,"1', -66636.019, -37586.362, "B 2", -66645.173, -37534.481), ('A,"1', "B 2")),
            (("測量 太郎", "基準点1", -66636.019, -37586.362, "基準点2", -66645.173, -37534.481), ("基準点1", "基準点2")),
            (("#7", "C1", -66636.019, -37586.362, "C2", -66645.173, -37534.481), ("C1", "C2")),
            (("a", "Z1", -66636.019, 1e-05, "Z2", -66645, 0), ("Z1", "Z2")),
        ]
        for row, names in cases:
            with self.subTest(row=row):
                results = self.run_lines(lines_table([row]))
                self.assertLayer(self.kobrant(row[0]), [names])
                report = program_json([row])[0]
                self.assertTableMatches(results["RESULTS"], [report])
                self.assertEqual((report["start"]["y"], report["end"]["x"]), (row[3], row[5]))

    def test_a_name_with_a_line_break_is_refused_before_the_program_runs(self):
        table = lines_table([("a", "4B\n241", -66636.019, -37586.362, "4B242", -66645.173, -37534.481)])
        self.assertFails(lambda: self.run_lines(table), "START_NAME", "line break")
        self.assertFalse(os.path.exists(self.data))

    def test_a_missing_program_is_an_error_that_says_where_to_set_it(self):
        self.run_lines(lines_table(LINES))
        before = layer_files(self.kobrant("a"))
        path = os.environ.get("PATH", "")
        not_executable = os.path.join(self.scratch, "surveyline")
        open(not_executable, "w").close()
        cases = [(not_executable, "is not an executable file"), ("", "was not found on PATH")]
        try:
            os.environ["PATH"] = self.scratch  # no surveyline there
            for setting, needle in cases:
                with self.subTest(setting=setting):
                    ProcessingConfig.setSettingValue(PROGRAM_SETTING, setting)
                    self.assertFails(lambda: self.run_lines(lines_table(LINES)), needle, "Processing")
        finally:
            os.environ["PATH"] = path
        self.assertEqual(layer_files(self.kobrant("a")), before)

    def test_a_read_only_data_folder_gives_the_programs_message_and_leaves_the_layer_whole(self):
        self.run_lines(lines_table(LINES))
        before = layer_files(self.kobrant("a"))
        if os.geteuid() == 0:
            if shutil.which("runuser") is None:
                self.skipTest("runuser missing: cannot run the program as nobody")
            # Root writes anywhere: the program runs as nobody, as the package test does.
            wrapper = os.path.join(self.scratch, "as-nobody")
            with open(wrapper, "w") as out:
                out.write('#!/bin/sh\nexec runuser -u nobody -- "{}" "$@"\n'.format(PROGRAM))
            os.chmod(wrapper, 0o755)
            ProcessingConfig.setSettingValue(PROGRAM_SETTING, wrapper)
        for folder, _, _ in os.walk(self.data):
            os.chmod(folder, 0o555)
        message = self.assertFails(lambda: self.run_lines(lines_table(LINES)), "did not store every line")
        self.assertIn("not stored", message)
        self.assertEqual(layer_files(self.kobrant("a")), before)

    def test_the_programs_progress_moves_the_bar_and_stays_out_of_the_messages(self):
        # The program's own updates never show as messages (a warning line holds none).
        feedback = Feedback()
        self.run_lines(lines_table(LINES + [("c", "S", -66636.019, -37586.362, "S", -66636.019, -37586.362)]),
                       feedback=feedback)
        self.assertTrue([m for m in feedback.messages if "coincide" in m], feedback.messages)
        self.assertFalse([m for m in feedback.messages if "lines_per_second" in m], feedback.messages)
        self.assertEqual(feedback.progress[-1:], [100])
        # An update the program gives while it works moves the bar then, not at the end.
        wrapper = os.path.join(self.scratch, "with-progress")
        update = '{"lines":4,"computed":3,"written":0,"percent":37,"lines_per_second":9,"seconds":0.300}'
        with open(wrapper, "w") as out:
            out.write("#!/bin/sh\necho '{}' >&2\nsleep 1\nexec \"{}\" \"$@\"\n".format(update, PROGRAM))
        os.chmod(wrapper, 0o755)
        ProcessingConfig.setSettingValue(PROGRAM_SETTING, wrapper)
        feedback = Feedback()
        self.run_lines(lines_table(LINES), feedback=feedback)
        self.assertEqual(feedback.progress, [37, 100])
        self.assertGreater(feedback.progress_times[1] - feedback.progress_times[0], 0.5, "37 came only at the end")

    def test_cancel_stops_the_program(self):
        self.run_lines(lines_table(LINES))
        before = layer_files(self.kobrant("a"))
        pid_file = os.path.join(self.scratch, "pid")
        # (what the wrapper runs after writing its pid, lines): a stand-in that would wait a
        # minute, and the program itself on enough lines to be still at work.
        many = [("a", "S{}".format(k), -66636.019, -37586.362 + k * 1e-3, "E{}".format(k), -66645.173, -37534.481)
                for k in range(20000)]
        # A cancel may reach the real program after its commit: the layer is then the whole new
        # one, never a part of it.
        self.run_lines(lines_table(many))
        stored = layer_files(self.kobrant("a"))
        self.run_lines(lines_table(LINES))
        self.assertEqual(layer_files(self.kobrant("a")), before)
        cases = [("sleep 60", LINES, [before]), ('"{}" "$@"'.format(PROGRAM), many, [before, stored])]
        for command, lines, whole in cases:
            with self.subTest(command=command):
                if os.path.exists(pid_file):
                    os.unlink(pid_file)
                wrapper = os.path.join(self.scratch, "with-pid")
                with open(wrapper, "w") as out:
                    out.write('#!/bin/sh\necho $$ > "{}"\nexec {}\n'.format(pid_file, command))
                os.chmod(wrapper, 0o755)
                ProcessingConfig.setSettingValue(PROGRAM_SETTING, wrapper)
                feedback = Feedback(cancel_when=lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0)
                started = time.monotonic()
                self.assertFails(lambda: self.run_lines(lines_table(lines), feedback=feedback), "cancelled")
                self.assertLess(time.monotonic() - started, 30)
                with open(pid_file) as f:
                    pid = int(f.read())
                with self.assertRaises(ProcessLookupError):
                    os.kill(pid, 0)
                self.assertIn(layer_files(self.kobrant("a")), whole)


class RecordTraverse(Case):
    def legs(self, names_closed):
        return [(names_closed[k], names_closed[k + 1]) for k in range(len(names_closed) - 1)]

    def test_a_closed_traverse_in_order_of_the_order_field_is_drawn(self):
        results = self.run_traverse(point_layer(TRAVERSE), ORDER_FIELD="seq", CLOSED=True)
        self.assertEqual(results["LAYERS"], [self.kobrant("t")])
        layer = self.assertLayer(self.kobrant("t"), self.legs(["P1", "P2", "P3", "P4", "P1"]))
        ordered = sorted(TRAVERSE, key=lambda p: p[3])
        points = ordered + ordered[:1]
        legs = [("t", s[0], s[1], s[2], e[0], e[1], e[2]) for s, e in zip(points, points[1:])]
        self.assertTableMatches(results["RESULTS"], program_json(legs))
        self.assertGreater(lines_drawn(layer), 100)

    def test_an_open_traverse_in_the_features_order_and_its_zone_from_the_crs(self):
        # Zone IX (EPSG:6677): the zone comes from the CRS, not from the zone parameter.
        points = [("T1", -35925.123, -6245.456, 0), ("T2", -36016.981, -5871.355, 0), ("T3", -36100.0, -5800.0, 0)]
        results = self.run_traverse(point_layer(points, "EPSG:6677"), ZONE=7)
        self.assertLayer(self.kobrant("t"), self.legs(["T1", "T2", "T3"]))
        legs = [("t",) + points[k][:3] + points[k + 1][:3] for k in range(2)]
        self.assertTableMatches(results["RESULTS"], program_json(legs, zone=9))
        self.assertEqual({f["zone"] for f in results["RESULTS"].getFeatures()}, {9})

    def test_a_crs_that_gives_no_zone_is_refused(self):
        from surveyline_processing.program import program_options

        geographic_known = "--geographic" in program_options(PROGRAM)
        cases = [("EPSG:4326", "reproject"), ("EPSG:3857", "reproject"), ("EPSG:2451", "reproject")]
        if not geographic_known:
            cases.append(("EPSG:6668", "--geographic"))
        for crs, needle in cases:
            with self.subTest(crs=crs):
                self.assertFails(lambda: self.run_traverse(point_layer(TRAVERSE, crs)), needle, crs)
        self.assertFalse(os.path.exists(self.data))

    def test_a_latitude_longitude_layer_gives_the_lines_of_its_plane_points(self):
        from surveyline_processing.program import program_options

        if "--geographic" not in program_options(PROGRAM):
            self.skipTest("the program has no --geographic yet")
        ordered = sorted(TRAVERSE, key=lambda p: p[3])
        legs = [("t",) + s[:3] + e[:3] for s, e in zip(ordered, ordered[1:])]
        reports = program_json(legs)
        # Each point's latitude/longitude as the program gives them for its plane coordinates.
        geographic = [(r["start"]["name"], r["start"]["latitude"], r["start"]["longitude"], k)
                      for k, r in enumerate(reports)]
        geographic.append((reports[-1]["end"]["name"], reports[-1]["end"]["latitude"], reports[-1]["end"]["longitude"],
                           len(reports)))
        # point_layer puts (x, y) = (second, first): longitude, latitude.
        results = self.run_traverse(point_layer(geographic, "EPSG:6668"), ZONE=7)
        self.assertLayer(self.kobrant("t"), self.legs([p[0] for p in ordered]))
        for row, report in zip(results["RESULTS"].getFeatures(), reports):
            self.assertAlmostEqual(row["start_x"], report["start"]["x"], places=6)
            self.assertAlmostEqual(row["end_y"], report["end"]["y"], places=6)

    def test_a_latitude_longitude_layer_reaches_a_program_with_geographic_as_latitude_then_longitude(self):
        # A stand-in that lists --geographic, keeps what it is given and refuses the first leg.
        given = os.path.join(self.scratch, "given")
        stand_in = os.path.join(self.scratch, "with-geographic")
        with open(stand_in, "w") as out:
            out.write('#!/bin/sh\nif [ "$1" = --help ]; then "{}" --help; echo "  --geographic"; exit 0; fi\n'
                      'echo "$@" > "{}.args"; cat > "{}.input"\n'
                      'echo "surveyline: -:2: START_X: refused by the stand-in" >&2; exit 2\n'.format(PROGRAM, given, given))
        os.chmod(stand_in, 0o755)
        ProcessingConfig.setSettingValue(PROGRAM_SETTING, stand_in)
        points = [("G1", 35.39865486090327, 136.75287666472255, 1), ("G2", 35.39857430267018, 136.75344823280045, 2)]
        self.assertFails(lambda: self.run_traverse(point_layer(points, "EPSG:6668"), ZONE=9),
                         "leg G1 -> G2 (feature 1, feature 2): START_X: refused by the stand-in")
        with open(given + ".args") as f:
            args = f.read().split()
        self.assertIn("--geographic", args)
        self.assertEqual(args[args.index("--zone") + 1], "9")
        with open(given + ".input") as f:
            rows = f.read().splitlines()
        self.assertEqual(rows[1], '"t","G1","35.39865486090327","136.75287666472255","G2","35.39857430267018",'
                                  '"136.75344823280045"')

    def test_equal_order_values_and_a_single_point_are_refused(self):
        cases = [(point_layer([("A", 1.0, 2.0, 1), ("B", 3.0, 4.0, 1)]), {"ORDER_FIELD": "seq"}, "same order value"),
                 (point_layer([("A", 1.0, 2.0, 1)]), {}, "two points at least")]
        for layer, extra, needle in cases:
            with self.subTest(needle=needle):
                self.assertFails(lambda: self.run_traverse(layer, **extra), needle)

    def test_a_second_run_with_the_layer_loaded_shows_the_new_lines(self):
        self.run_traverse(point_layer(TRAVERSE), ORDER_FIELD="seq", CLOSED=True)
        loaded = QgsVectorLayer(self.kobrant("t"), "kobrant (t)", "ogr")
        QgsProject.instance().addMapLayer(loaded)
        self.assertEqual(loaded.featureCount(), 4)
        loaded.renderer().symbol().setColor(QColor(0, 0, 255))  # a style the user gave it
        list(loaded.getFeatures())  # QGIS holds the files open
        # While the program runs, QGIS (the program's parent) holds none of the layer's files
        # open: on Windows an open file blocks their replacement.
        held = os.path.join(self.scratch, "held")
        wrapper = os.path.join(self.scratch, "look-at-parent")
        with open(wrapper, "w") as out:
            out.write('#!/bin/sh\nls -l /proc/$PPID/fd | grep -F "{}" > "{}"\nexec "{}" "$@"\n'.format(
                os.path.join(self.data, "t", "kobrant."), held, PROGRAM))
        os.chmod(wrapper, 0o755)
        ProcessingConfig.setSettingValue(PROGRAM_SETTING, wrapper)
        self.assertTrue(any(self.data in os.readlink("/proc/self/fd/" + fd) for fd in os.listdir("/proc/self/fd")
                            if os.path.islink("/proc/self/fd/" + fd)), "QGIS should hold the layer open here")

        results = self.run_traverse(point_layer(TRAVERSE[:3]))  # P3, P1, P4: two legs, replaced
        self.assertEqual(results["LAYERS"], [self.kobrant("t")])
        with open(held) as f:
            self.assertEqual(f.read(), "")
        ProcessingConfig.setSettingValue(PROGRAM_SETTING, PROGRAM)
        self.assertIs(QgsProject.instance().mapLayer(loaded.id()), loaded)
        self.assertTrue(loaded.isValid())
        self.assertEqual(loaded.providerType(), "ogr")
        self.assertEqual(loaded.featureCount(), 2)
        self.assertEqual([(f["S_KIJYUN"], f["E_KIJYUN"]) for f in loaded.getFeatures()], [("P3", "P1"), ("P1", "P4")])
        self.assertEqual(loaded.renderer().symbol().color(), QColor(0, 0, 255))

        # A failed run hands the layer back as it was.
        bad = point_layer([("P1", -66636.019, -37586.362, 1), ("P\t2", -66645.173, -37534.481, 2)])
        self.assertFails(lambda: self.run_traverse(bad), "leg P1 -> P\t2", "END_NAME")
        self.assertEqual(loaded.providerType(), "ogr")
        self.assertEqual(loaded.featureCount(), 2)

        # A layer being edited is left alone: the run would drop its unsaved edits.
        before = layer_files(self.kobrant("t"))
        loaded.startEditing()
        loaded.deleteFeature(next(loaded.getFeatures()).id())
        self.assertFails(lambda: self.run_traverse(point_layer(TRAVERSE)), "kobrant (t)", "being edited")
        self.assertEqual((loaded.providerType(), loaded.featureCount()), ("ogr", 1))
        self.assertTrue(loaded.rollBack())
        self.assertEqual(layer_files(self.kobrant("t")), before)

    def test_run_and_load_results_loads_the_layer_with_its_crs(self):
        processing.runAndLoadResults(
            "surveyline:recordtraverse",
            {"INPUT": point_layer(TRAVERSE), "NAME_FIELD": "name", "USER": "t", "DATA_DIR": self.data,
             "RESULTS": "TEMPORARY_OUTPUT"},
        )
        loaded = QgsProject.instance().mapLayersByName("kobrant (t)")
        self.assertEqual(len(loaded), 1)
        self.assertEqual(loaded[0].crs(), QgsCoordinateReferenceSystem("EPSG:6668"))
        self.assertEqual(loaded[0].featureCount(), 3)


class TraverseFromPointsFile(Case):
    """A SIMA file as the traverse's points: the program reads it and records the route."""

    def setUp(self):
        super().setUp()
        self.sima = os.path.join(self.scratch, "job.sim")
        write_sima(self.sima, SIMA_POINTS)

    def run_route(self, route, closed=False, **extra):
        parameters = {"POINTS_FILE": self.sima, "ROUTE": route, "CLOSED": closed, "USER": "t", "ZONE": 7,
                      "DATA_DIR": self.data, "RESULTS": "TEMPORARY_OUTPUT"}
        parameters.update(extra)
        return processing.run("surveyline:recordtraverse", parameters, feedback=Feedback())

    def test_a_closed_route_by_names_and_numbers_gives_the_lines_recorded_with_coordinates(self):
        # Names and a number, by commas and lines, with blanks around; closed back to P1.
        results = self.run_route("P1, 2\r\n P3 ,境4", closed=True)
        self.assertEqual(results["LAYERS"], [self.kobrant("t")])
        names = [("P1", "P2"), ("P2", "P3"), ("P3", "境4"), ("境4", "P1")]
        self.assertLayer(self.kobrant("t"), names)
        by_name = {p[1]: p for p in SIMA_POINTS}
        legs = [("t", s, by_name[s][2], by_name[s][3], e, by_name[e][2], by_name[e][3]) for s, e in names]
        self.assertTableMatches(results["RESULTS"], program_json(legs))
        # The same traverse from a point layer of the same coordinates: the same geometry.
        ordered = [(p[1], p[2], p[3], k) for k, p in enumerate(SIMA_POINTS)]
        self.run_traverse(point_layer(ordered), USER="c", ORDER_FIELD="seq", CLOSED=True)
        for ext in (".shp", ".shx"):
            self.assertEqual(layer_files(self.kobrant("t"))[ext], layer_files(self.kobrant("c"))[ext], ext)

    def test_an_open_route_that_ends_where_it_began_is_closed_once(self):
        for closed in (False, True):
            with self.subTest(closed=closed):
                self.run_route("P1,P2,P3,P1", closed=closed)
                self.assertLayer(self.kobrant("t"), [("P1", "P2"), ("P2", "P3"), ("P3", "P1")])
        self.run_route("3\n11")
        self.assertLayer(self.kobrant("t"), [("P3", "境4")])

    def test_odd_names_and_a_route_too_long_for_a_command_line_reach_the_program(self):
        # A quote inside a name, a name that starts as a comment line would; then a route of
        # 3,000 names, more than a Windows command line holds, which goes in a file.
        odd = [(1, '#5', -66636.019, -37586.362), (2, 'A"1', -66645.173, -37534.481)]
        write_sima(self.sima, odd)
        cases = [('#5,A"1', [('#5', 'A"1')]), ("\n".join(['#5', 'A"1'] * 1500), [('#5', 'A"1'), ('A"1', '#5')] * 1499
                                                                                + [('#5', 'A"1')])]
        for route, legs in cases:
            with self.subTest(names=len(legs) + 1):
                self.run_route(route)
                self.assertLayer(self.kobrant("t"), legs)
        temporary = tempfile.gettempdir()
        self.assertEqual([f for f in os.listdir(temporary) if f.startswith("surveyline-route-")], [])
        # An unknown name far along the long route is named as the route's, not the file's.
        self.assertFails(lambda: self.run_route("\n".join(['#5', 'A"1'] * 1500 + ["P9"])), "route: POINT 3001:",
                         "P9")

    def test_a_points_file_named_dash_is_that_file_not_standard_input(self):
        here = os.getcwd()
        try:
            os.chdir(self.scratch)
            shutil.copy(self.sima, "-")
            self.run_route("P1,P2", POINTS_FILE="-")
        finally:
            os.chdir(here)
        self.assertLayer(self.kobrant("t"), [("P1", "P2")])

    def test_bad_routes_and_files_are_errors_that_leave_the_layer_whole(self):
        self.run_route("P1,P2")
        before = layer_files(self.kobrant("t"))
        bad = os.path.join(self.scratch, "bad.sim")
        write_sima(bad, SIMA_POINTS[:2] + [(3, "P3", 0.0, 0.0)])
        with open(bad, "rb") as f:
            text = f.read().replace(b"0.000,0.000", b"north,0.000")
        with open(bad, "wb") as f:
            f.write(text)
        # The line of the bad record: G00, Z00, A00, P1, P2, then P3.
        cases = [
            ({"ROUTE": "P1,P9"}, ("route: POINT 2: no point", "P9")),
            ({"POINTS_FILE": bad}, ("bad.sim:6:",)),
            ({"ROUTE": "P1"}, ("two point names",)),
            ({"ROUTE": ""}, ("two point names",)),
            ({"USER": "  "}, ("give the user",)),
            ({"INPUT": point_layer(TRAVERSE), "NAME_FIELD": "name"}, ("not both",)),
            ({"POINTS_FILE": None}, ("a point layer or a points file",)),
        ]
        for extra, needles in cases:
            with self.subTest(extra=extra):
                self.assertFails(lambda: self.run_route("P1,P2,P3", **extra), *needles)
                self.assertEqual(layer_files(self.kobrant("t")), before)

    def test_a_program_without_the_options_is_refused_by_name(self):
        # Stand-ins whose --help lacks one option and that would record nothing.
        cases = [("--points", {}), ("--route", {}), ("--route-file", {"ROUTE": "\n".join(["P1", "P2"] * 1500)}),
                 ("--svg", {"PICTURES": os.path.join(self.scratch, "pictures")})]
        for option, extra in cases:
            with self.subTest(option=option):
                stand_in = os.path.join(self.scratch, "without" + option)
                with open(stand_in, "w") as out:
                    out.write('#!/bin/sh\nif [ "$1" = --help ]; then "{}" --help | grep -v -e "{}"; exit 0; fi\n'
                              'exit 3\n'.format(PROGRAM, option))
                os.chmod(stand_in, 0o755)
                ProcessingConfig.setSettingValue(PROGRAM_SETTING, stand_in)
                self.assertFails(lambda: self.run_route("P1,P2", **extra), "no " + option, "newer surveyline")
        self.assertFalse(os.path.exists(self.data))


class MapPictures(Case):
    def test_each_stored_user_gets_a_picture_and_its_path_is_an_output(self):
        pictures = os.path.join(self.scratch, "pictures")
        results = self.run_lines(lines_table(LINES), PICTURES=pictures)
        self.assertEqual(results["PICTURE_FILES"], [os.path.join(pictures, "a.svg"), os.path.join(pictures, "b.svg")])
        self.assertEqual(results["PICTURES"], pictures)
        self.assertTrue({"4B241", "4B242", "4B243"} <= svg_texts(results["PICTURE_FILES"][0]))
        self.assertTrue({"T1", "T2"} <= svg_texts(results["PICTURE_FILES"][1]))

        sima = os.path.join(self.scratch, "job.sim")
        write_sima(sima, SIMA_POINTS)
        results = processing.run("surveyline:recordtraverse",
                                 {"POINTS_FILE": sima, "ROUTE": "P3,境4", "USER": "t", "DATA_DIR": self.data,
                                  "RESULTS": "TEMPORARY_OUTPUT", "PICTURES": pictures}, feedback=Feedback())
        self.assertEqual(results["PICTURE_FILES"], [os.path.join(pictures, "t.svg")])
        self.assertTrue({"P3", "境4"} <= svg_texts(results["PICTURE_FILES"][0]))

    def test_no_folder_no_picture(self):
        results = self.run_traverse(point_layer(TRAVERSE))
        self.assertEqual(results["PICTURE_FILES"], [])
        self.assertEqual([f for _, _, files in os.walk(self.scratch) for f in files if f.endswith(".svg")], [])

    def test_a_failed_run_reports_no_picture(self):
        pictures = os.path.join(self.scratch, "pictures")
        bad = lines_table([("a", "T1", None, -6245.456, "T2", -36016.981, -5871.355)])
        self.assertFails(lambda: self.run_lines(bad, PICTURES=pictures), "START_X")
        self.assertFalse(os.path.exists(os.path.join(pictures, "a.svg")))


class PluginZip(unittest.TestCase):
    def test_qgis_lists_the_provider_and_its_algorithms(self):
        registry = QgsApplication.processingRegistry()
        self.assertIsNotNone(registry.providerById("surveyline"))
        for algorithm in ("surveyline:recordlines", "surveyline:recordtraverse"):
            self.assertIsNotNone(registry.algorithmById(algorithm), algorithm)

    def test_the_zip_holds_the_plugin_and_no_program(self):
        if not PLUGIN_ZIP:
            self.skipTest("SURVEYLINE_PLUGIN_ZIP not set: no zip to check")
        with zipfile.ZipFile(PLUGIN_ZIP) as archive:
            names = archive.namelist()
            for name in ("metadata.txt", "__init__.py", "icon.svg", "LICENSE"):
                self.assertIn("surveyline_processing/" + name, names)
            self.assertTrue(all(n.startswith("surveyline_processing/") for n in names))
            for name in names:
                self.assertFalse(archive.read(name).startswith(b"\x7fELF"), name)
                self.assertNotIn("__pycache__", name)
            metadata = archive.read("surveyline_processing/metadata.txt").decode()
        for key in ("name", "qgisMinimumVersion", "description", "about", "version", "author", "email",
                    "repository", "hasProcessingProvider"):
            self.assertRegex(metadata, r"(?m)^{}=\S".format(key))


def main():
    if not os.access(PROGRAM, os.X_OK):
        print("qgis plugin: skipped: no surveyline program at {}".format(PROGRAM))
        return 0
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    failed = len(result.failures) + len(result.errors)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print("qgis plugin: {} passed, {} failed, {} skipped".format(passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    code = main()
    QgsProject.instance().clear()
    APP.exitQgis()
    sys.exit(code)
