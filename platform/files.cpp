// Platform layer: opening regular files without blocking, checking a place to write, and replacing a file
// through a temporary one renamed over it.
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#endif

namespace {

// "a FIFO", "a device" and so on for a file type that is neither a folder nor a regular file.
const char* kindOf(unsigned mode) {
#ifdef _WIN32
    (void)mode;
    return "a device";
#else
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
#endif
}

// Why a file of this mode is not one to read or replace: empty for a regular file.
std::string notRegular(unsigned mode) {
    if ((mode & S_IFMT) == S_IFDIR) return "is a directory, not a file";
    if ((mode & S_IFMT) == S_IFREG) return "";
    return std::string("is ") + kindOf(mode) + ", not a regular file";
}

void put(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

// The folder part of path: "" for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return "";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#ifdef _WIN32

std::wstring wide(const std::string& path) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring text(size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &text[0], units);
    text.resize(size_t(units) - 1);
    return text;
}

using Stat = struct _stat64;
bool statPath(const std::string& path, Stat* st) {
    const std::wstring name = wide(path);
    if (name.empty()) {
        errno = EINVAL;
        return false;
    }
    return _wstat64(name.c_str(), st) == 0;
}

// Links are not followed on Windows: the path is the file.
bool resolve(const std::string& path, std::string* target, std::string*) {
    *target = path;
    return true;
}

bool writable(const std::string& path) { return _waccess(wide(path).c_str(), 2) == 0; }
bool folderWritable(const std::string& folder) { return writable(folder); }

#else

using Stat = struct stat;
bool statPath(const std::string& path, Stat* st) { return stat(path.c_str(), st) == 0; }

// The file a write to path lands in: each symbolic link replaced by what it names (relative to its own
// folder) until a name that is no link, or does not exist yet.
bool resolve(const std::string& path, std::string* target, std::string* reason) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == 40) {
            put(reason, std::strerror(ELOOP));
            return false;
        }
        std::vector<char> text(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = readlink(current.c_str(), text.data(), text.size());
        if (length < 0 || size_t(length) >= text.size()) {
            put(reason, length < 0 ? std::strerror(errno) : "a link changed while it was read");
            return false;
        }
        const std::string next(text.data(), size_t(length));
        const std::string folder = folderOf(current);
        current = next[0] == '/' || folder.empty() ? next : (folder == "/" ? folder : folder + "/") + next;
    }
    *target = current;
    return true;
}

bool writable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }
bool folderWritable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

// The temporary files being written, for the handler of SIGTERM and SIGINT to remove on the way out. A slot
// is filled and emptied with both signals blocked, so the handler sees each path whole.
constexpr int kSlots = 8;
char slotPath[kSlots][PATH_MAX];
std::atomic<bool> slotUsed[kSlots];

// A handler with the C calling convention, local to this file (static: the library exports no bare name).
extern "C" {
static void removeTemporariesAndEnd(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i].load()) unlink(slotPath[i]);
    }
    // The handler was reset on entry (SA_RESETHAND): the signal, blocked while this runs, ends the process
    // as it would have without the handler once this returns.
    raise(signal);
}
}

// While a file is written: SIGTERM and SIGINT remove its temporary file before they end the process, and a
// file-size limit makes the write fail instead of ending the process by SIGXFSZ. Dispositions the program
// set itself are left alone; the default ones come back when the last writer is done.
class WriteGuard {
public:
    WriteGuard() {
        std::lock_guard<std::mutex> lock(mutex());
        if (users()++ > 0) return;
        for (Saved& s : saved()) {
            s.replaced = false;
            if (sigaction(s.signal, nullptr, &s.previous) != 0 || s.previous.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = s.signal == SIGXFSZ ? SIG_IGN : removeTemporariesAndEnd;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            sigaddset(&action.sa_mask, SIGTERM);
            sigaddset(&action.sa_mask, SIGINT);
            s.replaced = sigaction(s.signal, &action, nullptr) == 0;
        }
    }
    ~WriteGuard() {
        std::lock_guard<std::mutex> lock(mutex());
        if (--users() > 0) return;
        for (Saved& s : saved()) {
            if (s.replaced) sigaction(s.signal, &s.previous, nullptr);
        }
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    struct Saved {
        int signal;
        struct sigaction previous;
        bool replaced;
    };
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& users() {
        static int count = 0;
        return count;
    }
    static Saved (&saved())[3] {
        static Saved table[3] = {{SIGTERM, {}, false}, {SIGINT, {}, false}, {SIGXFSZ, {}, false}};
        return table;
    }
};

// SIGTERM and SIGINT held back while it lives, so that a temporary file and its slot come and go together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

#endif

// A temporary file beside the target, made new (never an existing file), its slot taken for the signal
// handler; removed when closed without being kept.
class Temporary {
public:
    bool open(const std::string& target, std::string* detail) {
        const std::string folder = folderOf(target);
        // The name stays within the longest a folder entry may have.
        const std::string prefix = (folder.empty() ? "" : folder == "/" ? folder : folder + "/") + "." +
                                   baseOf(target).substr(0, 200) + ".";
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
#ifdef _WIN32
            path_ = prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
            const int fd = _wopen(wide(path_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                                  _S_IREAD | _S_IWRITE);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) break;
            file_ = _fdopen(fd, "wb");
            if (!file_) {
                const int error = errno;
                _close(fd);
                _wunlink(wide(path_).c_str());
                errno = error;
            }
#else
            path_ = prefix + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
            const SignalsHeld held;
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) break;
            for (int i = 0; i < kSlots && slot_ < 0; ++i) {
                bool expected = false;
                if (path_.size() < PATH_MAX && !slotUsed[i].load()) {
                    std::memcpy(slotPath[i], path_.c_str(), path_.size() + 1);
                    if (slotUsed[i].compare_exchange_strong(expected, true)) slot_ = i;
                }
            }
            file_ = fdopen(fd, "wb");
            if (!file_) {
                const int error = errno;
                ::close(fd);
                unlink(path_.c_str());
                release();
                errno = error;
            }
#endif
            if (!file_) break;
            return true;
        }
        *detail = ZuSystemReason(errno);
        path_.clear();
        return false;
    }

    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }

    // Flushes the bytes to the disk and closes the file; false with the reason when any step fails.
    bool finish(std::string* detail) {
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
#ifdef _WIN32
        ok = ok && _commit(_fileno(file_)) == 0;
#else
        ok = ok && fsync(fileno(file_)) == 0;
#endif
        const int error = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!ok || !closed) *detail = ZuSystemReason(ok ? errno : error);
        return ok && closed;
    }

    // Renames the file over target; false with the reason when that fails.
    bool keep(const std::string& target, std::string* detail) {
#ifdef _WIN32
        const bool moved = MoveFileExW(wide(path_).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!moved) *detail = "cannot rename the new file over the old one (error " + std::to_string(GetLastError()) + ")";
#else
        const SignalsHeld held;
        const bool moved = std::rename(path_.c_str(), target.c_str()) == 0;
        if (!moved) *detail = ZuSystemReason(errno);
        release();
#endif
        if (moved) path_.clear();
        return moved;
    }

    ~Temporary() {
        if (file_) std::fclose(file_);
        if (path_.empty()) return;
#ifdef _WIN32
        _wunlink(wide(path_).c_str());
#else
        const SignalsHeld held;
        unlink(path_.c_str());
        release();
#endif
    }

private:
#ifndef _WIN32
    void release() {
        if (slot_ >= 0) slotUsed[slot_].store(false);
        slot_ = -1;
    }
    int slot_ = -1;
#endif
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Flushes a folder's entries to the disk, so that a rename in it survives a crash; nothing on Windows.
void syncFolder(const std::string& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
}

}  // namespace

std::string ZuSystemReason(int error) { return error ? std::strerror(error) : "an unknown error"; }

std::FILE* ZuOpenRegularFile(const char* path, std::string* reason) {
    if (!path || !*path) {
        put(reason, "no file name");
        return nullptr;
    }
#ifdef _WIN32
    const std::wstring name = wide(path);
    std::FILE* file = name.empty() ? nullptr : _wfopen(name.c_str(), L"rb");
    if (!file) {
        Stat st;
        const std::string why = statPath(path, &st) ? notRegular(unsigned(st.st_mode)) : "";
        put(reason, why.empty() ? ZuSystemReason(name.empty() ? EINVAL : errno) : why);
        return nullptr;
    }
    Stat st;
    const std::string why = _fstat64(_fileno(file), &st) != 0 ? ZuSystemReason(errno) : notRegular(unsigned(st.st_mode));
#else
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        Stat st;
        const std::string why = statPath(path, &st) ? notRegular(unsigned(st.st_mode)) : "";
        put(reason, why.empty() ? ZuSystemReason(error) : why);  // a socket cannot be opened at all
        return nullptr;
    }
    Stat st;
    std::string why = fstat(fd, &st) != 0 ? ZuSystemReason(errno) : notRegular(unsigned(st.st_mode));
    const int flags = why.empty() ? fcntl(fd, F_GETFL) : -1;
    if (why.empty() && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) why = ZuSystemReason(errno);
    std::FILE* file = why.empty() ? fdopen(fd, "rb") : nullptr;
    if (why.empty() && !file) why = ZuSystemReason(errno);
    if (!file) ::close(fd);
#endif
    if (!why.empty()) {
        if (file) std::fclose(file);
        put(reason, why);
        return nullptr;
    }
    return file;
}

bool ZuCheckWritableFile(const char* path, std::string* reason) {
    if (!path || !*path) {
        put(reason, "no file name");
        return false;
    }
    std::string target;
    if (!resolve(path, &target, reason)) return false;
    Stat st;
    if (statPath(target, &st)) {
        std::string why = notRegular(unsigned(st.st_mode));
        // A file its owner made read-only stays as it is, though its folder would let it be replaced.
        if (why.empty() && !writable(target)) why = "cannot write there: " + ZuSystemReason(errno);
        if (!why.empty()) {
            put(reason, why);
            return false;
        }
    }
    const std::string folder = folderOf(target);
    const std::string shown = folder.empty() ? "." : folder;
    if (!statPath(folder.empty() ? "." : folder, &st)) {
        put(reason, errno == ENOENT ? "the directory " + shown + " does not exist" : "cannot write there: " + ZuSystemReason(errno));
        return false;
    }
    if ((st.st_mode & S_IFMT) != S_IFDIR) {
        put(reason, shown + " is not a directory");
        return false;
    }
    if (!folderWritable(folder.empty() ? "." : folder)) {
        put(reason, "cannot write there: " + ZuSystemReason(errno));
        return false;
    }
    return true;
}

bool ZuReplaceFile(const char* path, const char* what,
                   const std::function<bool(std::FILE* file, std::string* detail)>& write, std::string* reason) {
    std::string detail;
    const auto fail = [&] {
        put(reason, std::string(what) + ": " + detail);
        return false;
    };
    if (!path || !*path) {
        detail = "no file name";
        return fail();
    }
    std::string target;
    if (!resolve(path, &target, &detail)) return fail();
    Stat st;
    const bool existed = statPath(target, &st);
    if (existed) {
        detail = notRegular(unsigned(st.st_mode));
        if (detail.empty() && !writable(target)) detail = ZuSystemReason(errno);
        if (!detail.empty()) return fail();
    }
#ifndef _WIN32
    const WriteGuard guard;
#endif
    Temporary temporary;
    if (!temporary.open(target, &detail)) return fail();
#ifndef _WIN32
    if (existed) fchmod(fileno(temporary.file()), st.st_mode & 07777);
#endif
    errno = 0;
    if (!write(temporary.file(), &detail)) {
        if (detail.empty()) detail = ZuSystemReason(errno);
        return fail();
    }
    if (!temporary.finish(&detail) || !temporary.keep(target, &detail)) return fail();
    syncFolder(folderOf(target));
    return true;
}
