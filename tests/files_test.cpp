// Files read and written by the library and the program: special files refused without waiting on them, and
// images that replace a file whole or leave it as it was (a full disk, a file-size limit, SIGTERM and SIGINT
// during the write), through symbolic links.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "platform/files.h"
#include "platform/image_file.h"
#include "support/image_read.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// of contents alone does not tell the two apart.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the text has been handed to
// the system before the next call looks at the file. An existing file is cut to nothing first.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each entry of the folder: a link as "-> what it names", a regular file by its contents, anything else as
// "special".
std::map<std::string, std::string> listing(const std::string& folder) {
    // A directory is iterated in no fixed order; the map sorts by name, so two listings of an
    // unchanged folder compare equal.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The link test has to come first, because is_regular_file follows links and would list a
        // link to a file by its target's contents. Special entries are not opened: reading a FIFO
        // with no writer would block the test.
        entries[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry.path()).string()
                        : entry.is_regular_file() ? contents(entry.path().string())
                                                  : "special";
    }
    return entries;
}

// A 640 × 480 image of noise, which no PNG encoder makes small.
std::vector<uint8_t> noise() {
    // 640 × 480 × 3 is 921,600 bytes, far above both the 4096-byte limit and the 64 KiB file
    // system used below. The fixed seed gives the same bytes on every run.
    std::vector<uint8_t> pixels(640 * 480 * 3);
    std::mt19937 random(7);
    for (uint8_t& p : pixels) p = uint8_t(random());
    return pixels;
}

// A file, a link to a file and a dangling link, each with a name a screenshot may have.
void placeTargets(const std::string& folder) {
    writeText(folder + "/old.bmp", "old bmp");
    writeText(folder + "/target.png", "old png");
    // Link targets are relative, so they resolve inside the folder itself. Nothing named
    // absent.bmp exists yet, which makes four entries in all.
    fs::create_symlink("target.png", folder + "/link.png");
    fs::create_symlink("absent.bmp", folder + "/dangling.bmp");
}

// Writing the noise over each target fails and leaves the folder exactly as it was.
void expectFailedWritesLeaveEverything(const std::string& folder, const char* why) {
    const std::map<std::string, std::string> before = listing(folder);
    const std::vector<uint8_t> pixels = noise();
    for (const char* name : {"old.bmp", "link.png", "dangling.bmp", "new.png"}) {
        // Without PNG support these names would fail for another reason than the one under test.
        if (ZuImageFormatOf(name) == ZuImageFormat::png && !ZuCanWriteImageFormat(ZuImageFormat::png)) continue;
        std::string reason;
        EXPECT_FALSE(ZuWriteImage((folder + "/" + name).c_str(), pixels.data(), 640 * 3, 640, 480, &reason))
            << why << ": " << name;
        // The reason must contain the system's own error text, which shows that the write met the
        // intended limit and did not fail earlier.
        EXPECT_NE(reason.find(why), std::string::npos) << name << ": " << reason;
    }
    // Compared once after all the names: a leftover temporary file, a changed old file, a link
    // turned into a file or a newly made absent.bmp would each show up here.
    EXPECT_EQ(listing(folder), before) << why;
}

}  // namespace

TEST(Files, SpecialFilesAreRefusedWithoutWaitingOnThem) {
    ZuTempFolder folder("zindrel-files-special");
    ASSERT_FALSE(folder.path().empty());
    ASSERT_EQ(mkfifo(folder.file("fifo.bmp").c_str(), 0644), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.file("socket.bmp");
    // Strictly less, since the copy below takes size() + 1 bytes to include the terminating null.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding is what creates the socket's entry in the folder; no listen or connection is needed
    // for that.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The device is reached through a link, so the refusal must judge what the link leads to, not
    // the link.
    fs::create_symlink("/dev/null", folder.file("device.bmp"));
    fs::create_directory(folder.file("folder.bmp"));
    const std::map<std::string, std::string> before = listing(folder.path());

    ZuDevice device;
    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&device));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"fifo.bmp", "is a FIFO, not a regular file"},
        {"socket.bmp", "is a socket, not a regular file"},
        {"device.bmp", "is a device, not a regular file"},
        {"folder.bmp", "is a directory, not a file"},
    };
    // Each entry goes through reading, the check before writing, and writing. All three must give
    // the same reason, the last one behind a prefix.
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        ZuTexture texture{};
        char reason[128] = "";
        EXPECT_FALSE(ZuReadBitmapFile(&texture, path.c_str(), reason, sizeof reason)) << c.name;
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(texture.texels, nullptr);
        std::string why;
        EXPECT_FALSE(ZuCheckWritableFile(path.c_str(), &why)) << c.name;
        EXPECT_EQ(why, c.reason);
        EXPECT_FALSE(ZuDeviceWriteImage(&device, path.c_str(), reason, sizeof reason)) << c.name;
        EXPECT_EQ(std::string(reason), std::string("cannot write BMP file: ") + c.reason);
    }
    EXPECT_EQ(listing(folder.path()), before) << "nothing made, nothing removed";
    close(listener);
}

TEST(Files, AnImageReplacesTheFileWholeThroughItsLinksAndKeepsItsPermissions) {
    ZuTempFolder folder("zindrel-files-replace");
    ASSERT_FALSE(folder.path().empty());
    placeTargets(folder.path());
    // Unlike the mode given when a file is created, chmod is not narrowed by the umask, so the
    // mode compared at the end is known exactly.
    chmod(folder.file("old.bmp").c_str(), 0640);
    std::string reason;
    // The check before the first frame takes a dangling link as the file it would make, and makes nothing.
    const std::map<std::string, std::string> before = listing(folder.path());
    for (const char* name : {"old.bmp", "link.png", "dangling.bmp"}) {
        EXPECT_TRUE(ZuCheckWritableFile(folder.file(name).c_str(), &reason)) << name << ": " << reason;
    }
    EXPECT_EQ(listing(folder.path()), before);

    ZuDevice device;
    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&device));
    ZuDeviceClear(&device, 1.0f);
    char text[256] = "";
    for (const char* name : {"old.bmp", "link.png", "dangling.bmp"}) {
        if (ZuImageFormatOf(name) == ZuImageFormat::png && !ZuCanWriteImageFormat(ZuImageFormat::png)) continue;
        EXPECT_TRUE(ZuDeviceWriteImage(&device, folder.file(name).c_str(), text, sizeof text)) << name << ": " << text;
    }
    const std::map<std::string, std::string> after = listing(folder.path());
    EXPECT_EQ(after.size(), 5u) << "the four entries and the file the dangling link names, nothing else";
    // The links must still be links: renaming a finished image onto the link's own name would have
    // replaced the link and left target.png old.
    EXPECT_EQ(after.at("link.png"), "-> target.png");
    EXPECT_EQ(after.at("dangling.bmp"), "-> absent.bmp");
    ZuImage image;
    EXPECT_TRUE(ZuReadBmp(folder.file("old.bmp"), &image));
    EXPECT_TRUE(ZuReadBmp(folder.file("absent.bmp"), &image));
    if (ZuCanWriteImageFormat(ZuImageFormat::png)) {
        EXPECT_TRUE(ZuReadPng(folder.file("target.png"), &image));
    }
    struct stat st;
    ASSERT_EQ(stat(folder.file("old.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, AWriteStoppedByAFileSizeLimitLeavesEverythingAsItWas) {
    ZuTempFolder folder("zindrel-files-limit");
    ASSERT_FALSE(folder.path().empty());
    placeTargets(folder.path());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards; the limit holds for the whole process, later tests included.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Without SIGXFSZ set aside, the first write past the limit would end this process.
    expectFailedWritesLeaveEverything(folder.path(), "File too large");
    setrlimit(RLIMIT_FSIZE, &old);
}

TEST(Files, AWriteToAFullDiskLeavesEverythingAsItWas) {
    ZuTempFolder folder("zindrel-files-full");
    ASSERT_FALSE(folder.path().empty());
    // The mount has to precede placeTargets, since it hides whatever the folder already held. The
    // few bytes of the old files fit in 64 KiB, the noise does not.
    if (geteuid() != 0 || mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "a small file system can be mounted by root only";
    }
    placeTargets(folder.path());
    expectFailedWritesLeaveEverything(folder.path(), "No space left on device");
    umount(folder.path().c_str());
}

TEST(Files, SigtermOrSigintDuringAWriteRemoveTheTemporaryFileAndEndTheProcess) {
    for (const int signal : {SIGTERM, SIGINT}) {
        ZuTempFolder folder("zindrel-files-signal");
        ASSERT_FALSE(folder.path().empty());
        writeText(folder.file("shot.bmp"), "old bmp");
        const std::string target = folder.file("shot.bmp");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves this branch, so it runs none of the parent's checks and does not
        // destroy its copy of the folder object.
        if (child == 0) {
            // Writes the image over and over, so that the signal finds one under way.
            std::vector<uint8_t> pixels(1024 * 1024 * 3, 0x5A);
            for (;;) ZuWriteBmp(target.c_str(), pixels.data(), 1024 * 3, 1024, 1024, nullptr);
        }
        bool caught = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A .tmp entry in the folder is the sign that a write is under way. The short sleep keeps
        // a brief one from being missed, and the deadline keeps the test from hanging if none
        // appears.
        while (!caught && std::chrono::steady_clock::now() < deadline) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
                caught = caught || entry.path().extension() == ".tmp";
            }
            if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(caught) << "no write was seen under way";
        // Sent even when no write was seen, as the child would otherwise loop forever and waitpid
        // would never return.
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A handler that cleaned up and then called exit would fail here, because the parent must
        // see death by that very signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the signal still ends the process";
        // What is there is the old file or a whole image, and nothing else.
        const std::map<std::string, std::string> after = listing(folder.path());
        ASSERT_EQ(after.size(), 1u) << after.rbegin()->first;
        const std::string& kept = after.begin()->second;
        // The write may finish between the sighting and the signal, so either outcome is valid. A
        // whole image has 54 bytes of BMP headers (14 + 40) and rows of 3072 bytes, a multiple of
        // 4 that needs no padding: 3,145,782 bytes in all.
        EXPECT_TRUE(kept == "old bmp" || kept.size() == 54 + 1024 * 1024 * 3) << kept.size() << " bytes";
    }
}
