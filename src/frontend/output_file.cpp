#include "frontend/output_file.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/same_file.h"
#include "dem/input_kind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace {

// A new image gets the mode a newly created file gets, as the umask leaves it.
constexpr mode_t new_file_mode = 0666;

// The permission bits an existing output hands on to its new image.
constexpr mode_t permission_bits = 07777;

// Symbolic links followed to the final target, as the system follows them.
constexpr int max_links = 40;

// Attempts at a hidden name that no other file has.
constexpr int name_attempts = 100;

constexpr char hidden_prefix[] = ".quelltar-";
constexpr int random_characters = 12;

// The signals that end a run wait while a hidden name and the record of it
// come into being or go together.
struct RunSignalsHeld {
    RunSignalsHeld() { console::hold_run_signals(); }
    ~RunSignalsHeld() { console::free_run_signals(); }
    RunSignalsHeld(const RunSignalsHeld&) = delete;
    RunSignalsHeld& operator=(const RunSignalsHeld&) = delete;
};

std::string system_reason(int error)
{
    return std::strerror(error);
}

// Linux opens /proc/self/fd/N as the very file that descriptor N is open
// on, even one without a name.
std::string descriptor_path(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// Whether /proc names the file of the descriptor, so that it can be linked.
bool proc_names(int descriptor, const struct stat& file)
{
    struct stat named;
    return stat(descriptor_path(descriptor).c_str(), &named) == 0 && is_same_file(named, file);
}

// A hidden name of this run's, new with each call, as mkstemp makes them.
void make_hidden_name(char (&name)[32])
{
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[random_characters];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (int k = 0; k < random_characters; ++k)
            random[k] = static_cast<unsigned char>(rand());
    std::strcpy(name, hidden_prefix);
    char* out = name + sizeof hidden_prefix - 1;
    for (const unsigned char byte : random)
        *out++ = letters[byte % (sizeof letters - 1)];
    *out = '\0';
}

// What a symbolic link leads to, or nothing (with errno) where it cannot be read.
bool read_link(const std::string& link, std::string& target)
{
    std::vector<char> bytes(256);
    for (;;) {
        const ssize_t length = readlink(link.c_str(), bytes.data(), bytes.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < bytes.size()) {
            target.assign(bytes.data(), static_cast<std::size_t>(length));
            return true;
        }
        bytes.resize(bytes.size() * 2);
    }
}

// The name's folder part: the path up to its last '/', "." without one.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string entry_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name's final target as one absolute path: its folder with every link
// and "." or ".." resolved, and its last part.
std::filesystem::path resolved_path(const std::string& name)
{
    std::string target;
    if (!final_target(name, target))
        target = name;
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::absolute(folder_of(target), failed);
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, failed);
    return ((failed ? folder : canonical) / entry_of(target)).lexically_normal();
}

}  // namespace

bool final_target(std::string path, std::string& target)
{
    for (int links = 0;; ++links) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT)
                return false;
            break;
        }
        if (!S_ISLNK(status.st_mode))
            break;
        std::string next;
        if (links == max_links) {
            errno = ELOOP;
            return false;
        }
        if (!read_link(path, next))
            return false;
        path = next.front() == '/' || path.find('/') == std::string::npos
                   ? next
                   : folder_of(path) + "/" + next;
    }
    target = path;
    return true;
}

bool names_one_file(const std::string& one, const std::string& other)
{
    struct stat first;
    struct stat second;
    if (stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0)
        return is_same_file(first, second);
    return resolved_path(one) == resolved_path(other);
}

Output_File::~Output_File()
{
    release();
}

// The name's final target is walked to before the open and again after it
// (see open_regular).
Output_File::Opened Output_File::open(const std::string& name,
                                      const std::function<bool(const struct stat&)>& is_input,
                                      std::string& reason, bool keep_dem_files)
{
    release();
    given = name;
    final_name = name;
    std::string before;
    if (!final_target(name, before)) {
        reason = system_reason(errno);
        return Opened::refused;
    }
    struct stat existing;
    int descriptor = -1;
    reason = open_existing(name, descriptor, existing);
    if (!reason.empty())
        return Opened::refused;
    if (descriptor >= 0 && is_input(existing)) {
        ::close(descriptor);
        return Opened::input_file;
    }
    if (descriptor >= 0 && !S_ISREG(existing.st_mode)) {
        reason = open_direct(descriptor);
        return reason.empty() ? Opened::yes : Opened::refused;
    }
    if (descriptor >= 0)
        ::close(descriptor);
    const Opened opened =
        open_regular(before, is_input, descriptor >= 0 ? &existing : nullptr, reason, keep_dem_files);
    if (opened != Opened::yes)
        release();
    return opened;
}

// A regular file, or a name not yet taken, whose final target was `before`
// when it was opened: a link turned elsewhere meanwhile is refused, while
// another run's image renamed over the same target is only a newer file of
// that name.
Output_File::Opened Output_File::open_regular(const std::string& before,
                                              const std::function<bool(const struct stat&)>& is_input,
                                              const struct stat* existing, std::string& reason,
                                              bool keep_dem_files)
{
    std::string target;
    if (!final_target(given, target)) {
        reason = system_reason(errno);
        return Opened::refused;
    }
    if (target != before) {
        reason = diagnostics::name_turned;
        return Opened::refused;
    }
    final_name = target;
    if (keep_dem_files && existing &&
        (input_kind::named_like_input(given) || input_kind::named_like_input(target)))
        return Opened::named_like_dem;
    return open_beside(target, is_input, existing, reason);
}

std::string Output_File::dem_refusal() const
{
    return input_kind::named_like_input(given) ? diagnostics::named_like_dem(given)
                                               : diagnostics::leads_to_dem(given, final_name);
}

// An existing file is opened without waiting (a pipe would wait for its
// reader) and without being emptied: opening it for writing is the proof
// that the run may write it. A pipe without a reader is opened again, to
// wait for one; signals end that wait. `descriptor` stays -1 where the name
// leads to no file.
std::string Output_File::open_existing(const std::string& name, int& descriptor,
                                       struct stat& existing)
{
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    descriptor = ::open(name.c_str(), flags | O_NONBLOCK);
    if (descriptor < 0 && errno == ENXIO)
        descriptor = ::open(name.c_str(), flags);
    if (descriptor < 0)
        return errno == ENOENT ? std::string() : system_reason(errno);
    if (fstat(descriptor, &existing) != 0) {
        const int error = errno;
        ::close(descriptor);
        descriptor = -1;
        return system_reason(error);
    }
    return {};
}

// The temporary image beside the name's final target `target`, for a
// regular file or a name not yet taken. What stands there now is what the
// image replaces: the file opened, or one another run has put there since,
// which hands on its mode in its place; an input put there is not taken,
// and a link put there is a name turned elsewhere.
Output_File::Opened Output_File::open_beside(const std::string& target,
                                             const std::function<bool(const struct stat&)>& is_input,
                                             const struct stat* existing, std::string& reason)
{
    entry = entry_of(target);
    if (entry.empty()) {
        reason = system_reason(target.empty() ? ENOENT : EISDIR);
        return Opened::refused;
    }
    folder = ::open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        reason = system_reason(errno);
        return Opened::refused;
    }
    struct stat there;
    const bool taken = fstatat(folder, entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (!taken && errno != ENOENT) {
        reason = system_reason(errno);
        return Opened::refused;
    }
    if (taken && S_ISLNK(there.st_mode)) {
        reason = diagnostics::name_turned;
        return Opened::refused;
    }
    if (taken && !(existing && is_same_file(there, *existing)) && is_input(there))
        return Opened::input_file;
    reason = open_temporary(taken && S_ISREG(there.st_mode) ? &there : existing);
    return reason.empty() ? Opened::yes : Opened::refused;
}

// A device, pipe or terminal takes the image as it is written, blocking.
std::string Output_File::open_direct(int descriptor)
{
    const int status_flags = fcntl(descriptor, F_GETFL);
    if (status_flags < 0 || fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(descriptor);
        return system_reason(error);
    }
    image = descriptor;
    return {};
}

// The temporary image in the output's folder; `existing` is the file that
// has the name now, if any, whose mode and owner the image takes.
std::string Output_File::open_temporary(const struct stat* existing)
{
    const mode_t mode = existing ? existing->st_mode & permission_bits : new_file_mode;
    bool offered = true;
    std::string refusal = make_unnamed(mode, offered);
    if (!offered)
        refusal = make_hidden(mode);
    if (!refusal.empty())
        return refusal;
    if (existing)
        take_over(*existing);
    return {};
}

// An unnamed temporary, where the file system makes one (a kernel or file
// system without them says so in one of three ways) and /proc can name it;
// `offered` false where a hidden name must serve instead.
std::string Output_File::make_unnamed(mode_t mode, bool& offered)
{
    const int descriptor = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor < 0) {
        offered = errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL;
        return offered ? system_reason(errno) : std::string();
    }
    if (fstat(descriptor, &made) != 0 || !proc_names(descriptor, made)) {
        ::close(descriptor);
        offered = false;
        return {};
    }
    image = descriptor;
    return {};
}

std::string Output_File::make_hidden(mode_t mode)
{
    const RunSignalsHeld held;
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        char name[32];
        make_hidden_name(name);
        const int descriptor = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW |
                                                        O_NOCTTY | O_CLOEXEC, mode);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            return system_reason(errno);
        if (fstat(descriptor, &made) != 0) {
            const int error = errno;
            unlinkat(folder, name, 0);
            ::close(descriptor);
            return system_reason(error);
        }
        std::strcpy(hidden, name);
        hidden_named.store(true, std::memory_order_release);
        image = descriptor;
        return {};
    }
    return system_reason(EEXIST);
}

// The new image keeps the old file's owner and group where the run may set
// them, and its permission bits (after the owner: a change of owner clears
// the set-user-ID bit).
void Output_File::take_over(const struct stat& existing) const
{
    if (fchown(image, existing.st_uid, existing.st_gid) != 0)
        (void)!fchown(image, static_cast<uid_t>(-1), existing.st_gid);
    (void)!fchmod(image, existing.st_mode & permission_bits);
}

// A path descriptor holds no write of its own, so the image's close still
// reports every deferred error; through /proc it names the unnamed image
// for linkat once the image is closed, so that a hidden name stands only
// for the moment before the rename.
std::string Output_File::keep_reachable()
{
    if (folder < 0 || hidden_named || reachable >= 0)
        return {};
    reachable = ::open(descriptor_path(image).c_str(), O_PATH | O_CLOEXEC);
    if (reachable >= 0)
        return {};
    const RunSignalsHeld held;
    return link_hidden();
}

// The unnamed image gets a hidden name, the step before the rename; the
// caller holds the signals.
std::string Output_File::link_hidden()
{
    if (folder < 0 || hidden_named)
        return {};
    const std::string path = descriptor_path(reachable >= 0 ? reachable : image);
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        char name[32];
        make_hidden_name(name);
        if (linkat(AT_FDCWD, path.c_str(), folder, name, AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return system_reason(errno);
        }
        std::strcpy(hidden, name);
        hidden_named.store(true, std::memory_order_release);
        return {};
    }
    return system_reason(EEXIST);
}

std::string Output_File::rename()
{
    if (folder < 0)
        return {};
    if (renameat(folder, hidden, folder, entry.c_str()) != 0)
        return system_reason(errno);
    hidden_named = false;
    return {};
}

void Output_File::abandon() const
{
    struct stat there;
    if (hidden_named.load(std::memory_order_acquire) &&
        fstatat(folder, hidden, &there, AT_SYMLINK_NOFOLLOW) == 0 && is_same_file(there, made))
        unlinkat(folder, hidden, 0);
}

void Output_File::release()
{
    abandon();
    hidden_named = false;
    image = -1;
    if (reachable >= 0)
        ::close(reachable);
    reachable = -1;
    if (folder >= 0)
        ::close(folder);
    folder = -1;
    entry.clear();
}

Output_File& Output_Set::add(Output_Place place)
{
    auto added = std::make_unique<Entry>();
    added->place = place;
    added->joined_before = newest.load(std::memory_order_relaxed);
    Entry* const joining = added.get();
    entries.push_back(std::move(added));
    newest.store(joining, std::memory_order_release);
    return joining->file;
}

// The handler stops walking before the entries go.
Output_Set::~Output_Set()
{
    newest.store(nullptr, std::memory_order_release);
}

std::vector<Output_Set::Entry*> Output_Set::in_order() const
{
    std::vector<Entry*> ordered;
    for (const auto& entry : entries)
        ordered.push_back(entry.get());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Entry* one, const Entry* other) { return one->place < other->place; });
    return ordered;
}

// Every hidden name first, so that a file that cannot have one fails the
// run before any old file is replaced; then the renames, one right after
// the other.
std::string Output_Set::commit()
{
    const std::vector<Entry*> ordered = in_order();
    const RunSignalsHeld held;
    for (Entry* entry : ordered) {
        const std::string reason = entry->file.link_hidden();
        if (!reason.empty())
            return diagnostics::cannot_write(entry->file.name(), reason);
    }
    std::vector<std::string> replaced;
    for (Entry* entry : ordered) {
        if (!entry->file.renames())
            continue;
        const std::string reason = entry->file.rename();
        if (!reason.empty())
            return replaced.empty()
                       ? diagnostics::cannot_write(entry->file.name(), reason)
                       : diagnostics::cannot_write_after_replacing(entry->file.name(), reason,
                                                                   replaced);
        replaced.push_back(entry->file.name());
    }
    return {};
}

void Output_Set::abandon() const
{
    for (const Entry* entry = newest.load(std::memory_order_acquire); entry; entry = entry->joined_before)
        entry->file.abandon();
}

void Output_Set::release()
{
    for (const auto& entry : entries)
        entry->file.release();
}
