#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, quietly and in a scratch Wine prefix
# (never the user's ~/.wine): CMake's emulator for the test discovery and the template, and
# the Windows tests' way to start the programs.  WINEPREFIX, when set, is used as it is.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/surveyline-wine-$(id -u)}"
# No .NET or Gecko installer dialogs when the prefix is first made; no Wine chatter.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
