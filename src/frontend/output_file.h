#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// The file an image goes to. A regular file (or a name not yet taken) is
// never written itself: the image goes to a temporary file in the folder of
// the name's final target, which takes the name in one rename once it is
// whole, so that whatever ends the run, the name holds its old file or the
// whole image. A device, pipe or terminal is written directly.
class Output_File {
public:
    enum class Opened { yes, refused, input_file, named_like_dem };

    Output_File() = default;
    ~Output_File();
    Output_File(const Output_File&) = delete;
    Output_File& operator=(const Output_File&) = delete;

    // Makes the file the image of `name` is written to. `is_input` says
    // whether an existing file is one of the run's inputs, which is not
    // taken; with `keep_dem_files`, neither is an existing file that the
    // name or its links' final target names like a DEM. On a refusal,
    // `reason` holds the system's reason.
    Opened open(const std::string& name, const std::function<bool(const struct stat&)>& is_input,
                std::string& reason, bool keep_dem_files = false);

    // The name the file was opened by.
    const std::string& name() const { return given; }
    // The error of an open refused as named like a DEM: the name's own, or
    // that of the file its links lead to.
    std::string dem_refusal() const;

    // The descriptor the image is written through; -1 when none is open.
    // The stream that writes the image takes it and closes it.
    int descriptor() const { return image; }

    // Before the stream writing it closes (and still holds the descriptor):
    // keeps an unnamed image reachable for its hidden name after the close,
    // or, without a descriptor to spare for that, gives it the hidden name
    // now. The system's reason when it fails.
    std::string keep_reachable();

    // Whether the file takes its name by a rename (it is not written
    // directly); then, once its close reported no error, the two steps
    // that give it the name, for Output_Set to take with signals held.
    bool renames() const { return folder >= 0; }
    std::string link_hidden();
    std::string rename();

    // Removes a named temporary image that is still this run's; does only
    // what a signal handler may.
    void abandon() const;

    // Abandons what was not committed and lets go of the folder.
    void release();

private:
    std::string open_existing(const std::string& name, int& descriptor, struct stat& existing);
    std::string open_direct(int descriptor);
    Opened open_regular(const std::string& before,
                        const std::function<bool(const struct stat&)>& is_input,
                        const struct stat* existing, std::string& reason, bool keep_dem_files);
    Opened open_beside(const std::string& target,
                       const std::function<bool(const struct stat&)>& is_input,
                       const struct stat* existing, std::string& reason);
    std::string open_temporary(const struct stat* existing);
    std::string make_unnamed(mode_t mode, bool& offered);
    std::string make_hidden(mode_t mode);
    void take_over(const struct stat& existing) const;

    std::string given;  // the name as the run was given it
    std::string final_name;  // where its links lead
    int image = -1;   // the image's file, the stream's to close
    int reachable = -1;  // a path descriptor of an unnamed image, after its close
    int folder = -1;  // the folder of the output's final target
    std::string entry;  // the final target's name in that folder
    struct stat made {};  // the temporary image
    // The hidden name the temporary has while it has one. A signal's
    // handler may run on any thread that does not hold the signal, so the
    // flag publishes the name (and `made`) to it.
    char hidden[32] = {};
    std::atomic<bool> hidden_named = false;
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flag");
};

// Where a file of a run stands in the order in which the files take their
// names: the pictures, the mask, the include, the sidecar, and the image
// (or its tiles) last, so that a run that fails on the way leaves no image
// newer than the files that describe it.
enum class Output_Place { hillshade, colour, mask, include, sidecar, image };

// Every file a run writes, each made whole in a temporary of its own first.
// Then, with the catchable signals held, they take their names in their
// places' order: a failure before the first rename leaves every old file
// as it was.
class Output_Set {
public:
    Output_Set() = default;
    ~Output_Set();
    Output_Set(const Output_Set&) = delete;
    Output_Set& operator=(const Output_Set&) = delete;

    // A file of the run in its place; it stays where it is as others join.
    Output_File& add(Output_Place place);

    // Gives every whole file its name. The error that ends the run when one
    // cannot take it, naming the files already replaced; nothing otherwise.
    std::string commit();

    // Removes the temporaries not yet named; does only what a signal
    // handler may.
    void abandon() const;

    void release();

private:
    struct Entry {
        Output_Place place;
        Output_File file;
        Entry* joined_before = nullptr;
    };
    std::vector<Entry*> in_order() const;

    // The files in the order they joined, owned here; a signal's handler
    // never reads this vector, which moves as it grows.
    std::vector<std::unique_ptr<Entry>> entries;
    // What the handler walks: the newest entry, each linking the one that
    // joined before it. Entries never move and a new one is published whole
    // in one store, so the walk holds at every moment, on any thread.
    std::atomic<Entry*> newest = nullptr;
    static_assert(std::atomic<Entry*>::is_always_lock_free, "a signal handler reads the list");
};

// The name a path leads to through its symbolic links, as the system
// follows them, relative links from their own folder; the last part may
// not exist yet. False (with errno) where the walk fails.
bool final_target(std::string path, std::string& target);

// Whether two names of files a run reads or writes are one file: by device
// and inode where both exist, else by their final targets' paths.
bool names_one_file(const std::string& one, const std::string& other);
