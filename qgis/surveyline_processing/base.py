"""What both algorithms share: the run's parameters, the run itself and its outputs.

A subclass turns its input into a program.Job (`survey_job`); this class releases the loaded
kobrant layers, runs the program, points the layers back at their files whatever the
outcome, writes the results table and loads the layers it did not hold yet.  The algorithms
run on the main thread (FlagNoThreading) because project layers may be touched only there.
"""

import os
import time

from qgis.PyQt.QtCore import QCoreApplication, QEventLoop

from qgis.core import (
    QgsCoordinateReferenceSystem,
    QgsFeatureSink,
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingContext,
    QgsProcessingException,
    QgsProcessingOutputMultipleLayers,
    QgsProcessingParameterEnum,
    QgsProcessingParameterFeatureSink,
    QgsProcessingParameterFile,
    QgsProcessingParameterFolderDestination,
    QgsWkbTypes,
)

from . import program
from .layers import LayerInEditing, ReleasedLayers, loaded_paths
from .provider_settings import configured_program
from .results import table_feature, table_fields
from .texts import tr

MODE_REPLACE = 0
MODE_APPEND = 1
SVG_OPTION = "--svg"

# A list of file paths as an output: QgsProcessingOutputVariant from QGIS 3.24, a string
# output (holding the list all the same) before.
try:
    from qgis.core import QgsProcessingOutputVariant as _ListOutput
except ImportError:  # QGIS 3.22
    from qgis.core import QgsProcessingOutputString as _ListOutput


def require_option(executable, option, what):
    """Raises QgsProcessingException unless the program's --help lists `option`: options of
    later versions are used only once the installed program has them."""
    try:
        options = program.program_options(executable)
    except program.ProgramError as e:
        raise QgsProcessingException(str(e))
    if option not in options:
        raise QgsProcessingException(
            tr("this surveyline program cannot {} (it has no {}); install a newer surveyline").format(what, option)
        )


def _wait_with_events():
    """Waits a moment for the program while QGIS handles its events: the algorithm runs on
    the main thread, and the dialog's cancel button works only through them."""
    QCoreApplication.processEvents(QEventLoop.AllEvents, int(program.POLL_SECONDS * 1000))
    time.sleep(program.POLL_SECONDS)


class SurveyAlgorithm(QgsProcessingAlgorithm):
    MODE = "MODE"
    DATA_DIR = "DATA_DIR"
    RESULTS = "RESULTS"
    LAYERS = "LAYERS"
    PICTURES = "PICTURES"
    PICTURE_FILES = "PICTURE_FILES"

    def group(self):
        return ""

    def groupId(self):  # noqa: N802
        return ""

    def flags(self):
        return super().flags() | QgsProcessingAlgorithm.FlagNoThreading

    def add_run_parameters(self):
        """Replace or append, the data folder, and the outputs; after the input's own."""
        self.addParameter(
            QgsProcessingParameterEnum(
                self.MODE,
                tr("Layer"),
                options=[tr("Replace: the layer holds only this run's lines"), tr("Append to the layer")],
                defaultValue=MODE_REPLACE,
            )
        )
        self.addParameter(
            QgsProcessingParameterFile(
                self.DATA_DIR,
                tr("Data folder (empty: the program's own)"),
                behavior=QgsProcessingParameterFile.Folder,
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterFeatureSink(
                self.RESULTS, tr("Survey line results"), QgsProcessing.TypeVector, createByDefault=True
            )
        )
        self.addParameter(
            QgsProcessingParameterFolderDestination(
                self.PICTURES,
                tr("Map pictures folder (USER.svg for each user; empty: none)"),
                optional=True,
                createByDefault=False,
            )
        )
        self.addOutput(QgsProcessingOutputMultipleLayers(self.LAYERS, tr("kobrant layers")))
        self.addOutput(_ListOutput(self.PICTURE_FILES, tr("Map pictures (USER.svg)")))

    def survey_job(self, parameters, context, feedback, executable):
        """Returns the program.Job for the input; raises QgsProcessingException when the input
        cannot be turned into one."""
        raise NotImplementedError

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        try:
            executable = program.find_program(configured_program())
        except program.ProgramError as e:
            raise QgsProcessingException(str(e))
        job = self.survey_job(parameters, context, feedback, executable)
        if not job.rows and job.user is None:
            raise QgsProcessingException(tr("the input holds no survey line"))
        append = self.parameterAsEnum(parameters, self.MODE, context) == MODE_APPEND
        data_dir = self.parameterAsFile(parameters, self.DATA_DIR, context) or None
        svg_dir = self.parameterAsFileOutput(parameters, self.PICTURES, context) or None
        if svg_dir:
            require_option(executable, SVG_OPTION, tr("draw map pictures"))

        project = context.project()
        held = set(loaded_paths(project)) if project is not None else set()
        released = None
        if project is not None:
            try:
                released = ReleasedLayers(project).release(job.users(), data_dir)
            except LayerInEditing as e:
                raise QgsProcessingException(
                    tr("the layer {} is being edited; save or discard its edits and leave editing first").format(e)
                )
        try:
            result = program.run_program(
                executable,
                job,
                append=append,
                data_dir=data_dir,
                svg_dir=svg_dir,
                feedback=feedback,
                wait=_wait_with_events,
            )
        except program.Cancelled as e:
            raise QgsProcessingException(tr(str(e)))
        except program.ProgramError as e:
            raise QgsProcessingException(str(e))
        finally:
            if released is not None:
                released.restore()

        for warning in result.warnings:
            feedback.pushWarning(warning)
        paths = result.layer_paths()
        for path in paths:
            feedback.pushInfo(tr("stored in {}").format(path))
            if os.path.realpath(path) in held:
                continue  # already in the project: reloaded above
            user = os.path.basename(os.path.dirname(path))
            details = QgsProcessingContext.LayerDetails("kobrant ({})".format(user), project, self.LAYERS)
            context.addLayerToLoadOnCompletion(path, details)

        fields = table_fields(result.reports)
        sink, sink_id = self.parameterAsSink(
            parameters, self.RESULTS, context, fields, QgsWkbTypes.NoGeometry, QgsCoordinateReferenceSystem()
        )
        if sink is None:
            raise QgsProcessingException(self.invalidSinkError(parameters, self.RESULTS))
        for report in result.reports:
            sink.addFeature(table_feature(report, fields), QgsFeatureSink.FastInsert)
        pictures = []
        if svg_dir:
            # The program draws a user's picture only once the user's lines are stored.
            for user in dict.fromkeys(r.get("user") for r in result.reports if r.get("stored")):
                picture = os.path.join(svg_dir, user + ".svg")
                if os.path.isfile(picture):
                    pictures.append(picture)
                    feedback.pushInfo(tr("map picture {}").format(picture))
        feedback.setProgress(100)
        return {
            self.RESULTS: sink_id,
            self.LAYERS: paths,
            self.PICTURES: svg_dir or "",
            self.PICTURE_FILES: pictures,
        }

