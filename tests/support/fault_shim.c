/*
 * Faults of the machine under the program, loaded into it by LD_PRELOAD:
 *
 *   QUELLTAR_FAIL_READ=NAME:N:OFFSET
 *       From the N-th opening of the file by the name NAME (as the program
 *       spells it) on, a read of that file that would reach byte OFFSET
 *       (counted from 0) stops just before it, and a read from OFFSET fails
 *       with EIO, as at a bad sector; pread at an offset of its own alike.
 *   QUELLTAR_FAIL_READ_TIMES=K
 *       Only the first K reads from OFFSET fail; later ones read the byte,
 *       as a disk that reads a weak sector when it is asked again.
 *   QUELLTAR_FAIL_CLOSE=NAME
 *       Closing the file opened by the name NAME fails with EIO once the
 *       file is closed, as on a file system that reports a deferred write
 *       error at the close.
 *   QUELLTAR_FAIL_CLOSE_CREATED=1
 *       Closing the file that the program created last (opened with O_CREAT
 *       or O_TMPFILE, whatever its name) fails with EIO likewise.
 *   QUELLTAR_NO_TMPFILE=1
 *       An open with O_TMPFILE fails with EOPNOTSUPP, as on a file system
 *       that makes no unnamed files.
 *   QUELLTAR_SLOW_READ=NAME:MILLISECONDS
 *       Every read of the file opened by the name NAME takes that long
 *       first, as from a slow disk, so that a conversion of it lasts a
 *       while however fast the machine.
 *   QUELLTAR_SLOW_OPEN=NAME:MILLISECONDS
 *       An open by the name NAME returns that long after the file is
 *       opened (and made, if it is new), as on a slow network file system.
 *   QUELLTAR_SLOW_RENAME=NAME:MILLISECONDS
 *       A rename onto the name NAME (as the program spells it, in its
 *       folder) waits that long first, so that a test can act between the
 *       renames of a run's files.
 *   QUELLTAR_SLOW_CLOSE_CREATED=MILLISECONDS
 *       Closing the file that the program created last waits that long
 *       first, as a network file system's close that sends the last writes.
 *
 * A file is known by its device and inode, taken when it is opened by that
 * name, so that every descriptor of it counts, however it was reached.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct watched_file {
    char name[4096];
    int armed;
    dev_t device;
    ino_t inode;
};

static struct watched_file read_fault, close_fault, slow_file;
static long slow_read_milliseconds;
static char slow_open_name[4096];
static long slow_open_milliseconds;
static long read_fault_opening;  /* the opening that arms the fault */
static long read_fault_openings; /* openings by the name so far */
static off_t read_fault_offset;
static long read_fault_times = -1; /* failures left, or -1: every read fails */
static char slow_rename_name[4096];
static long slow_rename_milliseconds;
static struct watched_file slow_close;
static long slow_close_milliseconds;
static int close_created;
static int no_tmpfile;
static int configured;

/* NAME:MILLISECONDS into a name of at most 4095 bytes and the count. */
static void name_and_milliseconds(const char* setting, char (*name)[4096], long* milliseconds)
{
    const char* colon = setting ? strrchr(setting, ':') : NULL;
    if (!colon || (size_t)(colon - setting) >= sizeof *name)
        return;
    memcpy(*name, setting, (size_t)(colon - setting));
    *milliseconds = strtol(colon + 1, NULL, 10);
}

static void wait_milliseconds(long milliseconds)
{
    const struct timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
    nanosleep(&wait, NULL);
}

static void configure(void)
{
    if (configured)
        return;
    configured = 1;
    const char* read_setting = getenv("QUELLTAR_FAIL_READ");
    if (read_setting) {
        const char* offset = strrchr(read_setting, ':');
        const char* opening = offset ? memrchr(read_setting, ':', (size_t)(offset - read_setting)) : NULL;
        if (opening && (size_t)(opening - read_setting) < sizeof read_fault.name) {
            memcpy(read_fault.name, read_setting, (size_t)(opening - read_setting));
            read_fault_opening = strtol(opening + 1, NULL, 10);
            read_fault_offset = (off_t)strtoll(offset + 1, NULL, 10);
        }
    }
    const char* times_setting = getenv("QUELLTAR_FAIL_READ_TIMES");
    if (times_setting)
        read_fault_times = strtol(times_setting, NULL, 10);
    const char* close_setting = getenv("QUELLTAR_FAIL_CLOSE");
    if (close_setting && strlen(close_setting) < sizeof close_fault.name)
        strcpy(close_fault.name, close_setting);
    close_created = getenv("QUELLTAR_FAIL_CLOSE_CREATED") != NULL;
    no_tmpfile = getenv("QUELLTAR_NO_TMPFILE") != NULL;
    name_and_milliseconds(getenv("QUELLTAR_SLOW_READ"), &slow_file.name, &slow_read_milliseconds);
    name_and_milliseconds(getenv("QUELLTAR_SLOW_OPEN"), &slow_open_name, &slow_open_milliseconds);
    name_and_milliseconds(getenv("QUELLTAR_SLOW_RENAME"), &slow_rename_name,
                          &slow_rename_milliseconds);
    const char* slow_close_setting = getenv("QUELLTAR_SLOW_CLOSE_CREATED");
    if (slow_close_setting)
        slow_close_milliseconds = strtol(slow_close_setting, NULL, 10);
}

static int is_file(int descriptor, const struct watched_file* file)
{
    struct stat status;
    return file->armed && fstat(descriptor, &status) == 0 && status.st_dev == file->device &&
           status.st_ino == file->inode;
}

static void arm(struct watched_file* file, int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) == 0) {
        file->device = status.st_dev;
        file->inode = status.st_ino;
        file->armed = 1;
    }
}

static void opened(const char* name, int flags, int descriptor)
{
    configure();
    if (descriptor < 0 || !name)
        return;
    if (close_created && (flags & (O_CREAT | O_TMPFILE)))
        arm(&close_fault, descriptor);
    if (slow_close_milliseconds && ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE))
        arm(&slow_close, descriptor);
    if (read_fault.name[0] && strcmp(name, read_fault.name) == 0 &&
        ++read_fault_openings == read_fault_opening)
        arm(&read_fault, descriptor);
    if (close_fault.name[0] && strcmp(name, close_fault.name) == 0)
        arm(&close_fault, descriptor);
    if (slow_file.name[0] && strcmp(name, slow_file.name) == 0)
        arm(&slow_file, descriptor);
    if (slow_open_name[0] && strcmp(name, slow_open_name) == 0)
        wait_milliseconds(slow_open_milliseconds);
}

#define NEXT(type, symbol) ((type)dlsym(RTLD_NEXT, symbol))

typedef int (*open_function)(const char*, int, ...);
typedef int (*openat_function)(int, const char*, int, ...);

static int after_open(const char* name, int flags, int descriptor)
{
    const int saved = errno;
    opened(name, flags, descriptor);
    errno = saved;
    return descriptor;
}

/* The mode argument comes only with the flags that create a file. */
#define MODE_ARGUMENT(flags, last)                                   \
    configure();                                                     \
    if (no_tmpfile && ((flags) & O_TMPFILE) == O_TMPFILE) {          \
        errno = EOPNOTSUPP;                                          \
        return -1;                                                   \
    }                                                                \
    mode_t mode = 0;                                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                           \
        va_list arguments;                                           \
        va_start(arguments, last);                                   \
        mode = (mode_t)va_arg(arguments, int);                       \
        va_end(arguments);                                           \
    }

int open(const char* name, int flags, ...)
{
    MODE_ARGUMENT(flags, flags)
    return after_open(name, flags, NEXT(open_function, "open")(name, flags, mode));
}

int open64(const char* name, int flags, ...)
{
    MODE_ARGUMENT(flags, flags)
    return after_open(name, flags, NEXT(open_function, "open64")(name, flags, mode));
}

int openat(int folder, const char* name, int flags, ...)
{
    MODE_ARGUMENT(flags, flags)
    return after_open(name, flags, NEXT(openat_function, "openat")(folder, name, flags, mode));
}

int openat64(int folder, const char* name, int flags, ...)
{
    MODE_ARGUMENT(flags, flags)
    return after_open(name, flags, NEXT(openat_function, "openat64")(folder, name, flags, mode));
}

static FILE* fopen_with(const char* symbol, const char* name, const char* mode)
{
    FILE* file = NEXT(FILE * (*)(const char*, const char*), symbol)(name, mode);
    if (file)
        after_open(name, mode[0] == 'r' && !strchr(mode, '+') ? 0 : O_CREAT, fileno(file));
    return file;
}

FILE* fopen(const char* name, const char* mode)
{
    return fopen_with("fopen", name, mode);
}

FILE* fopen64(const char* name, const char* mode)
{
    return fopen_with("fopen64", name, mode);
}

/* The count of bytes that a read of `count` bytes from byte `at` may return
 * before the bad byte; -1 when the read starts on it. A read of the slow
 * file waits first. */
static ssize_t readable_at(int descriptor, off_t at, size_t count)
{
    configure();
    if (is_file(descriptor, &slow_file))
        wait_milliseconds(slow_read_milliseconds);
    if (!is_file(descriptor, &read_fault) || read_fault_times == 0)
        return (ssize_t)count;
    if (at < 0 || at > read_fault_offset || at + (off_t)count <= read_fault_offset)
        return (ssize_t)count;
    if (at != read_fault_offset)
        return (ssize_t)(read_fault_offset - at);
    if (read_fault_times > 0)
        --read_fault_times;
    return -1;
}

static ssize_t readable(int descriptor, size_t count)
{
    return readable_at(descriptor, lseek(descriptor, 0, SEEK_CUR), count);
}

ssize_t read(int descriptor, void* bytes, size_t count)
{
    const ssize_t allowed = readable(descriptor, count);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return NEXT(ssize_t(*)(int, void*, size_t), "read")(descriptor, bytes, (size_t)allowed);
}

ssize_t __read_chk(int descriptor, void* bytes, size_t count, size_t room)
{
    const ssize_t allowed = readable(descriptor, count);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return NEXT(ssize_t(*)(int, void*, size_t, size_t), "__read_chk")(descriptor, bytes,
                                                                       (size_t)allowed, room);
}

typedef ssize_t (*pread_function)(int, void*, size_t, off_t);

static ssize_t pread_with(const char* symbol, int descriptor, void* bytes, size_t count, off_t at)
{
    const ssize_t allowed = readable_at(descriptor, at, count);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread_function, symbol)(descriptor, bytes, (size_t)allowed, at);
}

ssize_t pread(int descriptor, void* bytes, size_t count, off_t at)
{
    return pread_with("pread", descriptor, bytes, count, at);
}

ssize_t pread64(int descriptor, void* bytes, size_t count, off_t at)
{
    return pread_with("pread64", descriptor, bytes, count, at);
}

typedef ssize_t (*pread_chk_function)(int, void*, size_t, off_t, size_t);

static ssize_t pread_chk_with(const char* symbol, int descriptor, void* bytes, size_t count,
                              off_t at, size_t room)
{
    const ssize_t allowed = readable_at(descriptor, at, count);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread_chk_function, symbol)(descriptor, bytes, (size_t)allowed, at, room);
}

ssize_t __pread_chk(int descriptor, void* bytes, size_t count, off_t at, size_t room)
{
    return pread_chk_with("__pread_chk", descriptor, bytes, count, at, room);
}

ssize_t __pread64_chk(int descriptor, void* bytes, size_t count, off_t at, size_t room)
{
    return pread_chk_with("__pread64_chk", descriptor, bytes, count, at, room);
}

int close(int descriptor)
{
    configure();
    if (is_file(descriptor, &slow_close))
        wait_milliseconds(slow_close_milliseconds);
    const int failing = is_file(descriptor, &close_fault);
    const int result = NEXT(int (*)(int), "close")(descriptor);
    if (failing && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

int fclose(FILE* file)
{
    configure();
    if (is_file(fileno(file), &slow_close))
        wait_milliseconds(slow_close_milliseconds);
    const int failing = is_file(fileno(file), &close_fault);
    const int result = NEXT(int (*)(FILE*), "fclose")(file);
    if (failing && result == 0) {
        errno = EIO;
        return EOF;
    }
    return result;
}

static void before_rename(const char* name)
{
    configure();
    if (slow_rename_name[0] && name && strcmp(name, slow_rename_name) == 0)
        wait_milliseconds(slow_rename_milliseconds);
}

int rename(const char* from, const char* to)
{
    before_rename(to);
    return NEXT(int (*)(const char*, const char*), "rename")(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to)
{
    before_rename(to);
    return NEXT(int (*)(int, const char*, int, const char*), "renameat")(from_folder, from,
                                                                        to_folder, to);
}
