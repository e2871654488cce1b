/*
 * Turns names, counts and reasons passed in by callers into finished message texts. The functions
 * share no state and print nothing: each returns a std::string by value, which a caller throws as
 * a Failure or hands on as a warning. Integers go through number and format names through
 * capitals, so that they look alike in all texts. A few messages are built on others, so that a
 * new wording in cannot_write or colour_table_refused also reaches the texts made from them.
 */
#include "frontend/diagnostics.h"

#include "pipeline/tile_names.h"

#include "image/format_errors.h"

#include <cctype>
#include <cstdio>

namespace diagnostics {

namespace {

// Takes long long so that int and long arguments widen without loss; std::size_t counts are cast
// at the call, as they are unsigned.
std::string number(long long value)
{
    return std::to_string(value);
}

std::string capitals(const char* name)
{
    std::string text = name;
    // toupper is defined only for EOF and the values an unsigned char can hold, so a negative char
    // must be converted before the call. The loop works on the copy in text, and the name passed
    // in stays as it is: png gives PNG.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string cannot_open(const std::string& name, const std::string& reason)
{
    return "cannot open " + name + ": " + reason;
}

std::string is_an_input(const std::string& name)
{
    return name + " is an input file";
}

std::string not_dem_text(const std::string& name)
{
    return name + " is not a DEM text file";
}

// Output_File::dem_refusal picks this text when the name as given looks like a tile's, and
// leads_to_dem when only the final target does.
std::string named_like_dem(const std::string& name)
{
    return name + " is named like a DEM file; not overwritten";
}

std::string leads_to_dem(const std::string& name, const std::string& target)
{
    return name + " leads to " + target + ", which is named like a DEM file; not overwritten";
}

std::string console_input_ended()
{
    return "console input ended";
}

std::string no_profiles(const std::string& name, int count)
{
    return name + " has no profiles (profile count " + number(count) + ")";
}

std::string no_elevations(const std::string& name)
{
    return name + " holds no elevations";
}

std::string cannot_open_again(const std::string& name)
{
    return "cannot open " + name + " again for the second pass";
}

std::string changed(const std::string& name)
{
    return name + " changed during the conversion";
}

std::string cannot_read(const std::string& name, const std::string& reason)
{
    return "cannot read " + name + ": " + reason;
}

std::string cannot_write(const std::string& name, const std::string& reason)
{
    return "cannot write " + name + ": " + reason;
}

// Output_Set::commit comes here only with at least one file already renamed, and takes
// cannot_write otherwise; an empty list would leave the text ending after its colon. With c
// refused after a and b it reads: cannot write c: reason; already replaced: a, b.
std::string cannot_write_after_replacing(const std::string& name, const std::string& reason,
                                         const std::vector<std::string>& replaced)
{
    std::string names;
    for (const std::string& file : replaced)
        names += (names.empty() ? "" : ", ") + file;
    return cannot_write(name, reason) + "; already replaced: " + names;
}

std::string not_enough_memory(int width, int height)
{
    return "not enough memory for a " + number(width) + " x " + number(height) + " grid";
}

std::string not_enough_memory()
{
    return "not enough memory";
}

// The limit stands in the text itself, as it does in reshaped_too_large and raster_too_large, so a
// change of the limit must be made in each of them by hand.
std::string stitch_too_wide(int profiles)
{
    return "the two files have " + number(profiles) +
           " profiles together, more than an image 32767 pixels wide holds";
}

std::string standard_input_twice(const std::string& name)
{
    return name + ": standard input cannot be read twice";
}

// library_message goes into the text only for png_library and is ignored for the other codes. A
// code without a case of its own gets the general sentence of the default, so a new encoder error
// is reported but not explained until it has a case here.
std::string image_not_encoded(const std::string& name, unsigned error,
                              const std::string& library_message)
{
    switch (error) {
    case image_format::no_pixels:
        return name + " would have no pixels";
    case image_format::out_of_memory:
        return "not enough memory to encode " + name;
    case image_format::png_library:
        return "the PNG library refused " + name + ": " + library_message;
    case image_format::rows_past_height:
        return name + " was given more rows than its height";
    case image_format::rows_missing:
        return name + " was finished before its last row";
    default:
        return name + " could not be encoded";
    }
}

std::string no_spacing(const std::string& name)
{
    return name + " gives no spacing of its elevations to place them by";
}

// Both arguments are strings, so the compiler does not notice them swapped: the tile that is
// refused comes first, the one it was to be placed with second.
std::string cannot_place(const std::string& tile, const std::string& first)
{
    return tile + " cannot be placed with " + first + ": different units, zone or spacing";
}

std::string placed_too_large(long double width, long double height, ImageFormat format,
                             const std::vector<ImageFormat>& larger)
{
    // The sides are long double and may be larger than number's long long holds, so snprintf
    // prints them, without decimals. Its size argument keeps the text within the array: a longer
    // one would be cut to 95 characters and the closing NUL.
    char size[96];
    std::snprintf(size, sizeof size, "%.0Lf x %.0Lf", width, height);
    std::string text = std::string("the tiles placed by their coordinates make an image of ") + size +
                       " cells, more than " + capitals(format_name(format)) + "'s " +
                       number(largest_side(format)) + " a side";
    // An empty list is read as no format being large enough, so the caller must leave it empty
    // only in that case.
    if (larger.empty())
        return text + ", the most any format takes";
    // The first entry is tested before the last, so that a single format follows a semicolon and
    // not the word "and". Three formats A, B and C are joined as "; A takes up to ..., B takes up
    // to ... and C takes up to ...".
    for (std::size_t k = 0; k < larger.size(); ++k)
        text += (k == 0 ? "; " : k + 1 == larger.size() ? " and " : ", ") + capitals(format_name(larger[k])) +
                " takes up to " + number(largest_side(larger[k]));
    return text;
}

std::string reshaped_too_large(int width, int height)
{
    return "the reshaped image of " + number(width) + " x " + number(height) +
           " cells is more than 32767 a side";
}

// Worded as the no_pixels case of image_not_encoded; a new wording has to go into both to keep
// them alike.
std::string no_pixels(const std::string& name)
{
    return name + " would have no pixels";
}

namespace {

// The sizes next to `cells` that cut into `parts` sharing their edges:
// one more than a multiple of the parts, each part at least two cells.
std::string sizes_that_cut(int cells, int parts)
{
    // A side that already cuts is offered unchanged, so that tiles_do_not_cut can name a size for
    // both sides even when only one of them does not fit.
    if (tile_names::cuts_into(cells, parts))
        return number(cells);
    // Integer division drops the remainder: 1000 cells in 4 parts give 999 / 4 = 249, so smaller
    // is 249 * 4 + 1 = 997 and larger is 1001. The cast comes before the multiplication, so the
    // product and the sum that makes larger are worked in long long and do not overflow an int.
    // parts must not be 0.
    const long long smaller = static_cast<long long>((cells - 1) / parts) * parts + 1;
    const std::string larger = number(smaller + parts);
    // smaller falls to 1 when cells - 1 is less than parts, too few for parts of two cells, and
    // only the larger size is offered then. 4 cells in 4 parts give 3 / 4 = 0, smaller 1 and
    // larger 5, and the text is just 5.
    return smaller > parts ? number(smaller) + " or " + larger : larger;
}

}  // namespace

// For 1000 x 1001 cells and 4 x 4 tiles the end reads "997 or 1001 and 1001 would": the width is
// judged against across, the height against up.
std::string tiles_do_not_cut(int width, int height, int across, int up)
{
    return number(width) + " x " + number(height) + " cells do not cut into " + number(across) +
           " x " + number(up) + " tiles that share their edges; " +
           sizes_that_cut(width, across) + " and " + sizes_that_cut(height, up) + " would";
}

std::string gdal_failed(const char* step, const std::string& message)
{
    // step stands between "cannot" and "through GDAL", so it must be a verb with its object, such
    // as "read the file". The first literal is made a std::string because two char pointers cannot
    // be added.
    return std::string("cannot ") + step + " through GDAL: " + message;
}

std::string not_reshapable_reference(const std::string& name)
{
    return name + " gives no reference system that GDAL can reshape it in";
}

std::string wrong_name_count(std::size_t count, bool any_number)
{
    if (count == 0)
        return "no file names given";
    // Count 1 with any_number gives "1 file name given, at least 2 expected"; count 4 without it
    // gives "4 file names given, 2 or 3 expected".
    return number(static_cast<long long>(count)) + (count == 1 ? " file name" : " file names") +
           (any_number ? " given, at least 2 expected" : " given, 2 or 3 expected");
}

std::string wrong_jobs(const std::string& value, long most)
{
    return "--jobs takes a number of threads from 1 to " + number(most) + ", not '" + value + "'";
}

// The formats are listed by hand: one added elsewhere does not appear here, nor in include_of_raw,
// by itself.
std::string unknown_format(const std::string& value)
{
    return "unknown image format '" + value + "' (tga, png, pgm or raw)";
}

// The two dashes are added here, in dash_file_name and in written_file_is, so option must come
// without them; image_name_of_standard_output, needs_output_name and option_needs put it in as it
// comes.
std::string empty_file_name(const char* option)
{
    return std::string("--") + option + " needs a file name";
}

std::string dash_file_name(const char* option)
{
    return std::string("--") + option +
           " -: standard input and output are not taken here; ./- names a file called -";
}

std::string image_name_of_standard_output(const char* option)
{
    return std::string(option) + " names the image, which standard output (OUT -) has no name for";
}

std::string written_file_is(const char* option, const std::string& file, const std::string& role,
                            const std::string& name)
{
    return std::string("--") + option + " " + file + " is the " + role + " " + name;
}

std::string include_needs_full(std::size_t inputs)
{
    return "--inc with " + number(static_cast<long long>(inputs)) +
           " inputs needs --full: their levels have no one scale";
}

std::string wrong_crop(const std::string& value)
{
    return "--crop takes WEST,SOUTH,EAST,NORTH (four numbers) or data, not '" + value + "'";
}

std::string crop_no_rectangle(const std::string& value)
{
    return "--crop " + value + " is no rectangle: WEST must lie below EAST and SOUTH below NORTH";
}

std::string wrong_tiles(const std::string& value)
{
    return "--tiles takes CxR, two whole numbers from 1 (such as 4x4), not '" + value + "'";
}

std::string needs_output_name(const char* option)
{
    return std::string(option) + " names its files after OUT, which standard output (OUT -) has no name for";
}

std::string include_of_raw()
{
    return "--inc needs an image POV-Ray reads (tga, png or pgm), not raw";
}

std::string option_needs(const char* option, const char* other)
{
    return std::string(option) + " needs " + other;
}

std::string option_needs_gdal(const char* option)
{
    return std::string(option) + " needs GDAL, which this quelltar was built without";
}

// Differs from option_needs_gdal in the cause: there GDAL was left out of the build, here the
// caller passes the reason.
std::string option_without_gdal_module(const char* option, const std::string& reason)
{
    return std::string(option) + " needs GDAL: " + reason;
}

std::string unknown_srs(const std::string& message)
{
    return "--project: " + message;
}

std::string geographic_srs(const std::string& value)
{
    return "--project " + value + " is geographic: its cells would not be square; name a projected system";
}

std::string wrong_cell(const std::string& value)
{
    return "--cell takes a size in metres above 0, not '" + value + "'";
}

// The range is only text here; the check that leads to this message has to agree with it.
std::string wrong_size(const std::string& value)
{
    return "--size takes W or WxH, whole numbers from 2 to 1048575 (such as 4097), not '" + value + "'";
}

std::string wrong_resample(const std::string& value)
{
    return "--resample takes bilinear, cubic, average or nearest, not '" + value + "'";
}

// Adds the dashes itself, unlike needs_output_name, so option is the bare word, such as hillshade;
// picture_needs_full does the same.
std::string picture_of_standard_output(const std::string& option)
{
    return "--" + option + " goes beside a named image, which standard output (OUT -) is not";
}

std::string picture_needs_full(const std::string& option, std::size_t inputs)
{
    return "--" + option + " with " + number(static_cast<long long>(inputs)) +
           " inputs needs --full: their levels have no one scale";
}

std::string colour_table_without_colour()
{
    return "--colour-table needs --colour, the picture it colours";
}

std::string too_small_for_povray(const std::string& name, int width, int height)
{
    return name + " is too small for a POV-Ray height field (" + number(width) + " x " +
           number(height) + " cells)";
}

// fault follows the table's name directly, so it must begin with a verb, as the one from
// colour_table_too_large does.
std::string colour_table_refused(const std::string& table, const std::string& fault)
{
    return "colour table " + table + " " + fault;
}

std::string colour_table_too_large(const std::string& table)
{
    return colour_table_refused(table, "is over 16 MiB, more than any table of elevations and colours");
}

// The 39 is fixed in the text, not passed in by the caller that reports the cut.
std::string name_cut(const std::string& name)
{
    return "file name cut to 39 characters: " + name;
}

std::string header_misread(const std::string& name)
{
    return name + ": header is not in the standard fixed layout; profile count and data may be misread";
}

// The number expected before this one is worked out as profile - 1: profile 7 is said not to
// follow profile 6.
std::string profile_out_of_order(const std::string& name, int profile)
{
    return name + ": profile " + number(profile) + " does not follow profile " +
           number(profile - 1) + "; the data may be misread";
}

std::string ends_inside(const std::string& name, int profile, int count)
{
    return name + " ends inside profile " + number(profile) + " of " + number(count);
}

std::string not_adjoining(const std::string& east, const std::string& west)
{
    return east + " does not adjoin the east edge of " + west;
}

std::string outside_range(const std::string& name, long long count, int minimum, int maximum)
{
    return name + ": " + number(count) + " elevations lie outside the header's range " +
           number(minimum) + " to " + number(maximum) + "; their levels wrap";
}

std::string image_name_unreadable(const std::string& name)
{
    return "POV-Ray cannot open " + name + " from a scene: its name holds bytes outside printable ASCII";
}

std::string include_without_metres(const std::string& include, int ground_units,
                                   int elevation_units)
{
    return "cannot write " + include + ": the header's units codes " + number(ground_units) +
           " and " + number(elevation_units) + " give no metres";
}

std::string off_grid(const std::string& name)
{
    return name + ": profiles lie off the grid; placed at the nearest cells";
}

// place must be a singular noun phrase, as the verb "lies" comes right after it.
std::string beyond_the_globe(const std::string& name, const std::string& place)
{
    return name + ": " + place + " lies beyond the globe; its corners are taken from 0, 0";
}

std::string cannot_write_standard_output(const std::string& reason)
{
    return "cannot write standard output: " + reason;
}

// Ends as option_needs_gdal does, with a file's name where that has an option.
std::string needs_gdal(const std::string& name)
{
    return name + " needs GDAL, which this quelltar was built without";
}

std::string holds_colours(const std::string& name)
{
    return name + " holds colours, not elevations";
}

std::string rotated(const std::string& name)
{
    return name + " is rotated; it cannot be placed";
}

std::string raster_too_large(const std::string& name, int columns, int rows)
{
    return name + " has " + number(columns) + " x " + number(rows) +
           " cells; at most 32767 a side are read";
}

std::string no_reference_system(const std::string& name)
{
    return name + " has no reference system; its coordinates are taken as metres";
}

}  // namespace diagnostics
