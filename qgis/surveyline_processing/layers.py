"""Keeps loaded kobrant layers from blocking or hiding a run.

The program replaces a layer's files by renaming new ones over them.  A layer QGIS holds
open would block that on Windows and, on Linux, keep showing the old files.  So before a
run every project layer on a kobrant layer of the run's users is pointed at an empty memory
layer (closing its files, keeping its style, name and place in the layer tree), and after
the run, whatever its outcome, pointed back at its files, which QGIS then opens afresh.
"""

import os

from qgis.core import QgsProject, QgsVectorLayer, QgsWkbTypes

LAYER_FILE = "kobrant.shp"
# The layer's own CRS: the program writes JGD2011 latitude/longitude (kobrant.prj).
LAYER_CRS = "EPSG:6668"


def _layer_file(layer):
    """The .shp a vector layer reads, as an absolute path, or None for other layers."""
    if not isinstance(layer, QgsVectorLayer) or layer.providerType() != "ogr":
        return None
    path = layer.source().split("|", 1)[0]
    if os.path.basename(path).lower() != LAYER_FILE:
        return None
    return os.path.realpath(path)


def is_run_layer(path, users, data_dir):
    """Whether the .shp at `path` is the kobrant layer of one of `users`: DIR/USER/kobrant.shp,
    with DIR the data folder when one is given (the program's default folder is known only
    after the run, so without one any DIR is taken)."""
    folder = os.path.dirname(path)
    if os.path.basename(folder) not in users:
        return False
    if data_dir:
        return os.path.realpath(os.path.dirname(folder)) == os.path.realpath(data_dir)
    return True


class LayerInEditing(Exception):
    """A layer the run would replace is in editing mode."""


class ReleasedLayers:
    """The project layers released for a run; `restore()` points them back at their files."""

    def __init__(self, project=None):
        self._project = project or QgsProject.instance()
        self._released = []  # (layer, source, provider, name)

    def release(self, users, data_dir):
        """Releases the layers of `users`.  Raises LayerInEditing, releasing none, when one of
        them is being edited: pointing it elsewhere would drop the user's unsaved edits."""
        users = set(users)
        layers = []
        for layer in self._project.mapLayers().values():
            path = _layer_file(layer)
            if path is None or not is_run_layer(path, users, data_dir):
                continue
            if layer.isEditable():
                raise LayerInEditing(layer.name())
            layers.append(layer)
        for layer in layers:
            self._released.append((layer, layer.source(), layer.providerType(), layer.name()))
            geometry = QgsWkbTypes.displayString(layer.wkbType()) or "LineString"
            # Reloading drops the connections QGIS pools for reading features, which would
            # outlive the provider and keep the files open; the memory source closes the rest.
            layer.dataProvider().reloadData()
            layer.setDataSource("{}?crs={}".format(geometry, LAYER_CRS), layer.name(), "memory")
        return self

    def restore(self):
        """Points every released layer back at its files, as they are now, and repaints it."""
        for layer, source, provider, name in self._released:
            layer.setDataSource(source, name, provider)
            layer.reload()
            layer.triggerRepaint()
        self._released = []


def loaded_paths(project=None):
    """The kobrant .shp files the project's layers read."""
    project = project or QgsProject.instance()
    return {p for p in (_layer_file(layer) for layer in project.mapLayers().values()) if p}
