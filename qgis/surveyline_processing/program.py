"""Runs the surveyline program on survey lines and reads back what it says.

The program is the only place where survey numbers are computed and layers written: this
module hands it the lines as CSV on standard input (`--input - --json`) and turns its exit
status, JSON Lines and messages into results or one error that names the features at fault.
No QGIS here, so that it reads like the command line it drives.
"""

import csv
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

PROGRAM_NAME = "surveyline"

# Exit statuses of the program (its manual, EXIT STATUS).
EXIT_STORED = 0
EXIT_NOT_STORED = 1
EXIT_BAD_INPUT = 2

# The header the plugin writes as the input's first line: the program's own column names, so
# the program skips it, and row k (from 0) is on input line k + 2 whatever the first row holds.
INPUT_HEADER = ("USER", "START_NAME", "START_X", "START_Y", "END_NAME", "END_X", "END_Y")
FIRST_ROW_LINE = 2

# Routes longer than this many characters go to the program in a file (--route-file): a
# Windows command line holds at most 32,767 characters (CreateProcess), the program's path
# and the other arguments included.
ROUTE_ARGUMENT_LIMIT = 8000

# How often the run looks at the cancel button while the program works, in seconds.
POLL_SECONDS = 0.05
# How long a cancelled program has to end after SIGTERM before it is killed, in seconds.
TERMINATE_GRACE_SECONDS = 5.0
# How long the program may take to print its --help, in seconds.
HELP_TIMEOUT_SECONDS = 30.0

# A program whose --help lists this option tells its progress as one JSON object a line on
# standard error (--progress=json), which the run hands to Processing's progress bar.
PROGRESS_OPTION = "--progress"

# On Windows a console program started from QGIS would open a console window of its own.
_NO_CONSOLE_WINDOW = getattr(subprocess, "CREATE_NO_WINDOW", 0)

# "-:LINE:" in "surveyline: -:LINE: FIELD: ..." or "not stored: -:LINE: ...": standard
# input's name and the line a message is about.
_INPUT_LINE = re.compile(r"(?<![^\s])-:(\d+):")


class ProgramError(Exception):
    """The program could not be run, refused the input, or stored nothing for some user."""


class Cancelled(Exception):
    """The run was cancelled and the program stopped."""


class SurveyRow:
    """One survey line as the program takes it: texts, coordinates already as number text.

    `source` says, for messages, which feature(s) the row comes from."""

    __slots__ = ("user", "start_name", "start_x", "start_y", "end_name", "end_x", "end_y", "source")

    def __init__(self, user, start_name, start_x, start_y, end_name, end_x, end_y, source):
        self.user = user
        self.start_name = start_name
        self.start_x = start_x
        self.start_y = start_y
        self.end_name = end_name
        self.end_x = end_x
        self.end_y = end_y
        self.source = source

    def fields(self):
        return (self.user, self.start_name, self.start_x, self.start_y, self.end_name, self.end_x, self.end_y)


def number_text(value):
    """The text of a coordinate as the program reads it: a number in its shortest round-trip
    digits, any other value as its stripped text (the program checks it and names the field
    when it is no finite number)."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, (int, float)):
        return repr(value)  # the shortest digits that read back to the same double
    return str(value).strip()


def line_break_problem(row):
    """A text with a line break would split the row over two input lines; the program could
    then not tell which feature a message is about.  Returns the field at fault or None."""
    for name, text in zip(INPUT_HEADER, row.fields()):
        if "\n" in text or "\r" in text:
            return name
    return None


def input_text(rows):
    """The CSV the program reads from standard input: the header, then one row per line.
    Every field is quoted: a row whose user began with "#" would otherwise be a comment line."""
    out = io.StringIO()
    writer = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\n")
    writer.writerow(INPUT_HEADER)
    for row in rows:
        writer.writerow(row.fields())
    return out.getvalue()


class Job:
    """What one run hands the program: `rows` on standard input (`--input -`), or, with no
    rows, the `route` of point names through the points file its options name (`--points
    FILE`) for the one `user` given as the operand; the zone and further options either way."""

    def __init__(self, rows=(), zone=None, options=(), user=None, route=()):
        self.rows = list(rows)
        self.zone = zone
        self.options = list(options)
        self.user = user
        self.route = list(route)

    def users(self):
        users = {row.user for row in self.rows}
        if self.user is not None:
            users.add(self.user)
        return users


def route_names(text):
    """The point names of a route typed as `T1,T2,3` or one name a line, in order; blanks
    around a name do not count.  A SIMA field never holds a comma, so none is lost."""
    return [name.strip() for name in re.split(r"[,\r\n]", text or "") if name.strip()]


def closed_route(names, closed):
    """The names of the traverse through `names`, back to the first name when `closed` and
    it does not end there already (the program closes a route whose last name is its first)."""
    names = list(names)
    if closed and len(names) > 2 and names[-1] != names[0]:
        names.append(names[0])
    return names


def route_text(names):
    """A route as the program reads one: CSV, every name quoted, so that a quote in a name
    stays part of it and a first name starting with "#" is no comment line of a route file."""
    out = io.StringIO()
    csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="").writerow(names)
    return out.getvalue()


def find_program(configured):
    """The program's path: the one set in Processing's settings, else `surveyline` on PATH.
    Raises ProgramError saying where to set it when there is none."""
    if configured:
        path = os.path.expanduser(configured)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
        raise ProgramError(
            "the surveyline program set in Processing's settings ({}) is not an executable file; "
            "set its path under Settings > Options > Processing > Providers > surveyline".format(configured)
        )
    found = shutil.which(PROGRAM_NAME)
    if not found:
        raise ProgramError(
            "the surveyline program was not found on PATH; install it or set its path under "
            "Settings > Options > Processing > Providers > surveyline"
        )
    return found


_help_cache = {}


def program_options(program, feedback=None, wait=None):
    """The long options the program's --help lists (e.g. {"--zone", "--geographic"}), so
    that options added to later versions are used only once the installed one has them.
    With `feedback` the question can be cancelled as a run can (see run_program)."""
    try:
        stamp = os.stat(program).st_mtime_ns
    except OSError:
        stamp = None
    key = (program, stamp)
    if key not in _help_cache:
        try:
            with tempfile.TemporaryFile() as stdout:
                process = subprocess.Popen(
                    [program, "--help"],
                    stdin=subprocess.DEVNULL,
                    stdout=stdout,
                    stderr=subprocess.DEVNULL,
                    creationflags=_NO_CONSOLE_WINDOW,
                )
                _wait_for(process, feedback, wait, timeout=HELP_TIMEOUT_SECONDS)
                stdout.seek(0)
                text = stdout.read().decode("utf-8", "replace")
        except (OSError, subprocess.SubprocessError) as e:
            raise ProgramError("cannot run {}: {}".format(program, e))
        _help_cache[key] = set(re.findall(r"--[a-z][a-z0-9-]*", text))
    return _help_cache[key]


def _wait_for(process, feedback, wait, each=None, timeout=None):
    """Waits for `process` to end, calling `each()` (when given) and `wait()` in between: a
    cancel in `feedback` stops it (SIGTERM, then SIGKILL) and raises Cancelled; past `timeout`
    seconds it is killed and subprocess.TimeoutExpired raised."""
    started = time.monotonic()
    while True:
        if feedback is not None and feedback.isCanceled():
            _stop(process)
            raise Cancelled("cancelled: the surveyline program was stopped")
        if process.poll() is not None:
            if each is not None:
                each()
            return
        if timeout is not None and time.monotonic() - started > timeout:
            _stop(process)
            raise subprocess.TimeoutExpired(process.args, timeout)
        if each is not None:
            each()
        if wait is None:
            time.sleep(POLL_SECONDS)
        else:
            wait()


def _stop(process):
    process.terminate()
    try:
        process.wait(TERMINATE_GRACE_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class RunResult:
    """What a run stored: one parsed --json object per line, in the program's order (users
    in the order first seen, each user's lines in input order), and what else it said
    (warnings), each input line named by its feature."""

    def __init__(self, reports, warnings):
        self.reports = reports
        self.warnings = warnings

    def layer_paths(self):
        """The layers written or meant, one per user, in the order first seen."""
        paths = []
        for report in self.reports:
            path = report.get("layer")
            if path and path not in paths:
                paths.append(path)
        return paths


def describe(messages, rows, limit=20):
    """The program's messages with each input line (`-:LINE:`) replaced by the feature(s)
    its row came from; at most `limit` messages, then how many more."""

    def where(match):
        index = int(match.group(1)) - FIRST_ROW_LINE
        if 0 <= index < len(rows):
            return rows[index].source + ":"
        return "input line {}:".format(match.group(1))

    described = [_INPUT_LINE.sub(where, message) for message in messages]
    if len(described) > limit:
        described = described[:limit] + ["... and {} more".format(len(described) - limit)]
    return described


def _strip(line):
    line = line.rstrip("\r\n")
    prefix = PROGRAM_NAME + ": "
    return line[len(prefix) :] if line.startswith(prefix) else line


def run_program(program, job, append=False, data_dir=None, svg_dir=None, feedback=None, wait=None):
    """Runs the program on `job` and returns a RunResult; with `svg_dir` the program also
    draws each stored user's layer to `svg_dir/USER.svg`.

    `feedback` (QgsProcessingFeedback or anything with isCanceled()) is looked at while the
    program works, calling `wait()` in between (default: a sleep of POLL_SECONDS; a caller
    on QGIS's main thread also lets events through so that a cancel button can be pressed):
    a cancel stops the program (SIGTERM, then SIGKILL) and raises Cancelled.  A refused input (exit 2) or a user whose lines were not stored
    (exit 1) raises ProgramError with the program's messages, each naming the feature."""
    rows = job.rows
    for row in rows:
        field = line_break_problem(row)
        if field:
            raise ProgramError("{}: {}: holds a line break, which no survey point name may".format(row.source, field))
    command = [program, "--json"]
    if feedback is not None and PROGRESS_OPTION in program_options(program, feedback, wait):
        command.append(PROGRESS_OPTION + "=json")
    if rows:
        command += ["--input", "-"]
    if job.zone is not None:
        command += ["--zone", str(job.zone)]
    if append:
        command.append("--append")
    if data_dir:
        command += ["--data-dir", data_dir]
    if svg_dir:
        command += ["--svg", svg_dir]
    command += job.options
    route_file = None
    if job.route:
        text = route_text(job.route)
        if len(text) <= ROUTE_ARGUMENT_LIMIT:
            command += ["--route", text]
        else:
            handle, route_file = tempfile.mkstemp(prefix="surveyline-route-", suffix=".txt")
            with os.fdopen(handle, "w", encoding="utf-8", newline="\n") as out:
                out.write(text + "\n")
            command += ["--route-file", route_file]
    if job.user is not None:
        command += ["--", job.user]  # "--": a user that starts with "-" stays the user
    try:
        return _run(program, command, rows, feedback, wait)
    except ProgramError as e:
        # The route is one, whichever way it went: its messages say "route:", not the
        # option or the scratch file's name.
        text = str(e).replace("--route 1:", "route:")
        if route_file is not None:
            text = text.replace(route_file + ":1:", "route:")
        raise ProgramError(text) from None
    finally:
        if route_file is not None:
            os.unlink(route_file)


def _is_progress(line):
    return line.startswith("{")


class _ProgressReader:
    """Hands the program's --progress=json updates to `feedback` while it runs.  The updates
    are read from the file its standard error goes to, with pread, which leaves the offset the
    program writes at alone; where there is no pread (Windows) the bar moves only at the end."""

    def __init__(self, handle, feedback):
        self.handle = handle
        self.feedback = feedback if hasattr(feedback, "setProgress") else None
        self.offset = 0
        self.shown = 0.0  # the bar never goes back

    def update(self):
        if self.feedback is None or not hasattr(os, "pread"):
            return
        while True:
            chunk = os.pread(self.handle.fileno(), 1 << 16, self.offset)
            end = chunk.rfind(b"\n")
            if end < 0:
                return  # no whole line yet
            for line in chunk[: end + 1].decode("utf-8", "replace").splitlines():
                if not _is_progress(line):
                    continue
                try:
                    percent = float(json.loads(line)["percent"])
                except (ValueError, KeyError, TypeError):
                    continue
                if percent > self.shown:
                    self.shown = percent
                    self.feedback.setProgress(percent)
            self.offset += end + 1


def _run(program, command, rows, feedback, wait):
    """Runs `command` with `rows` as its standard input and reads what it says (run_program)."""
    # Files, not pipes: the program may write more than a pipe holds before it ends, and a
    # file needs no reader thread.
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
        if rows:
            stdin.write(input_text(rows).encode("utf-8"))
            stdin.seek(0)
        try:
            process = subprocess.Popen(
                command, stdin=stdin, stdout=stdout, stderr=stderr, creationflags=_NO_CONSOLE_WINDOW
            )
        except OSError as e:
            raise ProgramError("cannot run {}: {}".format(program, e.strerror or e))
        progress = _ProgressReader(stderr, feedback)
        _wait_for(process, feedback, wait, each=progress.update)
        stdout.seek(0)
        stderr.seek(0)
        out_text = stdout.read().decode("utf-8", "replace")
        err_lines = [
            _strip(line)
            for line in stderr.read().decode("utf-8", "replace").splitlines()
            if line.strip() and not _is_progress(line)
        ]

    status = process.returncode
    reports = []
    for line in out_text.splitlines():
        if line.strip():
            try:
                reports.append(json.loads(line))
            except ValueError:
                raise ProgramError("the surveyline program printed what is no JSON: " + line[:200])
    if status == EXIT_STORED:
        # Whatever it says then (warnings, the conversion's own notes) is worth passing on.
        return RunResult(reports, describe(err_lines, rows, limit=len(err_lines)))
    problems = [m for m in err_lines if not m.startswith("warning:") and not m.startswith("usage:")]
    if status == EXIT_BAD_INPUT:
        head = "the surveyline program refused the input, nothing was stored"
    elif status == EXIT_NOT_STORED:
        stored = sorted({r.get("user", "") for r in reports if r.get("stored")})
        head = "the surveyline program did not store every line"
        if stored:
            head += " (stored for user {})".format(", ".join(stored))
    elif status < 0:
        head = "the surveyline program ended on signal {}".format(-status)
    else:
        head = "the surveyline program ended with status {}".format(status)
    if not problems:
        problems = ["(it gave no message)"]
    raise ProgramError(head + ":\n" + "\n".join(describe(problems, rows)))
