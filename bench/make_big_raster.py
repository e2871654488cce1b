#!/usr/bin/env python3
"""Writes a terrain tile as the 3DEP 1/3-arc-second tiles come: a Float32
GeoTIFF of SIDE x SIDE cells (10812 by default) in NAD83 geographic, tiled
and deflated, -999999 for no data (a lake of it), generated a band of rows
at a time.

  make_big_raster.py OUT.tif [SIDE]
"""
import sys

import numpy
from osgeo import gdal, osr

gdal.UseExceptions()

out = sys.argv[1]
side = int(sys.argv[2]) if len(sys.argv) > 2 else 10812
spacing = 1.0 / 10800.0
srs = osr.SpatialReference()
srs.ImportFromEPSG(4269)
dataset = gdal.GetDriverByName("GTiff").Create(
    out, side, side, 1, gdal.GDT_Float32, options=["TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=IF_SAFER"])
dataset.SetGeoTransform([-106.0 - 6 * spacing, spacing, 0.0, 40.0 + 6 * spacing, 0.0, -spacing])
dataset.SetProjection(srs.ExportToWkt())
band = dataset.GetRasterBand(1)
band.SetNoDataValue(-999999)
rows = 512
columns = numpy.arange(side, dtype=numpy.float64)
for first in range(0, side, rows):
    count = min(rows, side - first)
    r = numpy.arange(first, first + count, dtype=numpy.float64)[:, None]
    c = columns[None, :]
    terrain = (1800.0 + 400.0 * numpy.sin(r / 900.0) * numpy.cos(c / 1300.0) + 120.0 * numpy.sin(r / 97.0 + c / 61.0)
               + 0.25 * numpy.sin(r * 1.7 + c * 2.3))
    lake = (r - side * 0.6) ** 2 + (c - side * 0.3) ** 2 < (side * 0.05) ** 2
    band.WriteArray(numpy.where(lake, -999999, terrain).astype(numpy.float32), 0, first)
dataset = None
