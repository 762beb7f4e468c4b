"""What both algorithms share: the run's parameters, the run itself and its outputs.

A subclass turns its input into survey rows (`survey_rows`); this class releases the loaded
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
    QgsWkbTypes,
)

from . import program
from .layers import LayerInEditing, ReleasedLayers, loaded_paths
from .provider_settings import configured_program
from .results import table_feature, table_fields
from .texts import tr

MODE_REPLACE = 0
MODE_APPEND = 1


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
        self.addOutput(QgsProcessingOutputMultipleLayers(self.LAYERS, tr("kobrant layers")))

    def survey_rows(self, parameters, context, feedback):
        """Returns (rows, zone or None, extra program options); raises QgsProcessingException
        when the input cannot be turned into rows."""
        raise NotImplementedError

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        rows, zone, options = self.survey_rows(parameters, context, feedback)
        if not rows:
            raise QgsProcessingException(tr("the input holds no survey line"))
        append = self.parameterAsEnum(parameters, self.MODE, context) == MODE_APPEND
        data_dir = self.parameterAsFile(parameters, self.DATA_DIR, context) or None
        try:
            executable = program.find_program(configured_program())
        except program.ProgramError as e:
            raise QgsProcessingException(str(e))

        project = context.project()
        held = set(loaded_paths(project)) if project is not None else set()
        released = None
        if project is not None:
            try:
                released = ReleasedLayers(project).release({row.user for row in rows}, data_dir)
            except LayerInEditing as e:
                raise QgsProcessingException(
                    tr("the layer {} is being edited; save or discard its edits and leave editing first").format(e)
                )
        try:
            result = program.run_program(
                executable,
                rows,
                zone=zone,
                append=append,
                data_dir=data_dir,
                extra_options=options,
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
        feedback.setProgress(100)
        return {self.RESULTS: sink_id, self.LAYERS: paths}

