#include "frontend/quelltar.h"

#include "dem/dem_bytes.h"
#include "dem/elevation_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// What a read from an empty get area gives: the byte, and the get area
// and end state after it.
struct Refilled {
    int character;
    char* next;
    char* end;
    bool at_end;
};

// The slow road of a read, taken once for every buffer's worth of the
// file and at its end. Out of line, and returning by value, so that the
// scan of a token keeps its pointers in registers.
[[gnu::noinline]] Refilled refill(DemStream& file, const char* file_name, DemBuffer& buffer,
                                  char* next, bool at_end)
{
    if (at_end)
        return {end_of_file_byte, next, next, true};
    buffer.consume_to(next);
    const int c = read_or_fail(file, file_name, [&] { return buffer.sbumpc(); });
    char* const after = buffer.next();
    char* const end = buffer.end();
    if (c == DemStream::traits_type::eof()) {
        file.setstate(std::ios::eofbit | std::ios::failbit);
        return {end_of_file_byte, after, end, true};
    }
    return {c, after, end, false};
}

// The bytes of a DEM file, taken straight from the get area; what
// was taken is handed back to the buffer when the source goes. Once the
// end has been seen the file is not asked again: every read past it is the
// same byte, however many tokens a count calls for.
class ByteSource {
public:
    ByteSource(DemStream& somefile, const char* file_name)
        : file_(somefile), file_name_(file_name), buffer_(*somefile.rdbuf()), at_end_(somefile.eof())
    {
        Load();
    }
    ~ByteSource() { Commit(); }
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    bool at_end() const { return at_end_; }

    int next()
    {
        if (next_ < end_)
            return static_cast<unsigned char>(*next_++);
        const Refilled refilled = refill(file_, file_name_, buffer_, next_, at_end_);
        next_ = refilled.next;
        end_ = refilled.end;
        at_end_ = refilled.at_end;
        return refilled.character;
    }

    // Leaves the byte just read in the stream for the next token; the get
    // area holds it, as a refill leaves the byte it read there.
    void put_back() { --next_; }

    // Integer tokens as DEM files write their elevations, taken straight
    // from the get area as long as they come one after another: groups of
    // six-character fields where they stand, and plain integer tokens one
    // by one where a group does not (a record's end, a wider number), eight
    // of them before the next try. Returns how many were taken; it stops
    // before a token that is neither, or whose end is not in the get area.
    int take_plain_integers(int16_t* values, int count)
    {
        int taken = 0;
        while (taken < count) {
            taken += take_field_groups(values + taken, count - taken);
            const int wanted = std::min(count - taken, elevation_fields::per_group);
            const int plain = take_plain_tokens(values + taken, wanted);
            taken += plain;
            if (plain < wanted)
                break;
        }
        return taken;
    }

private:
    // Groups of eight six-character fields, the first from the blank that
    // ended the token before, if one did. Returns how many integers.
    int take_field_groups(int16_t* values, int count)
    {
        const char* group = next_ > buffer_.begin() && next_[-1] == ' ' ? next_ - 1 : next_;
        int taken = 0;
        while (count - taken >= elevation_fields::per_group &&
               end_ - group >= elevation_fields::window_bytes &&
               elevation_fields::read_group(group, values + taken)) {
            taken += elevation_fields::per_group;
            group += elevation_fields::group_bytes;
        }
        // The last field's token ends at the blank or minus after the group.
        if (taken > 0)
            next_ = const_cast<char*>(*group == ' ' ? group + 1 : group);
        return taken;
    }

    // Plain integer tokens: blanks, an optional sign and digits, at most
    // the cut length in all, ended by whitespace (consumed) or a sign
    // (left), with the values the token rules give them. Only blanks are
    // skipped before a token: other whitespace is left to the general scan.
    // Returns how many were taken.
    int take_plain_tokens(int16_t* values, int count)
    {
        const char* p = next_;
        const char* const end = end_;
        int taken = 0;
        for (; taken < count; ++taken) {
            while (p < end && *p == ' ')
                ++p;
            const char* const start = p;
            const bool negative = p < end && *p == '-';
            if (p < end && is_sign(*p))
                ++p;
            const char* const digits = p;
            uint32_t magnitude = 0;
            for (; p < end && is_digit(*p); ++p)
                magnitude = with_digit(magnitude, *p);
            if (p == end || p == digits || p - start > numeric_cut_length)
                break;
            // The byte before is a digit: a sign here ends the token.
            if (is_whitespace(static_cast<unsigned char>(*p)))
                ++p;
            else if (!is_sign(*p))
                break;
            next_ = const_cast<char*>(p);
            values[taken] = integer_value(negative, magnitude);
        }
        return taken;
    }

    void Load()
    {
        next_ = buffer_.next();
        end_ = buffer_.end();
    }

    void Commit() { buffer_.consume_to(next_); }

    DemStream& file_;
    const char* file_name_;
    DemBuffer& buffer_;
    bool at_end_;
    char* next_;
    char* end_;
};

// An integer token; once the file has ended, 0 without a look at it.
[[gnu::always_inline]] inline bool integer_token(ByteSource& source, int16_t& value)
{
    if (source.at_end()) {
        value = 0;
        return true;
    }
    IntegerToken token;
    const bool began_at_end = scan_token(source, numeric_cut_length, true, std::ref(token));
    value = token.value();
    return began_at_end;
}

}  // namespace

int quelltar::Read_Token(DemStream& somefile, char (&character_array)[64], int cut_length,
                         bool is_numeric, bool d_to_e)
{
    ByteSource source(somefile, Input_Name());
    int length = 0;
    scan_token(source, cut_length, is_numeric, [&](int character, int place) {
        character_array[length++] =
            d_to_e ? real_character(character, place) : static_cast<char>(character);
    });
    character_array[length] = '\0';
    return length;
}

int16_t quelltar::next_integer(DemStream& infile1)
{
    ByteSource source(infile1, Input_Name());
    int16_t value;
    integer_token(source, value);
    return value;
}

// The elevations of a profile come one after another: one source serves
// them all.
int quelltar::next_integers(DemStream& infile1, int16_t* values, int count, int* whole)
{
    ByteSource source(infile1, Input_Name());
    int before_the_end = count;
    int cut = count;
    for (int k = 0; k < count; ++k) {
        k += source.take_plain_integers(values + k, count - k);
        if (k >= count)
            break;
        const bool began_at_end = integer_token(source, values[k]);
        if (began_at_end && before_the_end == count)
            before_the_end = k;
        else if (!began_at_end && source.at_end())
            cut = k;
    }
    if (whole)
        *whole = std::min(before_the_end, cut);
    return before_the_end;
}

// A DEM real is an optional sign, digits with an optional decimal point,
// and an optional exponent: E or e, an optional sign, digits. The standard
// conversion reads exactly that, except where the token goes on, after its
// sign, as a hexadecimal ("0x1A"), infinity or NaN spelling; of those the
// decimal grammar takes the 0 before the x, or nothing.
double decimal_value(const char* token)
{
    const char* const number = is_sign(token[0]) ? token + 1 : token;
    if (number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
        return token[0] == '-' ? -0.0 : 0.0;
    if (!is_digit(number[0]) && number[0] != '.')
        return 0.0;
    return std::strtod(token, nullptr);
}

// A run of the blanks that pad a record to its 1024 bytes, as one word.
constexpr char eight_blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The padding after a profile, walked with a pointer over the get area and
// the buffer refilled at its end.
bool only_whitespace_left(DemStream& somefile, const char* file_name)
{
    if (somefile.eof())
        return true;
    DemBuffer& buffer = *somefile.rdbuf();
    return read_or_fail(somefile, file_name, [&] {
        for (;;) {
            char* p = buffer.next();
            char* const end = buffer.end();
            // Blanks first, the padding's bytes, eight at a time while they last.
            while (end - p >= 8 && std::memcmp(p, eight_blanks, 8) == 0)
                p += 8;
            while (p < end && *p == ' ')
                ++p;
            while (p < end && is_whitespace(static_cast<unsigned char>(*p)))
                ++p;
            buffer.consume_to(p);
            if (p < end)
                return false;
            const int c = buffer.sgetc();
            if (c == DemStream::traits_type::eof())
                return true;
            if (!is_whitespace(c))
                return false;
        }
    });
}

double quelltar::next_float(DemStream& infile1)
{
    char character_array[64];
    Read_Token(infile1, character_array, numeric_cut_length, true, true);
    return decimal_value(character_array);
}

quelltar::BYTE quelltar::ReadOneByte(DemStream& infile1)
{
    ByteSource source(infile1, Input_Name());
    return static_cast<BYTE>(source.next());
}
