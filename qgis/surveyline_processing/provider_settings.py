"""The provider's one setting: where the surveyline program is."""

# Processing setting (Settings > Options > Processing > Providers > surveyline): the program's
# path; empty means `surveyline` on PATH.
PROGRAM_SETTING = "SURVEYLINE_PROGRAM"


def configured_program():
    """The program path set in Processing's settings, or "" (then PATH is searched)."""
    try:
        from processing.core.ProcessingConfig import ProcessingConfig
    except ImportError:  # Processing not loaded: only PATH is known
        return ""
    return ProcessingConfig.getSetting(PROGRAM_SETTING) or ""
