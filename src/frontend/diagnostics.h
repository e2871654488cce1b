#pragma once

#include "image/image_format.h"

#include <cstddef>
#include <string>
#include <vector>

// Every message the program writes on standard error, each text in one
// place, without the "quelltar: " that console writes before it; in the
// order the manual page lists them. A warning goes out through
// console::diagnostic, an error as the text of a quelltar::Failure.
namespace diagnostics {

// At a file-name prompt, before the prompt comes again; errors on the
// command line, where the dialogue would ask again.
std::string cannot_open(const std::string& name, const std::string& reason);
// The reason for an input that is a pipe, a device or a folder.
inline constexpr const char* not_a_regular_file = "not a regular file";
// The reason for an output whose name was turned to another file while it
// was being opened.
inline constexpr const char* name_turned = "the name led to another file while it was opened";
// The reason for a typed name that holds a NUL byte, which no file's name can.
inline constexpr const char* name_holds_nul = "the name typed holds a NUL byte";
std::string is_an_input(const std::string& name);
// An input that is neither DEM text, gzip-compressed nor an SRTM tile.
std::string not_dem_text(const std::string& name);

// Errors.
std::string console_input_ended();
std::string no_profiles(const std::string& name, int count);
std::string no_elevations(const std::string& name);
std::string cannot_open_again(const std::string& name);
std::string changed(const std::string& name);
std::string cannot_read(const std::string& name, const std::string& reason);
// The reason of cannot_read for a gzip stream that is corrupt or ends early.
inline constexpr const char* compressed_data_damaged = "compressed data are damaged";
std::string cannot_write(const std::string& name, const std::string& reason);
// A file of the run that could not take its name after others had taken theirs.
std::string cannot_write_after_replacing(const std::string& name, const std::string& reason,
                                         const std::vector<std::string>& replaced);
std::string not_enough_memory(int width, int height);
std::string not_enough_memory();
std::string stitch_too_wide(int profiles);
std::string standard_input_twice(const std::string& name);
std::string include_without_metres(const std::string& include, int ground_units,
                                   int elevation_units);
// A PNG or PGM encoder's image_format::Error other than a failed write,
// with libpng's own text where it has one.
std::string image_not_encoded(const std::string& name, unsigned error,
                              const std::string& library_message);
std::string named_like_dem(const std::string& name);
std::string leads_to_dem(const std::string& name, const std::string& target);
std::string too_small_for_povray(const std::string& name, int width, int height);
std::string colour_table_refused(const std::string& table, const std::string& fault);
std::string colour_table_too_large(const std::string& table);

std::string no_spacing(const std::string& name);
std::string cannot_place(const std::string& tile, const std::string& first);
// The largest side of an image a format takes.
// The image is larger than the run's format takes; `larger` are the formats
// that take it, each named with its largest side.
std::string placed_too_large(long double width, long double height, ImageFormat format,
                             const std::vector<ImageFormat>& larger);
std::string reshaped_too_large(int width, int height);
std::string no_pixels(const std::string& name);
std::string tiles_do_not_cut(int width, int height, int across, int up);
std::string gdal_failed(const char* step, const std::string& message);
std::string not_reshapable_reference(const std::string& name);
// Rasters through GDAL.
std::string needs_gdal(const std::string& name);
std::string holds_colours(const std::string& name);
std::string rotated(const std::string& name);
std::string raster_too_large(const std::string& name, int columns, int rows);

// Wrong calls, each followed by the usage.
std::string wrong_name_count(std::size_t count, bool any_number);
std::string unknown_format(const std::string& value);
std::string wrong_jobs(const std::string& value, long most);
std::string empty_file_name(const char* option);
std::string dash_file_name(const char* option);
std::string image_name_of_standard_output(const char* option);
// A file the option OPTION writes that is the file of another role.
std::string written_file_is(const char* option, const std::string& file, const std::string& role,
                            const std::string& name);
std::string include_needs_full(std::size_t inputs);
std::string wrong_crop(const std::string& value);
std::string crop_no_rectangle(const std::string& value);
std::string wrong_tiles(const std::string& value);
std::string needs_output_name(const char* option);
std::string include_of_raw();
std::string option_needs(const char* option, const char* other);
std::string option_needs_gdal(const char* option);
std::string option_without_gdal_module(const char* option, const std::string& reason);
std::string unknown_srs(const std::string& message);
std::string geographic_srs(const std::string& value);
std::string wrong_cell(const std::string& value);
std::string wrong_size(const std::string& value);
std::string wrong_resample(const std::string& value);
// A picture of the terrain (--hillshade, --colour) asked for wrongly.
std::string picture_of_standard_output(const std::string& option);
std::string picture_needs_full(const std::string& option, std::size_t inputs);
std::string colour_table_without_colour();

// Warnings.
std::string name_cut(const std::string& name);
std::string header_misread(const std::string& name);
std::string profile_out_of_order(const std::string& name, int profile);
std::string ends_inside(const std::string& name, int profile, int count);
std::string not_adjoining(const std::string& east, const std::string& west);
std::string outside_range(const std::string& name, long long count, int minimum, int maximum);
std::string image_name_unreadable(const std::string& name);
std::string off_grid(const std::string& name);
std::string beyond_the_globe(const std::string& name, const std::string& place);
std::string no_reference_system(const std::string& name);

// The dialogue, or the help, could not be written.
std::string cannot_write_standard_output(const std::string& reason);

}  // namespace diagnostics
