"""Compares the tables the engine read (a dump written by DbfCorpusTest) with pyshp and,
when its Python bindings are present, GDAL, both told the code page the engine chose.

Input: the dump file.  Output on stdout: one line per difference, "file<TAB>what<TAB>detail";
"what" is a short fixed word the expected-differences table names.
"""
import math
import os
import re
import sys
import tempfile

import shapefile

try:
    from osgeo import gdal, ogr
    gdal.UseExceptions()
except ImportError:
    gdal = None

ESCAPES = re.compile('[\U0010FD00-\U0010FDFF\uFFFD]+')
PY_NAMES = {'MACINTOSH': 'mac_roman'}


def python_codec(name):
    return PY_NAMES.get(name, name.lower())


def text_value(text):
    # Undecodable bytes: the engine keeps one escape per byte, the peers one U+FFFD per
    # sequence; either becomes one mark per run.
    return ESCAPES.sub('\uFFFD', text.strip().rstrip('\x00').strip())


def number(text, decimals):
    text = text.split('\0')[0].replace('*', '').strip()
    if not text:
        return None
    try:
        return float(text) if decimals else float(int(float(text)))
    except ValueError:
        return None


def same_number(a, b):
    if a is None or b is None:
        return a is b
    return a == b or math.isclose(a, b, rel_tol=1e-12)


def read_dump(path):
    tables = []
    with open(path, encoding='utf-8') as dump:
        for line in dump:
            parts = line.rstrip('\n').split('\t')
            if parts[0] == 'T':
                table = {'path': parts[1], 'encoding': parts[2], 'fields': [], 'rows': []}
                tables.append(table)
            elif parts[0] == 'F':
                table['fields'].append((bytes.fromhex(parts[1]).decode('utf-8', 'surrogatepass'), parts[2], int(parts[3]), int(parts[4])))
            elif parts[0] == 'R':
                table['rows'].append(None if parts[1] == '-' else
                                     [bytes.fromhex(v).decode('utf-8', 'surrogatepass') for v in parts[1:]])
    return tables


def compare_pyshp(table, report):
    try:
        reader = shapefile.Reader(dbf=open(table['path'], 'rb'), encoding=python_codec(table['encoding']),
                                  encodingErrors='replace')
        fields = [tuple(f) for f in reader.fields[1:]]
        records = [reader.record(i) for i in range(reader.numRecords)]
    except Exception as error:  # pyshp refuses the file
        report('pyshp-refuses', str(error)[:80])
        return
    ours = [(n, t, w, d) for n, t, w, d in table['fields']]
    if [(text_value(n), t, w, d) for n, t, w, d in ours] != [(text_value(n), t, w, d) for n, t, w, d in fields]:
        report('pyshp-fields', '%r / %r' % (ours[:3], fields[:3]))
        return
    if len(records) != len(table['rows']):
        report('pyshp-row-count', '%d / %d' % (len(table['rows']), len(records)))
        return
    for r, (mine, theirs) in enumerate(zip(table['rows'], records), start=1):
        if (mine is None) != (theirs is None):
            report('pyshp-deleted', 'row %d' % r)
            return
        if mine is None:
            continue
        for (name, typ, width, decimals), a, b in zip(table['fields'], mine, theirs):
            if typ in 'NF':
                ok = same_number(number(a, decimals), None if b is None else float(b))
            elif typ in 'DL':
                ok = True  # dates and logicals are read as text here; pyshp interprets them
            else:
                ok = text_value(a) == text_value(b)
            if not ok:
                report('pyshp-value', 'row %d field %s: %r / %r' % (r, name, a, b))
                return


def compare_gdal(table, report, scratch):
    # GDAL opens a .dbf with a .shp beside it as the whole layer: a link alone in a scratch
    # folder makes it read the table only.
    alone = os.path.join(scratch, os.path.basename(table['path']))
    if os.path.lexists(alone):
        os.remove(alone)
    os.symlink(os.path.abspath(table['path']), alone)
    try:
        ds = gdal.OpenEx(alone, gdal.OF_VECTOR, open_options=['ENCODING=' + table['encoding']])
        layer = ds.GetLayer(0)
    except Exception as error:
        report('gdal-refuses', str(error)[:80])
        return
    defn = layer.GetLayerDefn()
    theirs = [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetWidth(), defn.GetFieldDefn(i).GetPrecision())
              for i in range(defn.GetFieldCount())]
    ours = [(n, w, d) for n, t, w, d in table['fields']]
    if [text_value(n) for n, _, _ in ours] != [text_value(n) for n, _, _ in theirs]:
        report('gdal-field-names', '%r / %r' % ([n for n, _, _ in ours][:4], [n for n, _, _ in theirs][:4]))
        return
    for feature in layer:
        fid = feature.GetFID()
        if fid >= len(table['rows']):
            report('gdal-row-count', 'feature %d' % fid)
            return
        mine = table['rows'][fid]
        if mine is None:
            continue
        for i, (name, typ, width, decimals) in enumerate(table['fields']):
            if typ in 'DL' or feature.IsFieldNull(i):
                continue
            if typ in 'NF':
                ok = same_number(number(mine[i], decimals), feature.GetFieldAsDouble(i))
            else:
                ok = text_value(mine[i]) == text_value(feature.GetFieldAsString(i))
            if not ok:
                report('gdal-value', 'row %d field %s: %r / %r' % (fid + 1, name, mine[i], feature.GetFieldAsString(i)))
                return


def main():
    scratch = tempfile.mkdtemp()
    for table in read_dump(sys.argv[1]):
        name = table['path'].rsplit('/', 1)[-1]

        def report(what, detail):
            print('%s\t%s\t%s' % (name, what, detail.replace('\t', ' ').replace('\n', ' ')))

        compare_pyshp(table, report)
        if gdal is not None:
            compare_gdal(table, report, scratch)
        for leftover in os.listdir(scratch):
            os.remove(os.path.join(scratch, leftover))
    os.rmdir(scratch)


if __name__ == '__main__':
    main()
