"""The plugin's texts go through Qt's translation, as QGIS's own do."""

from qgis.PyQt.QtCore import QCoreApplication


def tr(text):
    return QCoreApplication.translate("surveyline", text)
