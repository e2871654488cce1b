#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <sys/stat.h>

// The file an image goes to. A regular file (or a name not yet taken) is
// never written itself: the image goes to a temporary file in the folder of
// the name's final target, which takes the name in one rename once it is
// whole, so that whatever ends the run, the name holds its old file or the
// whole image. A device, pipe or terminal is written directly.
class Output_File {
public:
    enum class Opened { yes, refused, input_file };

    Output_File() = default;
    ~Output_File();
    Output_File(const Output_File&) = delete;
    Output_File& operator=(const Output_File&) = delete;

    // Makes the file the image of `name` is written to. `is_input` says
    // whether an existing file is one of the run's inputs, which is not
    // taken. On a refusal, `reason` holds the system's reason.
    Opened open(const std::string& name, const std::function<bool(const struct stat&)>& is_input,
                std::string& reason);

    // The descriptor the image is written through; -1 when none is open.
    // The stream that writes the image takes it and closes it.
    int descriptor() const { return image; }

    // The steps that give the whole image the output's name: before the
    // stream writing it closes (and still holds the descriptor), a hidden
    // name for an unnamed image; after its close reported no error, the
    // rename. Each gives the system's reason when it fails.
    std::string name_temporary();
    std::string commit();

    // Removes a named temporary image that is still this run's; does only
    // what a signal handler may.
    void abandon() const;

    // Abandons what was not committed and lets go of the folder.
    void release();

private:
    std::string open_existing(const std::string& name, int& descriptor, struct stat& existing);
    std::string open_direct(int descriptor);
    std::string open_beside(const std::string& name, const struct stat* existing, int descriptor);
    std::string open_temporary(const std::string& target, const struct stat* existing);
    std::string make_unnamed(mode_t mode, bool& offered);
    std::string make_hidden(mode_t mode);
    void take_over(const struct stat& existing) const;
    std::string link_hidden();

    int image = -1;   // the image's file, the stream's to close
    int folder = -1;  // the folder of the output's final target
    std::string entry;  // the final target's name in that folder
    struct stat made {};  // the temporary image
    // The hidden name the temporary has while it has one.
    char hidden[32] = {};
    volatile std::sig_atomic_t hidden_named = 0;
};
