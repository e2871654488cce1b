#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "pipeline/povray_include.h"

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

// The image as written: its width and height, the first file's spacing
// and units, and the elevations its codes or levels stand for. A placed
// image's south edge is the grid's origin; a stitch's the first kept cell
// of the first file's profiles.
povray_include::Terrain quelltar::Image_Terrain()
{
    const Tile& first = tiles[0];
    povray_include::Terrain terrain;
    terrain.image_name = outfileName;
    terrain.format = plan.format;
    terrain.full_heights = plan.codes();
    terrain.columns = image_width;
    terrain.rows = image_height;
    terrain.spacing_x = first.resolution[0];
    terrain.spacing_y = first.resolution[1];
    terrain.planimetric_units = first.ground_units;
    terrain.elevation_units = first.elevation_units;
    double south = first.profiles.empty() ? first.corners[0][1] : first.profiles.front().y;
    for (const ProfileRecord& profile : first.profiles)
        south = std::min(south, profile.y);
    if (plan.places())
        south = image_placement.y0;
    else
        south += (plan.first_kept_cell() - 1) * first.resolution[1];
    terrain.mean_latitude = south + (terrain.rows - 1) * first.resolution[1] / 2;
    if (plan.codes()) {
        terrain.min_elevation = image_range.lowest();
        terrain.max_elevation = image_range.highest();
    } else {
        terrain.min_elevation = first.minimum;
        terrain.max_elevation = first.maximum;
    }
    return terrain;
}

// The include describes the image, the box of its cells that hold an
// elevation, the mask that clips it and the colour picture draped on it.
std::string quelltar::Include_Text()
{
    povray_include::Terrain terrain = Image_Terrain();
    const Tile& first = tiles[0];
    if (pictures.surveyed && pictures.survey.any()) {
        terrain.data_west = pictures.survey.west;
        terrain.data_east = pictures.survey.east;
        terrain.data_south = pictures.survey.south;
        terrain.data_north = pictures.survey.north;
    }
    if (pictures.mask_made)
        terrain.mask_name = pictures.mask_name;
    terrain.colour_name = pictures.colour_name;
    const auto text = povray_include::include_text(terrain);
    if (!text)
        throw Failure(diagnostics::include_without_metres(plan.include, first.ground_units,
                                                          first.elevation_units));
    return *text;
}

// Written like the image, to a temporary file, while the image has not yet
// been closed: an include that cannot be made or written ends the run with
// every name as it was. An existing file named like a tile is not
// overwritten, as for the output.
void quelltar::Prepare_Include()
{
    const std::string text = Include_Text();
    if (!povray_include::povray_can_open(outfileName))
        console::warn(diagnostics::image_name_unreadable(outfileName));
    std::string reason;
    switch (include_output.open(plan.include,
                                [this](const struct stat& status) { return Is_An_Input(status); },
                                reason, true)) {
    case Output_File::Opened::input_file:
        throw Failure(diagnostics::is_an_input(plan.include));
    case Output_File::Opened::named_like_dem:
        throw Failure(include_output.dem_refusal());
    case Output_File::Opened::refused:
        throw Failure(diagnostics::cannot_open(plan.include, reason));
    case Output_File::Opened::yes:
        break;
    }
    const int descriptor = include_output.descriptor();
    reason = write_all(descriptor, text);
    if (reason.empty())
        reason = include_output.keep_reachable();
    if (close(descriptor) != 0 && reason.empty())
        reason = std::strerror(errno);
    if (!reason.empty())
        throw Failure(diagnostics::cannot_write(plan.include, reason));
}

