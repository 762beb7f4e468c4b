"""The surveyline Processing provider: its algorithms and the program's path setting."""

import os

from qgis.PyQt.QtGui import QIcon
from qgis.core import QgsProcessingProvider

from .record_lines import RecordLinesAlgorithm
from .record_traverse import RecordTraverseAlgorithm
from .provider_settings import PROGRAM_SETTING
from .texts import tr

ICON = os.path.join(os.path.dirname(__file__), "icon.svg")


class SurveylineProvider(QgsProcessingProvider):
    def id(self):
        return "surveyline"

    def name(self):
        return "surveyline"

    def longName(self):  # noqa: N802
        return tr("surveyline: survey lines in the kobrant layer")

    def icon(self):
        return QIcon(ICON)

    def svgIconPath(self):  # noqa: N802
        return ICON

    def load(self):
        from processing.core.ProcessingConfig import ProcessingConfig, Setting

        ProcessingConfig.settingIcons[self.name()] = self.icon()
        ProcessingConfig.addSetting(
            Setting(
                self.name(),
                PROGRAM_SETTING,
                tr("surveyline program (empty: the one on PATH)"),
                "",
                valuetype=Setting.FILE,
            )
        )
        ProcessingConfig.readSettings()
        self.refreshAlgorithms()
        return True

    def unload(self):
        from processing.core.ProcessingConfig import ProcessingConfig

        ProcessingConfig.removeSetting(PROGRAM_SETTING)

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(RecordLinesAlgorithm())
        self.addAlgorithm(RecordTraverseAlgorithm())
