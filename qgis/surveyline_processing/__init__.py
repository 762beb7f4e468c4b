"""surveyline Processing provider: records survey lines with the surveyline program."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import SurveylinePlugin

    return SurveylinePlugin(iface)
