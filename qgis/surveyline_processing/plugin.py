"""The plugin QGIS loads: adds the surveyline provider to the Processing Toolbox."""

from qgis.core import QgsApplication

from .provider import SurveylineProvider


class SurveylinePlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    def initProcessing(self):  # noqa: N802 (the name QGIS calls)
        self.provider = SurveylineProvider()
        QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
