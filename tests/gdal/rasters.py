#!/usr/bin/env python3
"""Rasters for the GDAL road, made and read by GDAL itself.

  rasters.py make KIND SOURCE OUT   writes OUT, a raster of KIND made from
                                    the elevations GDAL reads in SOURCE (or
                                    one that must be refused: truncated,
                                    no_geotransform, rotated, rgb; or
                                    no_reference, without a reference system;
                                    south_up, its rows from the south;
                                    deflate_tiles, a tiled deflated one,
                                    plain_strips, one in strips stored as
                                    they are, and corrupt_tile, with a
                                    block garbled;
                                    too_wide, 40000 x 2 cells)
  rasters.py cells RASTER OUT       writes GDAL's elevations of RASTER in
                                    metres: a text line "columns rows x y dx
                                    dy geographic" (x, y the south-west
                                    cell's centre, in degrees where
                                    geographic), then float64 little-endian
                                    cells, rows from the north, NaN for no
                                    data
"""
import os
import sys

import numpy
from osgeo import gdal, osr

gdal.UseExceptions()

FOOT = 0.3048
US_FOOT = 1200.0 / 3937.0


def elevations(path):
    """Band 1 of a raster in metres, NaN where it holds no elevation."""
    dataset = gdal.Open(path)
    band = dataset.GetRasterBand(1)
    values = band.ReadAsArray().astype(numpy.float64)
    no_data = band.GetNoDataValue()
    if no_data is not None:
        if band.DataType == gdal.GDT_Float32:
            values[values.astype(numpy.float32) == numpy.float32(no_data)] = numpy.nan
        else:
            values[values == no_data] = numpy.nan
    values = values * (band.GetScale() or 1.0) + (band.GetOffset() or 0.0)
    unit = (band.GetUnitType() or "").lower()
    if unit in ("ft", "foot", "feet"):
        values *= FOOT
    elif unit in ("us-ft", "ftus", "us survey foot"):
        values *= US_FOOT
    return dataset, values


def write(driver, out, values, like, data_type, no_data=None, scale=None, offset=None,
          unit=None, srs=None, options=()):
    """A raster of `values` on the ground of `like`, through a GeoTIFF in
    memory so that any driver can copy it."""
    rows, columns = values.shape
    memory = gdal.GetDriverByName("MEM").Create("", columns, rows, 1, data_type)
    memory.SetGeoTransform(like.GetGeoTransform())
    memory.SetProjection(srs if isinstance(srs, str) else srs.ExportToWkt() if srs else like.GetProjection())
    band = memory.GetRasterBand(1)
    if no_data is not None:
        band.SetNoDataValue(no_data)
    if scale is not None:
        band.SetScale(scale)
        band.SetOffset(offset)
    if unit:
        band.SetUnitType(unit)
    band.WriteArray(values)
    gdal.GetDriverByName(driver).CreateCopy(out, memory, options=list(options))


def wavy(values):
    """Fractions that no integer grid has: a ripple across the cells."""
    rows, columns = values.shape
    r, c = numpy.mgrid[0:rows, 0:columns]
    return values + 0.37 * numpy.sin(0.7 * r + 0.3 * c)


def make(kind, source, out):
    like, metres = elevations(source)
    voids = numpy.isnan(metres)
    if kind == "int16":
        write("GTiff", out, numpy.where(voids, -32767, numpy.round(metres)), like, gdal.GDT_Int16, -32767)
    elif kind == "float32_nad83":
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(4269)
        write("GTiff", out, numpy.where(voids, -999999, wavy(metres)), like, gdal.GDT_Float32, -999999,
              srs=srs)
    elif kind == "deflate_tiles":
        # The lowest cell in the first row and the highest in the last, so
        # that the range is the first stripe's low and the last one's high.
        stored = numpy.where(voids, -999999, wavy(metres))
        stored[0, stored.shape[1] // 2] = numpy.nanmin(metres) - 10.0
        stored[-1, stored.shape[1] // 2] = numpy.nanmax(metres) + 10.0
        write("GTiff", out, stored, like, gdal.GDT_Float32, -999999,
              options=["TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", "COMPRESS=DEFLATE"])
    elif kind == "plain_strips":
        # As deflate_tiles, but in strips stored as they are.
        stored = numpy.where(voids, -999999, wavy(metres))
        stored[0, stored.shape[1] // 2] = numpy.nanmin(metres) - 10.0
        stored[-1, stored.shape[1] // 2] = numpy.nanmax(metres) + 10.0
        write("GTiff", out, stored, like, gdal.GDT_Float32, -999999)
    elif kind == "corrupt_tile":
        # One deflated block of the middle garbled, past its zlib header.
        write("GTiff", out, numpy.where(voids, -999999, wavy(metres)), like, gdal.GDT_Float32, -999999,
              options=["TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", "COMPRESS=DEFLATE"])
        written = gdal.Open(out)
        middle = "BLOCK_OFFSET_%d_%d" % (metres.shape[1] // 256, metres.shape[0] // 256)
        offset = int(written.GetRasterBand(1).GetMetadataItem(middle, "TIFF"))
        written = None
        with open(out, "r+b") as file:
            file.seek(offset + 2)
            garbled = bytes(b ^ 0x5A for b in file.read(64))
            file.seek(offset + 2)
            file.write(garbled)
    elif kind == "uint16_scaled":
        stored = numpy.round((wavy(metres) + 500.0) / 0.1)
        write("GTiff", out, numpy.where(voids, 0, stored), like, gdal.GDT_UInt16, 0, scale=0.1,
              offset=-500.0)
    elif kind == "float64":
        write("GTiff", out, numpy.where(voids, numpy.nan, wavy(metres) * 1.000001), like, gdal.GDT_Float64)
    elif kind == "cog":
        write("COG", out, numpy.where(voids, -32767, numpy.round(metres)), like, gdal.GDT_Int16, -32767,
              options=["BLOCKSIZE=128", "COMPRESS=DEFLATE"])
    elif kind == "ascii_grid":
        write("AAIGrid", out, numpy.where(voids, -9999, numpy.round(metres * 4) / 4), like, gdal.GDT_Float32,
              -9999)
    elif kind == "erdas":
        write("HFA", out, numpy.where(voids, -32767, numpy.round(metres)), like, gdal.GDT_Int32, -32767)
    elif kind == "feet":
        write("GTiff", out, numpy.where(voids, -32767, wavy(metres) / FOOT), like, gdal.GDT_Float32, -32767,
              unit="ft")
    elif kind == "byte":
        low = numpy.nanmin(metres)
        write("GTiff", out, numpy.where(voids, 255, numpy.clip(numpy.round((metres - low) / 10), 0, 254)), like,
              gdal.GDT_Byte, 255)
    elif kind == "uint32_millimetres":
        write("GTiff", out, numpy.where(voids, 0, numpy.round(wavy(metres) * 1000)), like, gdal.GDT_UInt32, 0,
              scale=0.001, offset=0.0)
    elif kind == "no_reference":
        write("GTiff", out, numpy.where(voids, -32767, numpy.round(metres)), like, gdal.GDT_Int16, -32767, srs="")
    elif kind == "south_up":
        write("GTiff", out, numpy.where(voids, -32767, numpy.round(metres))[::-1], like, gdal.GDT_Int16, -32767)
        flipped = gdal.Open(out, gdal.GA_Update)
        gt = list(flipped.GetGeoTransform())
        gt[3] += metres.shape[0] * gt[5]
        gt[5] = -gt[5]
        flipped.SetGeoTransform(gt)
        flipped = None
    elif kind == "too_wide":
        memory = gdal.GetDriverByName("MEM").Create("", 40000, 2, 1, gdal.GDT_Int16)
        memory.SetGeoTransform(like.GetGeoTransform())
        memory.SetProjection(like.GetProjection())
        gdal.GetDriverByName("GTiff").CreateCopy(out, memory, options=["COMPRESS=DEFLATE"])
    elif kind == "truncated":
        write("GTiff", out, numpy.where(voids, -32767, numpy.round(metres)), like, gdal.GDT_Int16, -32767)
        with open(out, "r+b") as file:
            file.truncate(os.path.getsize(out) // 2)
    elif kind == "no_geotransform":
        memory = gdal.GetDriverByName("MEM").Create("", metres.shape[1], metres.shape[0], 1, gdal.GDT_Int16)
        memory.GetRasterBand(1).WriteArray(numpy.where(voids, 0, numpy.round(metres)))
        gdal.GetDriverByName("GTiff").CreateCopy(out, memory)
    elif kind == "rotated":
        write("GTiff", out, numpy.where(voids, -32767, numpy.round(metres)), like, gdal.GDT_Int16, -32767)
        rotated = gdal.Open(out, gdal.GA_Update)
        gt = list(rotated.GetGeoTransform())
        gt[2] = gt[4] = 0.25 * gt[1]
        rotated.SetGeoTransform(gt)
        rotated = None
    elif kind == "rgb":
        rows, columns = metres.shape
        memory = gdal.GetDriverByName("MEM").Create("", columns, rows, 3, gdal.GDT_Byte)
        memory.SetGeoTransform(like.GetGeoTransform())
        memory.SetProjection(like.GetProjection())
        for k in range(3):
            memory.GetRasterBand(k + 1).WriteArray(numpy.nan_to_num(metres).astype(numpy.uint8) + k)
        gdal.GetDriverByName("GTiff").CreateCopy(out, memory, options=["PHOTOMETRIC=RGB"])
    else:
        sys.exit("rasters.py: unknown kind " + kind)


def cells(path, out):
    dataset, metres = elevations(path)
    gt = dataset.GetGeoTransform()
    rows, columns = metres.shape
    srs = dataset.GetSpatialRef()
    geographic = 1 if srs is not None and srs.IsGeographic() else 0
    x = gt[0] + 0.5 * gt[1]
    y = gt[3] + (rows - 0.5) * gt[5]
    with open(out, "wb") as file:
        file.write(("%d %d %.17g %.17g %.17g %.17g %d\n" % (columns, rows, x, y, gt[1], -gt[5], geographic))
                   .encode())
        file.write(metres.astype("<f8").tobytes())


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "cells":
        cells(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
