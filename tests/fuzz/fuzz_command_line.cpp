#include "conversion_driver.h"

#include "frontend/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

// The input is a command line and the two DEM files it may name. Its first
// byte gives the length of the command line's text, which follows: words
// separated by line ends, one argument each. Words that name files stay in
// the working folder: "a" and "b" stand for a.dem and b.dem, the last name
// (the output) is o.tga unless it is one of them. After the text, as for
// the stitch target, two bytes give the length of a.dem (low byte first,
// cut to what remains) and the rest of the bytes are b.dem.

namespace {

constexpr std::size_t split_length = 2;

bool is_option(const std::string& word)
{
    return word.size() > 1 && word[0] == '-';
}

std::string in_folder(std::string word)
{
    if (word == "a" || word == "b")
        return fuzzing::in_folder((word + ".dem").c_str());
    std::replace(word.begin(), word.end(), '/', '_');
    return fuzzing::in_folder(word.c_str());
}

std::vector<std::string> arguments_of(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        words.push_back(text.substr(start, end - start));
    words.push_back(text.substr(start));
    std::size_t last_name = words.size();
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (is_option(words[k]))
            continue;
        last_name = k;
        words[k] = in_folder(words[k]);
    }
    if (last_name < words.size() && words[last_name] != in_folder("a") &&
        words[last_name] != in_folder("b"))
        words[last_name] = fuzzing::in_folder("o.tga");
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepare_working_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size < 1 + data[0] + split_length)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), data[0]);
    const uint8_t* split = data + 1 + data[0];
    const uint8_t* files = split + split_length;
    const std::size_t files_length = size - (1 + data[0] + split_length);
    const std::size_t first_length =
        std::min<std::size_t>(static_cast<std::size_t>(split[0] | split[1] << 8), files_length);
    fuzzing::write_bytes(in_folder("a"), files, first_length);
    fuzzing::write_bytes(in_folder("b"), files + first_length, files_length - first_length);

    std::vector<std::string> words = arguments_of(text);
    std::vector<char*> argv;
    std::string program = "quelltar";
    argv.push_back(program.data());
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const command_line::Call call =
        command_line::parse(static_cast<int>(argv.size() - 1), argv.data());
    if (call.form != command_line::Form::conversion) {
        command_line::answer(call);
        return 0;
    }
    if (!fuzzing::within_budget(call.conversion.inputs))
        return 0;
    if (fuzzing::convert_named(call.conversion) &&
        call.conversion.output == fuzzing::in_folder("o.tga"))
        fuzzing::check_height_field(call.conversion.output);
    return 0;
}
