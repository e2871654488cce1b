#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "gdal/loader.h"
#include "gdal/raster_cells.h"
#include "gdal/raster_tile.h"
#include "pipeline/json_sidecar.h"
#include "pipeline/povray_include.h"
#include "pipeline/tile_names.h"
#include "dem/units.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all the bytes, however many calls it takes; the system's reason
// where it cannot.
std::string write_all(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::strerror(count < 0 ? errno : EIO);
        written += static_cast<std::size_t>(count);
    }
    return {};
}

}  // namespace

// The image as written: its width and height (a placed image's window of
// the placed grid, or the grid the reshaping made), the first file's
// spacing and units, and the elevations its codes or levels stand for. A
// placed image's south edge is its window's southern row; a stitch's the
// first kept cell of the first file's profiles.
povray_include::Terrain quelltar::Image_Terrain() const
{
    const Tile& first = tiles[0];
    const bool placed = plan.places();
    povray_include::Terrain terrain;
    terrain.image_name = outfileName;
    terrain.format = plan.format;
    terrain.full_heights = plan.codes();
    terrain.columns = placed ? image_window.width : image_width;
    terrain.rows = placed ? image_window.height : image_height;
    terrain.spacing_x = placed ? image_placement.dx : first.resolution[0];
    terrain.spacing_y = placed ? image_placement.dy : first.resolution[1];
    terrain.planimetric_units = reshaped_units >= 0 ? reshaped_units : first.ground_units;
    terrain.elevation_units = first.elevation_units;
    double south = first.profiles.empty() ? first.corners[0][1] : first.profiles.front().y;
    for (const ProfileRecord& profile : first.profiles)
        south = std::min(south, profile.y);
    if (placed)
        south = image_placement.y0 + (image_window.row - 1) * image_placement.dy;
    else
        south += (plan.first_kept_cell() - 1) * first.resolution[1];
    terrain.mean_latitude = south + (terrain.rows - 1) * terrain.spacing_y / 2;
    if (plan.codes()) {
        terrain.min_elevation = image_range.lowest();
        terrain.max_elevation = image_range.highest();
    } else {
        terrain.min_elevation = first.minimum;
        terrain.max_elevation = first.maximum;
    }
    return terrain;
}

// The tiles of the image, west to east in rows from the south.
povray_include::Tiles quelltar::Image_Tiles() const
{
    povray_include::Tiles parts;
    if (tiles_across == 0)
        return parts;
    const int tile_width = (image_window.width - 1) / tiles_across + 1;
    const int tile_height = (image_window.height - 1) / tiles_up + 1;
    for (int up = 0; up < tiles_up; ++up)
        for (int across = 0; across < tiles_across; ++across)
            parts.push_back({tile_names::tile_name(outfileName, across, up), across * (tile_width - 1),
                             up * (tile_height - 1), tile_width, tile_height, across, up});
    return parts;
}

// The include describes the image, the box of its cells that hold an
// elevation, the mask that clips it and the colour picture draped on it.
std::string quelltar::Include_Text()
{
    povray_include::Terrain terrain = Image_Terrain();
    if (pictures.surveyed && pictures.survey.any()) {
        terrain.data_west = pictures.survey.west;
        terrain.data_east = pictures.survey.east;
        terrain.data_south = pictures.survey.south;
        terrain.data_north = pictures.survey.north;
    }
    if (pictures.mask_made)
        terrain.mask_name = pictures.mask_name;
    terrain.colour_name = pictures.colour_name;
    const auto text = povray_include::include_text(terrain, Image_Tiles());
    if (!text)
        throw Failure(diagnostics::include_without_metres(plan.include, tiles[0].ground_units,
                                                          tiles[0].elevation_units));
    return *text;
}

// The sidecar describes what the include does, and where the south-west
// cell's centre stands.
std::string quelltar::Sidecar_Text()
{
    const Tile& first = tiles[0];
    json_sidecar::Sidecar sidecar;
    sidecar.terrain = Image_Terrain();
    sidecar.tiles = Image_Tiles();
    sidecar.format = format_name(plan.format);
    sidecar.has_elevations = !image_range.empty();
    sidecar.epsg = json_sidecar::epsg_of(first.reference_system, first.zone, first.horizontal_datum);
    if (first.raster) {
        const int epsg = reference_systems::epsg_of(first.raster->wkt());
        sidecar.epsg = epsg ? std::optional<int>(epsg) : std::nullopt;
    }
    if (!reshaping.project.empty())
        sidecar.epsg = reshaped_epsg ? std::optional<int>(reshaped_epsg) : std::nullopt;
    sidecar.wkt = Reference_Wkt();
    double west = first.profiles.empty() ? first.corners[0][0] : first.profiles.front().x;
    double south = first.profiles.empty() ? first.corners[0][1] : first.profiles.front().y;
    for (const ProfileRecord& profile : first.profiles) {
        west = std::min(west, profile.x);
        south = std::min(south, profile.y);
    }
    if (plan.places()) {
        west = image_placement.x0 + (image_window.column - 1) * image_placement.dx;
        south = image_placement.y0 + (image_window.row - 1) * image_placement.dy;
    } else {
        south += (plan.first_kept_cell() - 1) * first.resolution[1];
    }
    const int units = reshaped_units >= 0 ? reshaped_units : first.ground_units;
    // A raster placed in metres from its own unit is given in that unit,
    // the unit of its reference system.
    const double own = reshaping.project.empty() ? raster_tile::metres_per_own_unit(first) : 1.0;
    sidecar.west = dem_units::in_degrees(west, units) / own;
    sidecar.south = dem_units::in_degrees(south, units) / own;
    sidecar.cell_x = dem_units::in_degrees(sidecar.terrain.spacing_x, units) / own;
    sidecar.cell_y = dem_units::in_degrees(sidecar.terrain.spacing_y, units) / own;
    const auto text = json_sidecar::sidecar_text(sidecar);
    if (!text)
        throw Failure(diagnostics::include_without_metres(json_name, first.ground_units,
                                                          first.elevation_units));
    return *text;
}

// The image's reference system as GDAL writes it, where GDAL is built in:
// the reshaped grid's, the first raster's own, or the first tile's from
// its header's codes.
std::optional<std::string> quelltar::Reference_Wkt() const
{
    if (!reshaped_wkt.empty())
        return reshaped_wkt;
    if (!gdal_loader::built_in())
        return std::nullopt;
    std::string reason;
    const quelltar_gdal_api* gdal = gdal_loader::module(reason);
    if (!gdal)
        throw Failure(diagnostics::option_without_gdal_module("--json", reason));
    const Tile& first = tiles[0];
    if (first.raster) {
        const std::string wkt = first.raster->wkt();
        return wkt.empty() ? std::nullopt : std::optional<std::string>(wkt);
    }
    char text[4096] = "";
    const std::size_t length = gdal->dem_wkt(first.reference_system, first.zone, first.horizontal_datum, text,
                                             sizeof text);
    if (length == 0 || length >= sizeof text)
        return std::nullopt;
    return std::string(text);
}

// Written like the image, to a temporary file, while the image has not yet
// been closed: an include that cannot be made or written ends the run with
// every name as it was.
void quelltar::Prepare_Include()
{
    const std::string text = Include_Text();
    // The include names the colour picture it drapes as it names the image.
    for (const std::string* name : {&outfileName, &pictures.colour_name})
        if (!name->empty() && !povray_include::povray_can_open(*name))
            console::warn(diagnostics::image_name_unreadable(*name));
    Prepare_Text_File(include_output, plan.include, text);
}

// A file of the run opened to its temporary; its descriptor. An existing
// file named like a tile is not overwritten, as for the output.
int quelltar::Open_Written_File(Output_File& file, const std::string& name)
{
    std::string reason;
    switch (file.open(name, [this](const struct stat& status) { return Is_An_Input(status); }, reason, true)) {
    case Output_File::Opened::input_file:
        throw Failure(diagnostics::is_an_input(name));
    case Output_File::Opened::named_like_dem:
        throw Failure(file.dem_refusal());
    case Output_File::Opened::refused:
        throw Failure(diagnostics::cannot_open(name, reason));
    case Output_File::Opened::yes:
        break;
    }
    return file.descriptor();
}

// A text file of the run, whole in its temporary file before any file
// takes its name.
void quelltar::Prepare_Text_File(Output_File& file, const std::string& name, const std::string& text)
{
    const int descriptor = Open_Written_File(file, name);
    std::string reason = write_all(descriptor, text);
    if (reason.empty())
        reason = file.keep_reachable();
    if (close(descriptor) != 0 && reason.empty())
        reason = std::strerror(errno);
    if (!reason.empty())
        throw Failure(diagnostics::cannot_write(name, reason));
}
