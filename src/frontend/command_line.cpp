#include "frontend/command_line.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/output_file.h"
#include "gdal/loader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace command_line {
namespace {

// Exit status of a call the program cannot make sense of.
constexpr int usage_status = 2;

// The name that getopt_long's own messages begin with, whatever the path
// the program was started by.
char program_name[] = "quelltar";

constexpr const char* usage =
    "Usage: quelltar [OPTION]... IN OUT\n"
    "       quelltar [OPTION]... WEST EAST OUT\n"
    "       quelltar --geo [OPTION]... IN... OUT\n"
    "       quelltar\n";

constexpr const char* description =
    "\n"
    "Converts a USGS DEM file (plain or gzipped), an SRTM tile or, through\n"
    "GDAL, a raster such as a GeoTIFF into a 24-bit TGA height field for\n"
    "POV-Ray, or two of them side by side into one, WEST on the left; with\n"
    "--geo, any number of them, each elevation where its coordinates put it;\n"
    "or into a 16-bit greyscale PNG, PGM or RAW of the same heights. OUT -\n"
    "writes the image to standard output. Without arguments it asks for the\n"
    "files in a dialogue and writes TGA.\n"
    "\n";

constexpr const char* closing =
    "\n"
    "Exit status:\n"
    "  0  the image was written (warnings included, unless --strict)\n"
    "  1  the image could not be written\n"
    "  2  a wrong call\n"
    "\n"
    "See quelltar(1).\n";

enum class Action { set_flag, set_text, choose_format, take_value, help, version };

// What take_value does with an option's value: the conversion's fields
// set from it, or what is wrong with it.
using Take_Value = std::string (*)(const std::string& value, quelltar::Conversion& conversion);

std::string take_crop(const std::string& value, quelltar::Conversion& conversion);
std::string take_tiles(const std::string& value, quelltar::Conversion& conversion);
std::string take_project(const std::string& value, quelltar::Conversion& conversion);
std::string take_cell(const std::string& value, quelltar::Conversion& conversion);
std::string take_size(const std::string& value, quelltar::Conversion& conversion);
std::string take_resample(const std::string& value, quelltar::Conversion& conversion);
std::string take_jobs(const std::string& value, quelltar::Conversion& conversion);

// One option: its names, what it does, and its line in the help.
struct Option {
    const char* long_name;
    char short_name;  // '\0' where it has only the long name
    Action action;
    bool quelltar::Conversion::*flag;  // what set_flag sets
    const char* help;
    const char* value = nullptr;  // the value's name in the help, for an option that takes one
    std::string quelltar::Conversion::*text = nullptr;  // what set_text sets
    Take_Value take = nullptr;  // what take_value calls
};

constexpr Option options[] = {
    {"quiet", 'q', Action::set_flag, &quelltar::Conversion::quiet,
     "write no header report on standard output"},
    {"strict", 's', Action::set_flag, &quelltar::Conversion::strict,
     "make every warning an error: no image, status 1"},
    {"full", 'f', Action::set_flag, &quelltar::Conversion::full,
     "heights over the whole 16-bit code, one range, no-data at code 0"},
    {"format", '\0', Action::choose_format, nullptr,
     "the image format: tga, png or pgm (16-bit\n"
     "                       greyscale), raw (16-bit little-endian); without\n"
     "                       it, from OUT's extension (.png, .pgm, .raw, .r16),\n"
     "                       else tga",
     "FORMAT"},
    {"inc", '\0', Action::set_text, nullptr, "also write a POV-Ray include for the image", "FILE",
     &quelltar::Conversion::include},
    {"hillshade", '\0', Action::set_text, nullptr,
     "also write the shaded relief as an 8-bit PNG", "FILE", &quelltar::Conversion::hillshade},
    {"colour", '\0', Action::set_text, nullptr,
     "also write the colour relief as an RGBA PNG", "FILE", &quelltar::Conversion::colour},
    {"colour-table", '\0', Action::set_text, nullptr,
     "the colour relief's table: lines ELEVATION R G B [A],\n"
     "                       N% R G B [A], nv R G B [A]",
     "TABLE", &quelltar::Conversion::colour_table},
    {"geo", 'g', Action::set_flag, &quelltar::Conversion::geo,
     "place every profile by its coordinates; any number of inputs"},
    {"crop", '\0', Action::take_value, nullptr,
     "keep the cells whose centres lie in W,S,E,N (degrees\n"
     "                       for a geographic grid), or with 'data' the largest\n"
     "                       rectangle of cells that all hold an elevation",
     "AREA", nullptr, take_crop},
    {"tiles", '\0', Action::take_value, nullptr,
     "cut the image into CxR tiles that share their edges,\n"
     "                       named OUT_xI_yJ, I from the west, J from the south",
     "CxR", nullptr, take_tiles},
    {"project", '\0', Action::take_value, nullptr,
     "reproject through GDAL to SRS (EPSG:N, a PROJ string,\n"
     "                       or utm: the WGS 84 zone of the grid's centre)",
     "SRS", nullptr, take_project},
    {"cell", '\0', Action::take_value, nullptr,
     "with --project, square cells of METRES (default: the\n"
     "                       source's smallest cell)",
     "METRES", nullptr, take_cell},
    {"fill", '\0', Action::set_flag, &quelltar::Conversion::fill,
     "fill voids through GDAL, up to 100 cells from an elevation"},
    {"size", '\0', Action::take_value, nullptr,
     "resample through GDAL to W x H cells (H = W when left\n"
     "                       out), the corner cells' centres kept",
     "W[xH]", nullptr, take_size},
    {"resample", '\0', Action::take_value, nullptr,
     "with --size: bilinear (default), cubic, average or nearest", "METHOD", nullptr,
     take_resample},
    {"json", '\0', Action::set_text, nullptr, "also write a JSON sidecar describing the image", "FILE",
     &quelltar::Conversion::json},
    {"jobs", 'j', Action::take_value, nullptr,
     "run on N threads (default: every processor the\n"
     "                       run may use)",
     "N", nullptr, take_jobs},
    {"help", 'h', Action::help, nullptr, "show this help and exit"},
    {"version", '\0', Action::version, nullptr, "show the version and exit"},
};
constexpr int option_count = static_cast<int>(std::size(options));

// The code getopt_long returns for an option: its short name, or a number
// beyond every character for a long name alone.
constexpr int long_only_codes = 256;

int code_of(int index)
{
    return options[index].short_name ? options[index].short_name : long_only_codes + index;
}

const Option* option_with(int code)
{
    for (int k = 0; k < option_count; ++k)
        if (code_of(k) == code)
            return &options[k];
    return nullptr;
}

// getopt_long's view of the table. The leading '-' hands every name back
// in its place, so that options stand anywhere among the names whatever
// POSIXLY_CORRECT says, and nothing is reordered.
struct Getopt_Table {
    std::string short_options = "-";
    std::vector<struct option> long_options;

    Getopt_Table()
    {
        for (int k = 0; k < option_count; ++k) {
            if (options[k].short_name)
                short_options += options[k].short_name + std::string(options[k].value ? ":" : "");
            long_options.push_back({options[k].long_name,
                                    options[k].value ? required_argument : no_argument, nullptr,
                                    code_of(k)});
        }
        long_options.push_back({nullptr, 0, nullptr, 0});
    }
};

std::string option_line(const Option& option)
{
    std::string names = option.short_name ? std::string("-") + option.short_name + ", " : "    ";
    names += std::string("--") + option.long_name;
    if (option.value)
        names += std::string("=") + option.value;
    constexpr std::size_t names_width = 21;
    names.resize(std::max(names_width, names.size() + 1), ' ');
    return "  " + names + option.help + "\n";
}

std::string help_text()
{
    std::string text = std::string(usage) + description;
    for (const Option& option : options)
        text += option_line(option);
    return text + closing;
}

// The image formats by the names --format takes, which are also the
// extensions (any case) that choose them without it.
struct Format_Name {
    const char* name;
    quelltar::Image_Format format;
};

constexpr Format_Name format_names[] = {
    {"tga", quelltar::Image_Format::tga},
    {"png", quelltar::Image_Format::png},
    {"pgm", quelltar::Image_Format::pgm},
    {"raw", quelltar::Image_Format::raw},
    {"r16", quelltar::Image_Format::raw},
};

const Format_Name* format_named(const std::string& name)
{
    for (const Format_Name& entry : format_names)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// An output named *.png or *.pgm, in any case, is that format; any other
// name is TGA, as the dialogue writes.
quelltar::Image_Format format_of_output(const std::string& output)
{
    const std::string::size_type dot = output.rfind('.');
    if (dot == std::string::npos)
        return quelltar::Image_Format::tga;
    std::string extension = output.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Format_Name* entry = format_named(extension);
    return entry ? entry->format : quelltar::Image_Format::tga;
}

// The most threads -j takes: far beyond any machine's processors, and a
// bound on what a typing error can start.
constexpr long max_jobs = 1024;

// A thread count in decimal digits, 1 to max_jobs.
std::string take_jobs(const std::string& value, quelltar::Conversion& conversion)
{
    const char* const text = value.c_str();
    char* end = nullptr;
    errno = 0;
    const long jobs = std::isdigit(static_cast<unsigned char>(*text)) ? std::strtol(text, &end, 10) : 0;
    if (end == nullptr || *end != '\0' || errno != 0 || jobs < 1 || jobs > max_jobs)
        return diagnostics::wrong_jobs(value, max_jobs);
    conversion.jobs = static_cast<int>(jobs);
    return {};
}

Call usage_error(std::string error)
{
    Call call;
    call.form = Form::usage_error;
    call.error = std::move(error);
    return call;
}

Call asking(Form form)
{
    Call call;
    call.form = form;
    return call;
}

// Writes the help or the version; a standard output that cannot take it
// (a full disk, a pipe whose reader has gone) is said once, status 1.
int write_answer(const std::string& text)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const std::string error =
            diagnostics::cannot_write_standard_output(std::strerror(errno ? errno : EIO));
        console::final_error(error.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// The files a call writes besides OUT, each with the option that names it.
std::vector<std::pair<const char*, std::string>> written_files(const quelltar::Conversion& conversion)
{
    std::vector<std::pair<const char*, std::string>> files;
    if (!conversion.include.empty())
        files.emplace_back("inc", conversion.include);
    if (!conversion.json.empty())
        files.emplace_back("json", conversion.json);
    if (!conversion.hillshade.empty())
        files.emplace_back("hillshade", conversion.hillshade);
    if (!conversion.colour.empty())
        files.emplace_back("colour", conversion.colour);
    return files;
}

// No file a run writes may take the place of an input, of OUT or of
// another file it writes.
std::string written_file_clash(const quelltar::Conversion& conversion)
{
    const auto files = written_files(conversion);
    for (std::size_t k = 0; k < files.size(); ++k) {
        const auto& [option, name] = files[k];
        for (const std::string& input : conversion.inputs)
            if (names_one_file(name, input))
                return diagnostics::written_file_is(option, name, "input", input);
        if (names_one_file(name, conversion.output))
            return diagnostics::written_file_is(option, name, "output", conversion.output);
        for (std::size_t j = 0; j < k; ++j)
            if (names_one_file(name, files[j].second))
                return diagnostics::written_file_is(option, name,
                                                    std::string("--") + files[j].first + " file",
                                                    files[j].second);
    }
    return {};
}

// The colour table is read before any file is written, so no file of the
// run may take its place.
std::string colour_table_clash(const quelltar::Conversion& conversion)
{
    const std::string& table = conversion.colour_table;
    if (table.empty())
        return {};
    if (names_one_file(table, conversion.output))
        return diagnostics::written_file_is("colour-table", table, "output", conversion.output);
    for (const auto& [option, name] : written_files(conversion))
        if (names_one_file(name, table))
            return diagnostics::written_file_is(option, name, "colour table", table);
    return {};
}

// What makes the files asked for a wrong call: the include names the
// image, so the image needs a name; no file may take another's place; and
// the levels of several inputs have no one scale to give an include.
std::string files_refusal(const quelltar::Conversion& conversion)
{
    const bool include = !conversion.include.empty();
    if (include && conversion.output == "-")
        return diagnostics::image_name_of_standard_output("--inc");
    std::string clash = written_file_clash(conversion);
    if (clash.empty())
        clash = colour_table_clash(conversion);
    if (!clash.empty())
        return clash;
    if (include && conversion.inputs.size() > 1 && !conversion.full)
        return diagnostics::include_needs_full(conversion.inputs.size());
    return {};
}

// A number of the option's value, whole and finite, as strtod reads it.
bool read_number(const std::string& text, double& number)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(number);
}

std::string take_crop(const std::string& value, quelltar::Conversion& conversion)
{
    quelltar::Crop& crop = conversion.crop;
    if (value == "data") {
        crop.kind = quelltar::Crop::Kind::data;
        return {};
    }
    double sides[4];
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t comma = k < 3 ? value.find(',', start) : value.size();
        if (comma == std::string::npos || !read_number(value.substr(start, comma - start), sides[k]))
            return diagnostics::wrong_crop(value);
        start = comma + 1;
    }
    if (!(sides[0] < sides[2] && sides[1] < sides[3]))
        return diagnostics::crop_no_rectangle(value);
    crop = {quelltar::Crop::Kind::coordinates, sides[0], sides[1], sides[2], sides[3]};
    return {};
}

// A count of tiles: digits only, from 1 to a side's most cells.
bool read_count(const std::string& text, int& count)
{
    constexpr int most = 1048575;
    if (text.empty() || text.size() > 7 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    count = std::stoi(text);
    return count >= 1 && count <= most;
}

std::string take_tiles(const std::string& value, quelltar::Conversion& conversion)
{
    const std::size_t by = value.find('x');
    if (by == std::string::npos || !read_count(value.substr(0, by), conversion.tiles_across) ||
        !read_count(value.substr(by + 1), conversion.tiles_up))
        return diagnostics::wrong_tiles(value);
    return {};
}

// The reference system is checked by GDAL itself, which the run needs
// anyway; utm is known once the grid's centre is.
std::string take_project(const std::string& value, quelltar::Conversion& conversion)
{
    conversion.project = value;
    if (value == "utm")
        return {};
    std::string reason;
    const quelltar_gdal_api* gdal = gdal_loader::module(reason);
    if (!gdal)
        return gdal_loader::built_in() ? diagnostics::option_without_gdal_module("--project", reason)
                                       : diagnostics::option_needs_gdal("--project");
    char message[512] = "";
    quelltar_gdal_srs_info info{};
    if (gdal->target_srs(value.c_str(), nullptr, 0.0, 0.0, nullptr, 0, &info, message, sizeof message) < 0)
        return diagnostics::unknown_srs(message);
    if (info.geographic)
        return diagnostics::geographic_srs(value);
    return {};
}

std::string take_cell(const std::string& value, quelltar::Conversion& conversion)
{
    if (!read_number(value, conversion.cell) || !(conversion.cell > 0))
        return diagnostics::wrong_cell(value);
    return {};
}

// The largest side any format takes; each format's own limit is the
// image's to check.
constexpr int largest_size = 1048575;

bool read_side(const std::string& text, int& side)
{
    return read_count(text, side) && side >= 2 && side <= largest_size;
}

std::string take_size(const std::string& value, quelltar::Conversion& conversion)
{
    const std::size_t by = value.find('x');
    const bool read = by == std::string::npos
                          ? read_side(value, conversion.size_width) && read_side(value, conversion.size_height)
                          : read_side(value.substr(0, by), conversion.size_width) &&
                                read_side(value.substr(by + 1), conversion.size_height);
    if (!read)
        return diagnostics::wrong_size(value);
    return {};
}

std::string take_resample(const std::string& value, quelltar::Conversion& conversion)
{
    for (const char* method : {"bilinear", "cubic", "average", "nearest"})
        if (value == method) {
            conversion.resample = value;
            return {};
        }
    return diagnostics::wrong_resample(value);
}

// Cropping, tiling and reshaping work on the placed grid in full heights;
// RAW holds only height codes, and the sidecar describes them.
void imply_geo_and_full(quelltar::Conversion& conversion)
{
    if (conversion.crop.kind != quelltar::Crop::Kind::none || conversion.tiles_across > 0 ||
        conversion.reshapes()) {
        conversion.geo = true;
        conversion.full = true;
    }
    if (!conversion.json.empty())
        conversion.full = true;
}

// Tiles and the sidecar are named after OUT, which standard output has
// none of; a scene cannot read a RAW image.
std::string engine_refusal(const quelltar::Conversion& conversion)
{
    const bool to_standard_output = conversion.output == "-";
    if (conversion.cell > 0 && conversion.project.empty())
        return diagnostics::option_needs("--cell", "--project");
    if (!conversion.resample.empty() && conversion.size_width == 0)
        return diagnostics::option_needs("--resample", "--size");
    if (!gdal_loader::built_in())
        for (const auto& [asked, option] : {std::pair{!conversion.project.empty(), "--project"},
                                            std::pair{conversion.fill, "--fill"},
                                            std::pair{conversion.size_width > 0, "--size"}})
            if (asked)
                return diagnostics::option_needs_gdal(option);
    if (to_standard_output && conversion.tiles_across > 0)
        return diagnostics::needs_output_name("--tiles");
    if (!conversion.include.empty() && conversion.format == quelltar::Image_Format::raw)
        return diagnostics::include_of_raw();
    if (to_standard_output && !conversion.json.empty())
        return diagnostics::image_name_of_standard_output("--json");
    return {};
}

// The pictures go beside a named image, and from the levels of several
// inputs they could take no one scale of elevations; no file named on the
// command line may be the mask made from OUT's name; a table colours only
// a picture.
std::string picture_refusal(const quelltar::Conversion& conversion)
{
    for (const auto& [option, file] : {std::pair{"hillshade", &conversion.hillshade},
                                       std::pair{"colour", &conversion.colour}}) {
        if (file->empty())
            continue;
        if (conversion.output == "-")
            return diagnostics::picture_of_standard_output(option);
        if (conversion.inputs.size() > 1 && !conversion.full)
            return diagnostics::picture_needs_full(option, conversion.inputs.size());
    }
    if (!conversion.include.empty() && conversion.full) {
        const std::string mask = mask_name_of(conversion.output);
        for (const auto& [option, name] : written_files(conversion))
            if (names_one_file(name, mask))
                return diagnostics::written_file_is(option, name, "mask", mask);
        if (!conversion.colour_table.empty() && names_one_file(conversion.colour_table, mask))
            return diagnostics::written_file_is("colour-table", conversion.colour_table, "mask",
                                                mask);
    }
    if (!conversion.colour_table.empty() && conversion.colour.empty())
        return diagnostics::colour_table_without_colour();
    return {};
}

}  // namespace

Call parse(int argc, char* argv[])
{
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    arguments[0] = program_name;
    const Getopt_Table table;
    optind = 0;  // a fresh scan, also of a second call
    opterr = 1;  // getopt_long says what is wrong with an option
    Call call;
    std::vector<std::string> names;
    const Format_Name* format = nullptr;
    for (int code; (code = getopt_long(argc, arguments.data(), table.short_options.c_str(),
                                       table.long_options.data(), nullptr)) != -1;) {
        if (code == 1) {
            names.push_back(optarg);
            continue;
        }
        const Option* option = option_with(code);
        if (!option)
            return usage_error("");
        if (option->action == Action::help)
            return asking(Form::help);
        if (option->action == Action::version)
            return asking(Form::version);
        if (option->action == Action::set_text) {
            if (*optarg == '\0')
                return usage_error(diagnostics::empty_file_name(option->long_name));
            // Standard output carries the image or the report, and standard
            // input is no file to be read by name: "-" here is a slip.
            if (std::strcmp(optarg, "-") == 0)
                return usage_error(diagnostics::dash_file_name(option->long_name));
            call.conversion.*option->text = optarg;
            continue;
        }
        if (option->action == Action::choose_format) {
            format = format_named(optarg);
            if (!format || std::string(optarg) == "r16")
                return usage_error(diagnostics::unknown_format(optarg));
            continue;
        }
        if (option->action == Action::take_value) {
            const std::string wrong = option->take(optarg, call.conversion);
            if (!wrong.empty())
                return usage_error(wrong);
            continue;
        }
        call.conversion.*option->flag = true;
    }
    for (int k = optind; k < argc; ++k)
        names.push_back(arguments[k]);
    imply_geo_and_full(call.conversion);
    const bool names_fit = call.conversion.geo ? names.size() >= 2 : names.size() >= 2 && names.size() <= 3;
    if (!names_fit)
        return usage_error(diagnostics::wrong_name_count(names.size(), call.conversion.geo));
    call.conversion.output = names.back();
    call.conversion.format = format ? format->format : format_of_output(names.back());
    names.pop_back();
    call.conversion.inputs = names;
    if (call.conversion.format == quelltar::Image_Format::raw)
        call.conversion.full = true;
    for (const auto refusal : {picture_refusal, files_refusal, engine_refusal}) {
        const std::string wrong = refusal(call.conversion);
        if (!wrong.empty())
            return usage_error(wrong);
    }
    return call;
}

int answer(const Call& call)
{
    if (call.form == Form::usage_error) {
        if (!call.error.empty())
            console::diagnostic("%s", call.error.c_str());
        std::fputs(usage, stderr);
        return usage_status;
    }
    if (call.form == Form::help)
        return write_answer(help_text());
    return write_answer(std::string("quelltar ") + QUELLTAR_VERSION + "\n");
}

}  // namespace command_line
