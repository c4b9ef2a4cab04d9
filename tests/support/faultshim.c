/* Fault injection for the command-line tests, loaded with LD_PRELOAD into the
 * real programs: makes one chosen call that changes a file below a test root
 * (a write, fsync, rename, close, creation, removal, link, new directory,
 * mode or owner change, or truncation) fail with an errno, or kills the
 * process right there.
 *
 * Environment:
 *   VD_FAULT_MATCH    glob of the paths whose calls count (fnmatch, "*"
 *                     also matches "/"); nothing is touched without it.
 *   VD_FAULT_COUNTER  file that holds the call counters, shared by a program
 *                     and the programs it starts, so the Nth call is the Nth
 *                     of the whole run.
 *   VD_FAULT_LOG      file to which every counted call is appended as
 *                     "<op> <number> <w|r|d|u> <path>" (w: opened for
 *                     writing, r: for reading only, d: a directory, u: a
 *                     name being removed).
 *   VD_FAULT          "<op> <number> <action>": the call that fails. op is
 *                     write, fsync, rename, close, create (open, openat,
 *                     creat or fopen that may create the file), unlink
 *                     (unlink, unlinkat, remove), link, mkdir (mkdir,
 *                     mkdirat, mkdtemp), fchmod, fchown or ftruncate; action
 *                     ENOSPC, EIO or kill (SIGKILL before the call is made).
 *
 * Writes through stdio streams count as writes and their fclose as a close:
 * the C library writes a stream's buffer through its own internal calls,
 * which no preloaded library sees, so a failing stream call fails itself
 * and marks the stream's error indicator, as a failed flush would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum Op {
    OP_WRITE,
    OP_FSYNC,
    OP_RENAME,
    OP_CLOSE,
    OP_CREATE,
    OP_UNLINK,
    OP_LINK,
    OP_MKDIR,
    OP_FCHMOD,
    OP_FCHOWN,
    OP_FTRUNCATE,
    OP_COUNT
};
static const char* const kOpNames[OP_COUNT] = {"write",  "fsync", "rename", "close",  "create",   "unlink",
                                               "link",   "mkdir", "fchmod", "fchown", "ftruncate"};

enum Action { ACT_NONE, ACT_ERRNO, ACT_KILL };

static int g_ready;
static const char* g_match;
static const char* g_counterPath;
static const char* g_logPath;
static int g_faultOp = -1;
static unsigned g_faultNumber;
static int g_faultAction = ACT_NONE;
static int g_faultErrno;
static unsigned g_localCounts[OP_COUNT];

static void ReadSettings(void)
{
    if (g_ready)
        return;
    g_ready = 1;
    g_match = getenv("VD_FAULT_MATCH");
    g_counterPath = getenv("VD_FAULT_COUNTER");
    g_logPath = getenv("VD_FAULT_LOG");
    const char* fault = getenv("VD_FAULT");
    if (fault == NULL)
        return;
    char op[16] = "", action[16] = "";
    unsigned number = 0;
    if (sscanf(fault, "%15s %u %15s", op, &number, action) != 3)
        return;
    for (int i = 0; i < OP_COUNT; ++i) {
        if (strcmp(op, kOpNames[i]) == 0)
            g_faultOp = i;
    }
    g_faultNumber = number;
    if (strcmp(action, "kill") == 0) {
        g_faultAction = ACT_KILL;
    } else if (strcmp(action, "ENOSPC") == 0) {
        g_faultAction = ACT_ERRNO;
        g_faultErrno = ENOSPC;
    } else if (strcmp(action, "EIO") == 0) {
        g_faultAction = ACT_ERRNO;
        g_faultErrno = EIO;
    }
}

/* Read once when the library is loaded, before a threaded program (a PAPPL
 * server) starts its threads: a first call from two threads at once would
 * otherwise see the settings half read. */
__attribute__((constructor)) static void ReadSettingsAtLoad(void)
{
    ReadSettings();
}

/* The real functions, found past this library. */
#define REAL(name, type) ((type)dlsym(RTLD_NEXT, #name))

/* Raw system calls for the shim's own files, so that nothing it does passes
 * through the functions it replaces. */
static int RawOpen(const char* path, int flags)
{
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, 0600);
}

static void RawClose(int fd)
{
    syscall(SYS_close, fd);
}

/* The next number of this operation, counted over the whole process tree
 * when a counter file is given. */
static unsigned NextNumber(int op)
{
    if (g_counterPath == NULL)
        return ++g_localCounts[op];
    int fd = RawOpen(g_counterPath, O_RDWR | O_CREAT);
    if (fd < 0)
        return ++g_localCounts[op];
    unsigned counts[OP_COUNT] = {0};
    flock(fd, LOCK_EX);
    syscall(SYS_pread64, fd, counts, sizeof counts, (off_t)0);
    unsigned number = ++counts[op];
    syscall(SYS_pwrite64, fd, counts, sizeof counts, (off_t)0);
    flock(fd, LOCK_UN);
    RawClose(fd);
    return number;
}

static void Log(int op, unsigned number, char kind, const char* path)
{
    if (g_logPath == NULL)
        return;
    int fd = RawOpen(g_logPath, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0)
        return;
    char line[4200];
    int length = snprintf(line, sizeof line, "%s %u %c %s\n", kOpNames[op], number, kind, path);
    if (length > 0 && (size_t)length < sizeof line)
        syscall(SYS_write, fd, line, (size_t)length);
    RawClose(fd);
}

/* The path and kind of an open descriptor; 0 when it is not known. */
static int DescribeDescriptor(int fd, char* path, size_t size, char* kind)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, size - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    struct stat info;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        *kind = 'd';
    else
        *kind = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? 'w' : 'r';
    return 1;
}

static int Matches(const char* path)
{
    return g_match != NULL && path != NULL && fnmatch(g_match, path, 0) == 0;
}

/* Counts a call on path and tells what to do with it: ACT_NONE to go on,
 * ACT_ERRNO to fail (errno already set); ACT_KILL never returns. */
static int Decide(int op, const char* path, char kind)
{
    if (!Matches(path))
        return ACT_NONE;
    unsigned number = NextNumber(op);
    Log(op, number, kind, path);
    if (op != g_faultOp || number != g_faultNumber)
        return ACT_NONE;
    if (g_faultAction == ACT_KILL) {
        syscall(SYS_kill, getpid(), SIGKILL);
        for (;;)
            pause();
    }
    if (g_faultAction == ACT_ERRNO) {
        errno = g_faultErrno;
        return ACT_ERRNO;
    }
    return ACT_NONE;
}

static int DecideForDescriptor(int op, int fd)
{
    ReadSettings();
    if (g_match == NULL || fd < 0)
        return ACT_NONE;
    char path[4096];
    char kind = 'r';
    if (!DescribeDescriptor(fd, path, sizeof path, &kind))
        return ACT_NONE;
    return Decide(op, path, kind);
}

static int DecideForStream(int op, FILE* stream)
{
    if (stream == NULL)
        return ACT_NONE;
    return DecideForDescriptor(op, fileno(stream));
}

/* A failed stream call leaves the stream's error indicator set, as the
 * failed write of its buffer would. */
static void MarkStreamFailed(FILE* stream)
{
    stream->_flags |= _IO_ERR_SEEN;
}

/* The absolute form of a path given to rename, for matching. */
static void AbsolutePath(int dirfd, const char* path, char* out, size_t size)
{
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[4096];
    if (dirfd == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL)
            base[0] = '\0';
    } else {
        char kind;
        if (!DescribeDescriptor(dirfd, base, sizeof base, &kind))
            base[0] = '\0';
    }
    snprintf(out, size, "%s/%s", base, path);
}

/* A call on a path: counted when the absolute path matches. */
static int DecideForPath(int op, int dirfd, const char* path, char kind)
{
    ReadSettings();
    if (g_match == NULL || path == NULL)
        return ACT_NONE;
    char absolute[4096];
    AbsolutePath(dirfd, path, absolute, sizeof absolute);
    return Decide(op, absolute, kind);
}

static int DecideForRename(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    ReadSettings();
    if (g_match == NULL || oldpath == NULL || newpath == NULL)
        return ACT_NONE;
    char from[4096], to[4096];
    AbsolutePath(olddirfd, oldpath, from, sizeof from);
    AbsolutePath(newdirfd, newpath, to, sizeof to);
    return Decide(OP_RENAME, Matches(to) ? to : from, 'w');
}

/* ---- descriptors ---- */

ssize_t write(int fd, const void* data, size_t size)
{
    if (DecideForDescriptor(OP_WRITE, fd) == ACT_ERRNO)
        return -1;
    return REAL(write, ssize_t (*)(int, const void*, size_t))(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    if (DecideForDescriptor(OP_WRITE, fd) == ACT_ERRNO)
        return -1;
    return REAL(pwrite, ssize_t (*)(int, const void*, size_t, off_t))(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    if (DecideForDescriptor(OP_WRITE, fd) == ACT_ERRNO)
        return -1;
    return REAL(pwrite64, ssize_t (*)(int, const void*, size_t, off_t))(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    if (DecideForDescriptor(OP_WRITE, fd) == ACT_ERRNO)
        return -1;
    return REAL(writev, ssize_t (*)(int, const struct iovec*, int))(fd, iov, count);
}

int fsync(int fd)
{
    if (DecideForDescriptor(OP_FSYNC, fd) == ACT_ERRNO)
        return -1;
    return REAL(fsync, int (*)(int))(fd);
}

int fdatasync(int fd)
{
    if (DecideForDescriptor(OP_FSYNC, fd) == ACT_ERRNO)
        return -1;
    return REAL(fdatasync, int (*)(int))(fd);
}

/* A close that reports a failure has still released the descriptor, as on
 * Linux. */
int close(int fd)
{
    if (DecideForDescriptor(OP_CLOSE, fd) == ACT_ERRNO) {
        int error = errno;
        REAL(close, int (*)(int))(fd);
        errno = error;
        return -1;
    }
    return REAL(close, int (*)(int))(fd);
}

int rename(const char* oldpath, const char* newpath)
{
    if (DecideForRename(AT_FDCWD, oldpath, AT_FDCWD, newpath) == ACT_ERRNO)
        return -1;
    return REAL(rename, int (*)(const char*, const char*))(oldpath, newpath);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    if (DecideForRename(olddirfd, oldpath, newdirfd, newpath) == ACT_ERRNO)
        return -1;
    return REAL(renameat, int (*)(int, const char*, int, const char*))(olddirfd, oldpath, newdirfd, newpath);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags)
{
    if (DecideForRename(olddirfd, oldpath, newdirfd, newpath) == ACT_ERRNO)
        return -1;
    return REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned))(olddirfd, oldpath, newdirfd,
                                                                                  newpath, flags);
}

/* ---- streams ---- */

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return 0;
    }
    return REAL(fwrite, size_t (*)(const void*, size_t, size_t, FILE*))(data, size, count, stream);
}

int fputs(const char* text, FILE* stream)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return EOF;
    }
    return REAL(fputs, int (*)(const char*, FILE*))(text, stream);
}

int fputc(int c, FILE* stream)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return EOF;
    }
    return REAL(fputc, int (*)(int, FILE*))(c, stream);
}

int putc(int c, FILE* stream)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return EOF;
    }
    return REAL(putc, int (*)(int, FILE*))(c, stream);
}

int vfprintf(FILE* stream, const char* format, va_list args)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return -1;
    }
    return REAL(vfprintf, int (*)(FILE*, const char*, va_list))(stream, format, args);
}

int fprintf(FILE* stream, const char* format, ...)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return -1;
    }
    va_list args;
    va_start(args, format);
    int result = REAL(vfprintf, int (*)(FILE*, const char*, va_list))(stream, format, args);
    va_end(args);
    return result;
}

int fflush(FILE* stream)
{
    if (DecideForStream(OP_WRITE, stream) == ACT_ERRNO) {
        MarkStreamFailed(stream);
        return EOF;
    }
    return REAL(fflush, int (*)(FILE*))(stream);
}

/* The stream is closed in any case; a failure is reported afterwards, as a
 * failed final flush or close would be. */
int fclose(FILE* stream)
{
    if (DecideForStream(OP_CLOSE, stream) == ACT_ERRNO) {
        int error = errno;
        REAL(fclose, int (*)(FILE*))(stream);
        errno = error;
        return EOF;
    }
    return REAL(fclose, int (*)(FILE*))(stream);
}

/* ---- creation, removal, links, directories ---- */

static int MayCreate(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static mode_t ModeArgument(int flags, va_list args)
{
    return MayCreate(flags) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeArgument(flags, args);
    va_end(args);
    if (MayCreate(flags) && DecideForPath(OP_CREATE, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(open, int (*)(const char*, int, ...))(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeArgument(flags, args);
    va_end(args);
    if (MayCreate(flags) && DecideForPath(OP_CREATE, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(open64, int (*)(const char*, int, ...))(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeArgument(flags, args);
    va_end(args);
    if (MayCreate(flags) && DecideForPath(OP_CREATE, dirfd, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(openat, int (*)(int, const char*, int, ...))(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeArgument(flags, args);
    va_end(args);
    if (MayCreate(flags) && DecideForPath(OP_CREATE, dirfd, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(openat64, int (*)(int, const char*, int, ...))(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    if (DecideForPath(OP_CREATE, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(creat, int (*)(const char*, mode_t))(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    if (DecideForPath(OP_CREATE, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(creat64, int (*)(const char*, mode_t))(path, mode);
}

/* The C library opens a stream's file through its own internal call: a
 * stream opened for writing or appending is a creation here. */
static int StreamMayCreate(const char* mode)
{
    return mode != NULL && (mode[0] == 'w' || mode[0] == 'a');
}

FILE* fopen(const char* path, const char* mode)
{
    if (StreamMayCreate(mode) && DecideForPath(OP_CREATE, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return NULL;
    return REAL(fopen, FILE* (*)(const char*, const char*))(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    if (StreamMayCreate(mode) && DecideForPath(OP_CREATE, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return NULL;
    return REAL(fopen64, FILE* (*)(const char*, const char*))(path, mode);
}

int unlink(const char* path)
{
    if (DecideForPath(OP_UNLINK, AT_FDCWD, path, 'u') == ACT_ERRNO)
        return -1;
    return REAL(unlink, int (*)(const char*))(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    if (DecideForPath(OP_UNLINK, dirfd, path, 'u') == ACT_ERRNO)
        return -1;
    return REAL(unlinkat, int (*)(int, const char*, int))(dirfd, path, flags);
}

int remove(const char* path)
{
    if (DecideForPath(OP_UNLINK, AT_FDCWD, path, 'u') == ACT_ERRNO)
        return -1;
    return REAL(remove, int (*)(const char*))(path);
}

int link(const char* oldpath, const char* newpath)
{
    if (DecideForPath(OP_LINK, AT_FDCWD, newpath, 'w') == ACT_ERRNO)
        return -1;
    return REAL(link, int (*)(const char*, const char*))(oldpath, newpath);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)
{
    if (DecideForPath(OP_LINK, newdirfd, newpath, 'w') == ACT_ERRNO)
        return -1;
    return REAL(linkat, int (*)(int, const char*, int, const char*, int))(olddirfd, oldpath, newdirfd, newpath,
                                                                          flags);
}

int mkdir(const char* path, mode_t mode)
{
    if (DecideForPath(OP_MKDIR, AT_FDCWD, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(mkdir, int (*)(const char*, mode_t))(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode)
{
    if (DecideForPath(OP_MKDIR, dirfd, path, 'w') == ACT_ERRNO)
        return -1;
    return REAL(mkdirat, int (*)(int, const char*, mode_t))(dirfd, path, mode);
}

/* The C library makes the directory through its own internal call. */
char* mkdtemp(char* pattern)
{
    if (DecideForPath(OP_MKDIR, AT_FDCWD, pattern, 'w') == ACT_ERRNO)
        return NULL;
    return REAL(mkdtemp, char* (*)(char*))(pattern);
}

/* ---- mode, owner and size of an open file ---- */

int fchmod(int fd, mode_t mode)
{
    if (DecideForDescriptor(OP_FCHMOD, fd) == ACT_ERRNO)
        return -1;
    return REAL(fchmod, int (*)(int, mode_t))(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (DecideForDescriptor(OP_FCHOWN, fd) == ACT_ERRNO)
        return -1;
    return REAL(fchown, int (*)(int, uid_t, gid_t))(fd, owner, group);
}

int ftruncate(int fd, off_t length)
{
    if (DecideForDescriptor(OP_FTRUNCATE, fd) == ACT_ERRNO)
        return -1;
    return REAL(ftruncate, int (*)(int, off_t))(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    if (DecideForDescriptor(OP_FTRUNCATE, fd) == ACT_ERRNO)
        return -1;
    return REAL(ftruncate64, int (*)(int, off_t))(fd, length);
}
