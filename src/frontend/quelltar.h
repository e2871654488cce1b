#pragma once

#include "grid/block_grid.h"
#include "grid/cells.h"
#include "dem/dem_stream.h"
#include "dem/input_kind.h"
#include "grid/full_heights.h"
#include "frontend/output_file.h"
#include "frontend/platform.h"
#include "pipeline/povray_include.h"
#include "dem/tile.h"
#include "image/image_format.h"
#include "pipeline/picture_files.h"
#include "pipeline/plan.h"
#include "pipeline/povray_include.h"
#include "threads/thread_pool.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <span>
#include <vector>

// The placed elevations as GDAL reshapes them (pipeline/reshape.cpp).
struct Reshaped_Grid;
struct quelltar_gdal_api;

// The converter: one object holds every piece of state of a run. Building
// it runs the banner, the menu and one conversion; destroying it is the
// teardown. Every operation is a member and works on the members.
class quelltar {
public:
    typedef unsigned char BYTE;

    // The 18-byte header of a Truevision TGA file, one field per byte in
    // file order; 16-bit values are split low byte (…1) then high byte (…2).
    typedef struct _TgaHeader {
        BYTE IDLengthByte;
        BYTE ColorMapTypeByte;
        BYTE ImageTypeByte;
        BYTE CMapStartByte1;
        BYTE CMapStartByte2;
        BYTE CMapLengthByte1;
        BYTE CMapLengthByte2;
        BYTE CMapDepthByte;
        BYTE XOffsetByte1;
        BYTE XOffsetByte2;
        BYTE YOffsetByte1;
        BYTE YOffsetByte2;
        BYTE WidthByte1;
        BYTE WidthByte2;
        BYTE HeightByte1;
        BYTE HeightByte2;
        BYTE PixelDepthByte;
        BYTE ImageDescriptorByte;
    } TGAHEADER;

    // A fault that ends the run; its text is the diagnostic after "quelltar: ".
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Selects the constructor that runs nothing, for driving single
    // operations: no banner, no menu, no conversion, and a silent teardown.
    struct Unattended {};
    static constexpr Unattended unattended{};

    using Reading = Plan::Reading;
    using Image_Format = ImageFormat;

    // The part of the placed grid an image keeps: every cell, the cells
    // whose centres lie in a rectangle of ground coordinates (degrees for a
    // geographic grid), or the largest rectangle of cells that all hold an
    // elevation.
    struct Crop {
        enum class Kind { none, coordinates, data } kind = Kind::none;
        double west = 0.0;
        double south = 0.0;
        double east = 0.0;
        double north = 0.0;
    };

    // A conversion asked for on the command line: one input file, or two
    // to stitch (the western first), and the output, every name whole ("-"
    // for standard output); a field for each option that shapes it.
    struct Conversion {
        std::vector<std::string> inputs;
        std::string output;
        bool quiet = false;   // standard output left empty
        bool strict = false;  // every warning ends the run as an error
        bool full = false;    // full heights: 16-bit codes over one range
        Image_Format format = Image_Format::tga;
        std::string include;  // the POV-Ray include to write beside the image, if any
        bool geo = false;     // every profile placed by its coordinates, any number of inputs
        // Pictures of the terrain beside the image, if any, and the table
        // that colours the colour picture (the example scene's without one).
        std::string hillshade;
        std::string colour;
        std::string colour_table;
        Reading reading = Reading::once_where_it_serves;
        int jobs = 0;         // the threads of the run; 0 for every processor it may use
        Crop crop;
        // The image cut into this many tiles across and up that share their
        // edges; 0 for one image.
        int tiles_across = 0;
        int tiles_up = 0;
        std::string json;  // the JSON sidecar to write beside the image, if any
        // Reshaping through GDAL: the reference system to reproject to
        // (empty for none) with its cells in metres (0: the source's
        // smallest), the voids filled, the size in cells (0 for the
        // placed grid's) and its resampling.
        std::string project;
        double cell = 0.0;
        bool fill = false;
        int size_width = 0;
        int size_height = 0;
        std::string resample;
        bool reshapes() const { return !project.empty() || fill || size_width > 0; }
    };

    // The longest profile the grids hold as designed: rows 1 to 1500 of the
    // image grids, cells 1 to 1500 of the raw rows. Longer profiles get grids
    // sized to fit.
    static constexpr int16_t max_profile_length = 1500;

    // A cell without an elevation: beyond a short profile's end, at a void,
    // in cell 0 of a row, or where neither file of a stitch reaches.
    static constexpr unsigned char no_data = 255;

    quelltar();
    // The run with a dialogue, its files read as `reading` says.
    explicit quelltar(Reading reading);
    explicit quelltar(Unattended);
    // Runs the conversion without a dialogue: no banner, menu, prompts or
    // key waits, and a silent teardown.
    explicit quelltar(const Conversion& conversion);
    ~quelltar();
    quelltar(const quelltar&) = delete;
    quelltar& operator=(const quelltar&) = delete;

    // Console front end.
    void Write_Banner();
    void Read_Mode_Choice();
    void OpenForInput(DemStream& someFile, char (&infileBuffer)[40]);
    void OpenForOutput(std::ofstream& otherFile, char (&outfileBuffer)[40]);

    // Token reader.
    int16_t next_integer(DemStream& infile1);
    // The next `count` integers into `values`; how many of them began
    // before the file ended (every one after the end reads as 0), and in
    // `whole` how many of them the end did not cut either.
    int next_integers(DemStream& infile1, int16_t* values, int count, int* whole = nullptr);
    double next_float(DemStream& infile1);
    BYTE ReadOneByte(DemStream& infile1);

    // Header record reader.
    void Common_Functions(DemStream& somefile, int16_t& rows);
    void Get_Namefield(DemStream& infile1);
    void Discard_Nineteen(DemStream& infile1);
    void Write_Statistics(DemStream& infile1, int16_t& elevrange, int16_t& maxelev);
    void Calculate_Slope(int16_t elevrange, float& colormap_slope, float& colormap_intercept,
                         int16_t maxelev);
    void Find_rows(DemStream& infile1, int16_t& rows);

    // Profile reader.
    int16_t FindMaxColumn(DemStream& infile1, int16_t rows);
    // The first pass that also keeps every profile's levels, as read as
    // stored integers, in the tile's cells.
    template <cells::Kind Cell>
    int16_t Scan_Once(DemStream& infile1, int16_t rows);
    void Scan_Records(DemStream& infile1, Tile& tile);
    void Find_Position(DemStream& infile1);
    void WriteImageData(DemStream& infile1, int16_t rows, float colormap_slope,
                        float colormap_intercept, unsigned char** raw_array,
                        int16_t array_limit);
    // The second pass keeping the stored elevations, for full heights.
    void WriteImageData(DemStream& infile1, int16_t rows, int16_t** raw_array,
                        int16_t array_limit);

    // Grid storage and orientation.
    // Ends the run: a grid of rows 0 to `rows`, cells 0 to `columns`, would not fit.
    [[noreturn]] static void Out_Of_Memory(int rows, int columns);
    // A grid of 8-bit levels or of 16-bit height codes: rows 0 to `rows`,
    // cells 0 to `columns`, cell 0 of each row no-data. Ends the run where
    // memory runs out, nothing of it kept.
    template <cells::Kind Cell>
    static Cell** New_Grid(int rows, int columns);
    template <cells::Kind Cell>
    static void Release_Grid(Cell** grid);

    // The rows a grid of `array_limit` rows keeps once its first row goes.
    static int16_t Rows_After_Chop(int16_t array_limit);

    // Height-field output. Each grid holds 8-bit levels, mapped to pixels
    // by the level rule, or 16-bit height codes (red x 256 + green).
    void WriteHeaderData(std::ofstream& outfile1, int r, int c);
    // The image of Write_to_File (grid row 1 the southern image row) from
    // a grid turned on its side: image row i is column i of the raw grid.
    void Write_Columns_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                               unsigned char** raw_array);
    void Write_Columns_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                               uint16_t** raw_array);
    // The image of Write_to_File from a grid made a band at a time:
    // make_band(first, count) leaves image rows first to first + count - 1
    // in rows 1 to count of `band`, count never above band_rows. The
    // frame's blocks hold whole bands, so that every band but the image's
    // last is band_rows high, as the block transpose needs.
    void Write_Bands_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                             unsigned char** band, int band_rows,
                             const std::function<void(int, int)>& make_band);
    void Write_Bands_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                             uint16_t** band, int band_rows,
                             const std::function<void(int, int)>& make_band);

    // The reference operations (src/reference/reference_operations.cpp):
    // the steps as designed, a cell at a time, which the tests hold the
    // program's roads to. Only the tests link them.
    char next_string(DemStream& infile1);
    void More_Common_Functions(DemStream& somefile, int16_t rows, int16_t& array_limit);
    unsigned char** New_Row_Table(int16_t rows, int16_t columns);
    void allocate(unsigned char** tempArray, int16_t rows, int16_t columns);
    void allocate2(unsigned char** tempArray, int16_t columns, int16_t rows);
    void de_allocate(unsigned char** tempArray);
    void de_allocate2(unsigned char** tempArray);
    void rotate_array(unsigned char** raw_array, unsigned char** processed_array,
                      int16_t array_limit, int16_t rows);
    void reflect_array(unsigned char** processed_array, unsigned char** some_array,
                       int16_t array_limit, int16_t rows);
    // Stretches each row's elevations over the no-data runs at its two ends,
    // both counts taken on the row as it stands.
    void Repair_Edges(unsigned char** some_array, int16_t rows, int16_t array_limit);
    void Chop_First_Row(unsigned char** some_array, int16_t rows, int16_t& array_limit);
    int16_t Find_Lead_Index(unsigned char** some_array, int16_t i, int16_t rows);
    int16_t Find_Lag_Index(unsigned char** some_array, int16_t i, int16_t rows,
                           int16_t first_index);
    void Stretch_Lead_End(unsigned char** some_array, int16_t rows, int16_t lead_index,
                          int16_t i);
    void Stretch_Lag_End(unsigned char** some_array, int16_t rows, int16_t lag_index,
                         int16_t i);
    // The stitch as its steps go one by one, which the banded stitch of the
    // pipeline must equal: one file's output grid from the rotated grid,
    // its first row dropped and its row ends repaired; then the two output
    // grids side by side in the combined grid, no-data where the second
    // file's grid is shorter.
    void Make_Stitch_Half(unsigned char**& some_array, int16_t rows, int16_t& array_limit,
                          int16_t height);
    void Combine_Halves(int16_t scratch1, int16_t height);
    // Grid row i as image row i, from the south.
    void Write_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                       unsigned char** some_array);
    void Write_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                       uint16_t** some_array);

    // Full heights. The cells of a tile that the image holds: cells
    // first_cell to last_cell of each of its profiles.
    struct Image_Part {
        std::size_t input;
        int first_cell;
        int last_cell;
    };
    // One range over every part's non-void elevations, then each part's
    // tile's cells as height codes of that range (the tile's `codes`).
    void Make_Full_Heights(std::initializer_list<Image_Part> parts);
    // One tile's cells as height codes of a range found otherwise, a
    // raster checked again after; Make_Tile_Codes only turns the cells, and
    // several tiles may take theirs at once.
    void Make_Codes(std::size_t input, const full_heights::ElevationRange& range);
    void Make_Tile_Codes(std::size_t input, const full_heights::ElevationRange& range);

    // The grid that placement by coordinates puts every tile on: its
    // origin the smallest profile start over all tiles, the first tile's
    // spacing, and the image's size in cells.
    struct Placement {
        double x0 = 0.0;
        double y0 = 0.0;
        double dx = 1.0;
        double dy = 1.0;
        int width = 0;
        int height = 0;
        // A profile's start in cells from the origin, east and north.
        long double column_of(const ProfileRecord& profile) const { return (profile.x - x0) / dx; }
        long double row_of(const ProfileRecord& profile) const { return (profile.y - y0) / dy; }
        // The grid row (image column) of a profile, and the cell of its
        // first elevation, both from 1.
        int column_of_cells(const ProfileRecord& profile) const
        {
            return static_cast<int>(std::round(column_of(profile))) + 1;
        }
        int row_of_cells(const ProfileRecord& profile) const
        {
            return static_cast<int>(std::round(row_of(profile))) + 1;
        }
    };

    // The part of the placed grid that the image keeps: columns `column`
    // to column + width - 1 from the west and rows `row` to row + height - 1
    // from the south, counted from 1 as the placed grid's cells are.
    struct Window {
        int column = 1;
        int row = 1;
        int width = 0;
        int height = 0;
    };

    // Conversion pipelines: a run's steps in the plan's order, each for
    // every mode.
    void Open_Files();
    void Read_Tiles();
    // The image's size from the tiles, as the mode puts them together.
    void Arrange_Tiles();
    // Under height codes, the image's range and each tile's codes.
    void Make_Heights();
    void Write_Image_File();
    // The files of a conversion asked for on the command line, taken whole.
    void Take_Conversion(const Conversion& conversion);
    // The run's steps in their order, then the checked close of the output
    // that completes the image.
    void Convert();
    // The include of the image just written: its text, and its temporary
    // file, whole before the image is closed.
    std::string Include_Text();
    povray_include::Tiles Image_Tiles() const;
    void Prepare_Include();
    // What the include and the pictures know of the image as written.
    povray_include::Terrain Image_Terrain() const;
    // An image POV-Ray can make no triangle of ends a run with --inc.
    void Refuse_Too_Small(int width, int height);
    // The pictures and the mask of the image just written, each whole in
    // its temporary file before the image is closed.
    void Read_Colour_Table();
    void Make_Pictures(int width, int height, const terrain_pictures::Height_Rows& rows);
    // Every file of the run, each whole, takes its name.
    void Commit_Outputs();

    // How a run ends: the one place that turns a fault into its message,
    // closes the files, removes a partial image and exits with status 1.
    [[noreturn]] void Stop_With_Error(const char* message);

    unsigned char** raw_array;
    unsigned char** processed_array;
    unsigned char** mirror_array;
    unsigned char** mirror_array2;
    unsigned char** combined_array;
    // The image that placement by coordinates makes, on its side as the
    // tiles' cells are: row j is image column j, cell i image row i.
    unsigned char** placed_array = nullptr;
    uint16_t** placed_codes = nullptr;
    BlockGrid placed_block;
    // A reshaped image's codes, apart from the placed grid they came from.
    BlockGrid reshaped_block;
    // SRTM tiles are placed as they are read, their stored elevations in
    // the placed grid until they become its codes.
    bool placed_while_read = false;
    // Other mosaics under height codes release each tile's cells once it
    // is read, and read them again once the grid is laid out.
    bool placed_again = false;
    int16_t** placed_stored = nullptr;
    // The grid the placed image stands on, which its include describes,
    // and the part of it the image keeps.
    Placement image_placement;
    Window image_window;
    int16_t tempInteger;
    int16_t array_limit;
    int16_t dummy;
    int16_t maxelev;
    int16_t elevrange;
    int16_t cur_r;
    int16_t cur_c;
    int16_t l;
    int16_t rows;
    int16_t rows2;
    int16_t array_limit2;
    float colormap_slope;
    float colormap_intercept;
    float tempFloat;
    char infileBuffer[40];
    char infileBuffer2[40];
    char outfileBuffer[40];
    char name[150];
    char temp_character;
    char toggle;
    // One tile per input, in the order named; `reading` is the one being
    // opened or read. They outlive the streams, which read into their
    // buffers.
    std::vector<Tile> tiles;
    std::size_t reading = 0;
    Tile& Reading_Tile() { return tiles[reading]; }
    const char* Input_Name() const { return tiles[reading].file_name.c_str(); }
    DemStream infile1;
    DemStream infile2;
    std::ofstream outfile1;

    // The output's name, kept whole: from the command line, or as the
    // dialogue's buffer holds it.
    std::string outfileName;
    // What the run does; the dialogue's plan is mode 1 or 2 to a TGA.
    Plan plan;
    bool names_given;
    bool attended;
    // The image's size in cells once the tiles are arranged; under height
    // codes, its range once it is known.
    int image_width = 0;
    int image_height = 0;
    full_heights::ElevationRange image_range;
    // Every file the run writes; each joins in its place in the order in
    // which they take their names.
    Output_Set outputs;
    // The include, written like the image, after it.
    Output_File& include_output;
    // The pictures and the mask, in their places in the set.
    Picture_Files pictures;
    // Reshaping and the files for engines: the crop, the tiles the image
    // is cut into, each written like the image and named after it, and the
    // JSON sidecar (empty for none).
    Crop crop;
    int tiles_across = 0;
    int tiles_up = 0;
    std::string tile_being_written;
    std::string json_name;
    Output_File& json_output;
    // The reshaping asked for, and the grid it made: its reference system
    // and its units code (arc-seconds or radians for a geographic grid as
    // the tiles', else metres or feet).
    Conversion reshaping;
    std::string reshaped_wkt;
    int reshaped_epsg = 0;
    int reshaped_units = -1;
    // Set while the pictures of an image written in tiles are made from
    // the whole window.
    bool pictures_of_the_tiles = false;
    // The image file being written: the output, or the tile in hand.
    const std::string& Image_Name() const
    {
        return tile_being_written.empty() ? outfileName : tile_being_written;
    }

    // The profile being read, its stored integers.
    std::vector<int16_t> profile_elevations;

    // The output, written to a file of its own until the image is whole.
    Output_File& output;

    // The run's threads, started when a step first needs them: as many
    // as `jobs`, or the processors the run may use where it is 0.
    int jobs = 0;
    ThreadPool& Pool();
    std::unique_ptr<ThreadPool> thread_pool;
    // A single raster, read on the run's threads.
    bool raster_alone = false;

private:
    int Read_Token(DemStream& somefile, char (&character_array)[64], int cut_length,
                   bool is_numeric, bool d_to_e);
    bool Check_Header_Layout(DemStream& somefile);
    void Seek_Newer_Layout_Record(DemStream& somefile);
    void Take_Header(int16_t profile_count);
    void Take_Grid_Header(int16_t minimum, int16_t maximum, int columns);
    bool Follows_Profile_Before(int16_t row_id, int16_t column_id);
    void Read_Profile_Reals(DemStream& somefile, ProfileRecord& record);
    bool Read_Elevations(DemStream& somefile, int16_t length, int& read);
    template <typename Keep>
    int16_t Read_Profiles_Once(DemStream& infile1, int16_t rows, Keep keep);
    template <cells::Kind Cell>
    void Read_Rows(DemStream& infile1, int16_t rows, float colormap_slope,
                   float colormap_intercept, Cell** raw_array, int16_t array_limit);
    void Keep_Stored_Row(Tile& tile, int profile, int16_t length, int read);
    static void Keep_Datums(Tile& tile);
    template <cells::Kind Cell>
    static void Lengthen_Rows(Cell** grid, int16_t rows, int16_t height, int16_t longer);
    static void Release_Cells(Tile& tile);
    template <cells::Kind Cell>
    static Cell** New_Table(int rows, int columns);
    template <cells::Kind Cell>
    static void Fill_Table(Cell** table, int rows, int columns);
    bool Second_Pass_Starts_Here(DemStream& somefile);
    void Finish_Single_Scan(DemStream& somefile, int16_t profile_count);
    template <cells::Kind Cell>
    void Read_Second_Pass(DemStream& somefile, Tile& tile);
    // A tile read again after its warnings were given gives none.
    bool reading_again = false;
    template <cells::Kind Cell>
    void Create_Cells(Tile& tile, int16_t height);
    template <cells::Kind Cell>
    void Lengthen_Cells(Tile& tile, int16_t height);
    void Check_Unchanged();
    void Require_Same_File(const struct stat& again);
    static bool Is_Unchanged(const struct stat& again, const struct stat& first);
    std::string Reopen_Tile(DemStream& somefile, std::size_t input, bool kind_known = false) const;
    static int16_t Grid_Height(int16_t profile_length);
    enum class Output_Open { opened, failed, input_file };
    std::string Open_Input(DemStream& someFile, const std::string& fileName,
                           struct stat& status) const;
    Output_Open Open_Output(std::ofstream& otherFile, const std::string& fileName,
                            std::string& refusal, bool keep_dem_files = false);
    bool Is_An_Input(const struct stat& status) const;
    void Close_Output();
    void Run(const std::function<void()>& steps);
    void Open_Given_Input(DemStream& someFile);
    void Open_Given_Output(std::ofstream& otherFile);
    void Open_Standard_Output(std::ofstream& otherFile);
    // The one seam between reading and the rest: a reader fills a tile,
    // and the checks the plan chooses run on it, whatever its format.
    const Tile& Read_Tile(DemStream& somefile, std::size_t input);
    // What a tile's file is: an SRTM tile of its shape, a raster GDAL
    // reads, or else DEM text.
    struct Tile_Format {
        input_kind::SrtmShape shape;
        bool raster = false;
    };
    Tile_Format Format_Of(DemStream& somefile, std::size_t input) const;
    void Read_Tile_Header(DemStream& somefile, std::size_t input, Tile_Format format);
    void Read_Tile_Cells(DemStream& somefile, std::size_t input, Tile_Format format);
    // Tiles of a mosaic read ahead on the run's threads, each by a
    // converter of its own, and taken in the order named
    // (pipeline/tiles_ahead.cpp).
    struct Tile_Reading;
    void Read_Tiles_Ahead();
    void Read_Tile_Ahead(std::size_t input, Tile_Reading& ahead) const;
    void Take_Tile_Read(std::size_t input, Tile_Reading& ahead);
    void Reread_Tiles(const std::function<void(std::size_t)>& use);
    void Read_Stored_Ahead(std::size_t input, Tile_Reading& ahead) const;
    void Lend_Tile(quelltar& reader, std::size_t input) const;
    void Take_Back(std::size_t input, Tile_Reading& ahead);
    void Read_Dem_Header(DemStream& somefile);
    // The cells of a tile of the kind the run keeps: 8-bit levels, or the
    // stored elevations that become height codes.
    template <cells::Kind Cell>
    void Read_Cells(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape, bool raster);
    template <cells::Kind Cell>
    void Read_Dem_Cells(DemStream& somefile, Tile& tile);
    void Read_Srtm_Head(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape);
    template <cells::Kind Cell>
    void Read_Srtm_Body(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape);
    void Read_Srtm_Elevations(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape);
    void Read_Stored_Again(std::size_t input);
    void Read_Raster_Head(Tile& tile);
    void Read_Raster_Header(Tile& tile, const full_heights::ElevationRange& range);
    void Read_Raster_Body(Tile& tile);
    bool Streams_Raster() const;
    template <cells::Kind Cell>
    void Write_Raster_Bands();
    void Read_Srtm_Header(Tile& tile, input_kind::SrtmShape shape, int16_t minimum,
                          int16_t maximum);
    void Read_Srtm_Range(DemStream& somefile, long long bytes, int16_t& minimum, int16_t& maximum);
    void Read_Srtm_Rows(DemStream& somefile, unsigned char* bytes, int columns, int count);
    static void Srtm_Layout(Tile& tile, input_kind::SrtmShape shape);
    [[noreturn]] void Srtm_Ended_Early(DemStream& somefile);
    template <typename Cell, typename CellOf>
    void Read_Srtm_Cells(DemStream& somefile, Cell** columns, input_kind::SrtmShape shape,
                         int height, CellOf cell_of);
    void Reopen(DemStream& somefile);
    void Require_Profiles(int16_t profile_count);
    // The checks of a tile: those of its header, before its cells are
    // read, as the plan's mode and files need them; then whether it holds
    // an elevation at all.
    void Check_Tile(std::size_t input);
    void Check_Elevations(const Tile& tile);
    void Check_Second_File(int16_t profile_count);
    void Check_Adjoining();
    void Check_Placeable(std::size_t input);
    void Check_Spacing(const Tile& tile);
    template <cells::Kind Cell>
    void Write_Image_Of();
    template <cells::Kind Cell>
    static Cell** Image_Cells(Tile& tile);
    template <cells::Kind Cell>
    void Make_Stitch_Band(Cell** band, Cell* const* west, Cell* const* east, Cell** east_half,
                          int first, int count);
    template <cells::Kind Cell>
    void Write_Stitch(int16_t scratch1);
    Placement Find_Placement() const;
    void Warn_Off_Grid(const Placement& placement) const;
    void Make_Placed_Codes(const Placement& placement);
    template <cells::Kind Cell>
    void Write_Placed(const Placement& placement);
    template <cells::Kind Cell>
    Cell**& Placed_Grid();
    full_heights::ElevationRange Placed_Range(const Placement& placement, const Window& window);
    full_heights::ElevationRange Placed_Range(const Placement& placement, const Window& window,
                                              std::span<const Tile> of);
    full_heights::ElevationRange Placed_Range(const Placement& placement, const Window& window,
                                              int first_column, int end_column,
                                              std::span<const Tile> of);
    void Make_Codes_Tile_By_Tile(const Placement& placement);
    void Place_Stored_Tile_By_Tile(const Placement& placement);
    Window Crop_Window(const Placement& placement);
    void Place_Reshaped(const Placement& placement);
    Reshaped_Grid Placed_Elevations(const Placement& placement, const quelltar_gdal_api& gdal);
    double Smallest_Cell(const Placement& placement) const;
    void Make_Reshaped_Codes(Reshaped_Grid& grid, const Window& window);
    void Write_Window(const Window& window);
    void Write_Tiles(const Window& window);
    void Write_Tile(const Window& tile, const std::string& name);
    std::string Sidecar_Text();
    std::optional<std::string> Reference_Wkt() const;
    void Prepare_Text_File(Output_File& file, const std::string& name, const std::string& text);
    int Open_Written_File(Output_File& file, const std::string& name);
    template <cells::Kind Cell>
    void Place_Tile(const Tile& tile, const Cell* const* cells, const Placement& placement,
                    Cell** placed);
    void Place_Srtm_Tiles(const std::vector<input_kind::SrtmShape>& shapes);
    std::vector<input_kind::SrtmShape> Srtm_Shapes();
    static bool Any_Raster(std::span<const Tile> of);
    void Read_Srtm_Mosaic(const std::vector<input_kind::SrtmShape>& shapes, const Placement& placement);
    void Place_Srtm_Samples(std::size_t input, input_kind::SrtmShape shape,
                            const struct SrtmColumns& samples, const Placement& placement);
    template <cells::Kind Cell>
    Cell** New_Placed_Grid(const Placement& placement);
    void Make_Codes_In_Place(const Placement& placement);
    void Read_Placed_Tiles();
    // Rows 1 to `height` of an image in the layout of `Format`, in blocks
    // of whole bands of `band` rows, then the one checked flush.
    template <typename Format, typename Fill>
    void Write_Image_Rows(std::ofstream& outfile1, int height, int width, Fill fill,
                          int band = 1);
    // The image in the run's format; fill_for.template operator()<Format>()
    // gives the rows of the grid in that format's pixels.
    template <typename Cell, typename Fill_For>
    void Write_Image(std::ofstream& outfile1, int height, int width, Fill_For fill_for,
                     int band = 1);
    template <typename Tga, typename Samples, typename Raw, typename Fill_For>
    void Write_Image_As(std::ofstream& outfile1, int height, int width,
                        Fill_For fill_for, int band);
    // Rows 1 to `height` through a PNG or PGM encoder; its error ends the run.
    template <typename Encoder, typename Format, typename Fill>
    void Encode_Image_Rows(std::ofstream& outfile1, int height, int width, Fill fill,
                           int band);
    [[noreturn]] void Output_Failed();
    void Release_Grids();
};
