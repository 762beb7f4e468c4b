"""Writes the geometry of every layer of a folder as two peers read it, for the corpus test.

usage: peer_geometry.py CORPUS_DIR OUT_DIR
For each LAYER.shp writes OUT_DIR/LAYER.pyshp and OUT_DIR/LAYER.gdal (when the peer is
installed), or LAYER.PEER.refused with the peer's message.  Format, one item a line:
  type T            the layer's shape type (pyshp: the header's; gdal: 1, 3 or 5 from the geometry type)
  count N
  null              a record without geometry
  shape P           a record of P parts (a point layer: P = 1), followed by, per part:
  part V            V vertices, then V lines "x y" (repr of the doubles)
GDAL's parts are listed sorted (it regroups polygon rings); pyshp's in file order.
"""
import glob
import os
import sys


def write(path, lines):
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def pyshp_layer(shp):
    import shapefile
    with open(shp, "rb") as f:
        shx_path = shp[:-4] + ".shx"
        shx = open(shx_path, "rb") if os.path.exists(shx_path) else None
        try:
            reader = shapefile.Reader(shp=f, shx=shx) if shx else shapefile.Reader(shp=f)
            shapes = reader.shapes()
            lines = ["type %d" % reader.shapeType, "count %d" % len(shapes)]
            for s in shapes:
                if s.shapeType == 0:
                    lines.append("null")
                    continue
                starts = list(s.parts) if s.shapeType != 1 else [0]
                lines.append("shape %d" % len(starts))
                for i, start in enumerate(starts):
                    end = starts[i + 1] if i + 1 < len(starts) else len(s.points)
                    lines.append("part %d" % (end - start))
                    lines.extend("%r %r" % (p[0], p[1]) for p in s.points[start:end])
            return lines
        finally:
            if shx:
                shx.close()


def gdal_layer(shp):
    from osgeo import gdal, ogr
    gdal.UseExceptions()
    # A layer without its index is copied to memory, where GDAL may rebuild the index
    # without writing beside the corpus.
    has_index = os.path.exists(shp[:-4] + ".shx")
    gdal.SetConfigOption("SHAPE_RESTORE_SHX", "NO" if has_index else "YES")
    base = "/vsimem/peer/layer"
    for ext in ("shp", "shx"):
        src = shp[:-4] + "." + ext
        if os.path.exists(src):
            with open(src, "rb") as f:
                gdal.FileFromMemBuffer(base + "." + ext, f.read())
    try:
        ds = gdal.OpenEx(base + ".shp", gdal.OF_VECTOR | gdal.OF_UPDATE)
        layer = ds.GetLayer(0)
        flat = ogr.GT_Flatten(layer.GetGeomType())
        kind = {ogr.wkbPoint: 1, ogr.wkbLineString: 3, ogr.wkbMultiLineString: 3, ogr.wkbPolygon: 5,
                ogr.wkbMultiPolygon: 5, ogr.wkbNone: 0, ogr.wkbUnknown: 0}.get(flat, -flat)
        features = list(layer)
        lines = ["type %d" % kind, "count %d" % len(features)]
        for feature in features:
            g = feature.GetGeometryRef()
            if g is None:
                lines.append("null")
                continue
            parts = []

            def collect(geom):
                t = ogr.GT_Flatten(geom.GetGeometryType())
                if t in (ogr.wkbPoint, ogr.wkbLineString, ogr.wkbLinearRing):
                    parts.append([(geom.GetX(i), geom.GetY(i)) for i in range(geom.GetPointCount())])
                else:
                    for i in range(geom.GetGeometryCount()):
                        collect(geom.GetGeometryRef(i))

            collect(g)
            parts.sort()
            lines.append("shape %d" % len(parts))
            for part in parts:
                lines.append("part %d" % len(part))
                lines.extend("%r %r" % xy for xy in part)
        return lines
    finally:
        ds = None
        for ext in ("shp", "shx", "dbf"):
            if gdal.VSIStatL(base + "." + ext):
                gdal.Unlink(base + "." + ext)


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    peers = {}
    try:
        import shapefile  # noqa: F401
        peers["pyshp"] = pyshp_layer
    except ImportError:
        pass
    try:
        from osgeo import gdal  # noqa: F401
        peers["gdal"] = gdal_layer
    except ImportError:
        pass
    for shp in sorted(glob.glob(os.path.join(corpus, "*.shp"))):
        name = os.path.basename(shp)[:-4]
        for peer, read in peers.items():
            try:
                write(os.path.join(out, name + "." + peer), read(shp))
            except Exception as e:  # a peer refusing the file is a result too
                write(os.path.join(out, name + "." + peer + ".refused"), [str(e).replace("\n", " ")])


if __name__ == "__main__":
    main()
