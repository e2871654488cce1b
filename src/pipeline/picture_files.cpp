#include "frontend/quelltar.h"

#include "frontend/diagnostics.h"
#include "frontend/file_stream.h"
#include "image/png_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using terrain_pictures::Heights;

// Pictures are written in blocks of this many bytes.
constexpr std::size_t picture_buffer_bytes = 256 * 1024;

// One picture on its way to its temporary file: the stream on the file's
// descriptor and the PNG encoder that writes through it. The first fault
// is kept, and nothing more is written after it.
class Picture_Writer {
public:
    Picture_Writer(int descriptor, int width, int height, PngEncoder::Pixels pixels)
    {
        if (!attach(stream_, descriptor, std::ios::out, picture_buffer_bytes)) {
            errno_ = errno;
            close(descriptor);
            error_ = image_format::write_failed;
            return;
        }
        encoder_.emplace(*stream_.rdbuf(), width, height, pixels);
        error_ = encoder_->begin();
    }

    void row(const unsigned char* bytes)
    {
        if (error_ == image_format::ok)
            error_ = encoder_->write_rows(bytes, 1);
    }

    // The encoder's end, the file kept reachable while it is open, then its
    // close: the fault's message, or nothing.
    std::string finish(const std::string& name, Output_File& file)
    {
        if (error_ == image_format::ok)
            error_ = encoder_->finish();
        if (error_ == image_format::write_failed)
            return diagnostics::cannot_write(
                name, std::strerror(encoder_ ? encoder_->write_errno() : errno_));
        if (error_ != image_format::ok)
            return diagnostics::image_not_encoded(name, error_, encoder_->library_message());
        std::string reason = file.keep_reachable();
        stream_.close();
        if (stream_.fail() && reason.empty())
            reason = std::strerror(errno ? errno : EIO);
        return reason.empty() ? reason : diagnostics::cannot_write(name, reason);
    }

private:
    std::ofstream stream_;
    std::optional<PngEncoder> encoder_;
    unsigned error_ = image_format::ok;
    int errno_ = 0;
};

Heights heights_of(const povray_include::Terrain& terrain, const povray_include::Metres& metres)
{
    Heights heights;
    // With levels, a cell without an elevation is the white pixel above them all.
    heights.no_data = terrain.full_heights ? 0 : 65535;
    heights.metres_at_zero = metres.metres_at_zero;
    heights.metres_per_height = metres.metres_per_height;
    return heights;
}

// A colour table holds a line for each elevation it colours: one for
// every 16-bit height at most, a megabyte or two. A file that runs on
// past this (a device such as /dev/zero, a wrong file) is no table.
constexpr std::size_t largest_colour_table = 16u << 20;

// Appends the file's bytes to the text, stopping once it holds more than
// `limit`; the errno of a read that failed, else 0.
int read_to_end(int file, std::string& text, std::size_t limit)
{
    char block[1 << 14];
    while (text.size() <= limit) {
        const ssize_t got = ::read(file, block, sizeof block);
        if (got > 0)
            text.append(block, static_cast<std::size_t>(got));
        else if (got == 0)
            return 0;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

}  // namespace

std::string mask_name_of(const std::string& output)
{
    const std::string::size_type slash = output.rfind('/');
    const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = output.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > start;
    return (has_extension ? output.substr(0, dot) : output) + ".mask.png";
}

void quelltar::Refuse_Too_Small(int width, int height)
{
    if (!plan.include.empty() && (width < 2 || height < 2))
        throw Failure(diagnostics::too_small_for_povray(outfileName, width, height));
}

void quelltar::Read_Colour_Table()
{
    const std::string& name = pictures.colour_table_name;
    if (name.empty())
        return;
    // Read by the system's calls, which keep a failed read (a bad sector,
    // a folder) apart from the end of the table; a stream buffer copied
    // into a string takes either for the end.
    const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        throw Failure(diagnostics::cannot_open(name, std::strerror(errno)));
    std::string text;
    const int read_error = read_to_end(file, text, largest_colour_table);
    ::close(file);
    if (read_error)
        throw Failure(diagnostics::cannot_read(name, std::strerror(read_error)));
    if (text.size() > largest_colour_table)
        throw Failure(diagnostics::colour_table_too_large(name));
    std::string fault;
    pictures.table = terrain_pictures::parse_colour_table(text, fault);
    if (!fault.empty())
        throw Failure(diagnostics::colour_table_refused(name, fault));
}

// The rows are made again for the pictures, in one pass that also surveys
// them; a pass of its own surveys them first where the colour table needs
// the range, or where only the include is written (and a mask only if a
// cell holds no elevation). Elevations and colours are looked up by the
// image's 16-bit heights; the shaded relief runs a row behind the others,
// as it needs the row to the south.
void quelltar::Make_Pictures(int width, int height, const terrain_pictures::Height_Rows& rows)
{
    const bool shaded = !pictures.hillshade_name.empty();
    const bool coloured = !pictures.colour_name.empty();
    if (plan.include.empty() && !shaded && !coloured)
        return;
    povray_include::Terrain terrain = Image_Terrain();
    terrain.columns = width;
    terrain.rows = height;
    const auto metres = povray_include::metres_of(terrain);
    if (!metres) {
        if (!shaded && !coloured)
            return;  // the include says so itself
        const Tile& first = tiles[0];
        throw Failure(diagnostics::include_without_metres(
            shaded ? pictures.hillshade_name : pictures.colour_name, first.ground_units,
            first.elevation_units));
    }
    const Heights heights = heights_of(terrain, *metres);
    const bool by_shares =
        coloured && std::any_of(pictures.table.entries.begin(), pictures.table.entries.end(),
                                [](const auto& entry) { return entry.percent; });
    const bool survey_first = by_shares || (!shaded && !coloured);
    const bool clipped = !plan.include.empty() && plan.codes();
    if (survey_first) {
        pictures.survey = terrain_pictures::survey(rows, width, height, heights);
        pictures.surveyed = true;
        if (!shaded && !coloured && !(clipped && pictures.survey.has_void))
            return;
    }
    const bool masked = clipped && (!survey_first || pictures.survey.has_void);

    const auto open = [this](Output_File& file, const std::string& name) { return Open_Written_File(file, name); };
    using Pixels = PngEncoder::Pixels;
    std::optional<Picture_Writer> shade, colour, mask;
    if (shaded)
        shade.emplace(open(pictures.hillshade, pictures.hillshade_name), width, height, Pixels::grey8);
    if (coloured)
        colour.emplace(open(pictures.colour, pictures.colour_name), width, height, Pixels::rgba8);
    if (masked)
        mask.emplace(open(pictures.mask, pictures.mask_name), width, height, Pixels::grey8);

    const std::vector<float> metres_of = terrain_pictures::metres_of_heights(heights);
    std::vector<unsigned char> colour_of;
    if (coloured) {
        const auto& survey = pictures.survey;
        const bool ranged = survey_first && survey.any();
        colour_of.resize(4 * metres_of.size());
        terrain_pictures::colour_row(
            metres_of.data(), static_cast<int>(metres_of.size()),
            terrain_pictures::resolve(pictures.table, ranged ? survey.lowest : 0,
                                      ranged ? survey.highest : 0),
            colour_of.data());
    }
    terrain_pictures::Surveyor surveyor(width, height, heights);
    const auto cells = static_cast<std::size_t>(width);
    std::vector<float> north(cells), centre(cells), south(cells);
    std::vector<unsigned char> bytes(4 * cells);
    int row = 0;
    const auto shade_centre = [&](bool has_north, bool has_south) {
        terrain_pictures::shade_row(has_north ? north.data() : nullptr, centre.data(),
                                    has_south ? south.data() : nullptr, width, metres->cell_east,
                                    metres->cell_north, bytes.data());
        shade->row(bytes.data());
    };
    rows([&](const uint16_t* cells_of_row) {
        if (!survey_first)
            surveyor.add(cells_of_row);
        if (mask) {
            terrain_pictures::mask_row(cells_of_row, width, heights, bytes.data());
            mask->row(bytes.data());
        }
        if (colour) {
            for (int j = 0; j < width; ++j)
                std::memcpy(&bytes[4 * j], &colour_of[4 * std::size_t{cells_of_row[j]}], 4);
            colour->row(bytes.data());
        }
        if (!shade)
            return;
        for (int j = 0; j < width; ++j)
            south[j] = metres_of[cells_of_row[j]];
        if (row > 0)
            shade_centre(row > 1, true);
        std::swap(north, centre);
        std::swap(centre, south);
        ++row;
    });
    if (shade && row > 0)
        shade_centre(row > 1, false);
    if (!survey_first) {
        pictures.survey = surveyor.found();
        pictures.surveyed = true;
    }
    pictures.mask_made = masked && pictures.survey.has_void;
    if (mask && !pictures.mask_made) {
        mask.reset();
        pictures.mask.release();  // no cell without an elevation: no mask
    }
    for (auto [writer, file, name] :
         {std::tuple{&shade, &pictures.hillshade, &pictures.hillshade_name},
          std::tuple{&colour, &pictures.colour, &pictures.colour_name},
          std::tuple{&mask, &pictures.mask, &pictures.mask_name}}) {
        if (!*writer)
            continue;
        const std::string fault = (*writer)->finish(*name, *file);
        if (!fault.empty())
            throw Failure(fault);
    }
}
