// The built program run from the command line without a display: its exit codes and messages, the
// screenshot, and where it finds its texture.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image_file.h"
#include "support/image_read.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ZU_DEMO_PROGRAM;
const std::string kTexture = std::string(ZU_BINARY_DIR) + "/QM_VOLK.bmp";

// A scratch folder of the build tree for the running test alone (tests run in parallel), made empty.
std::string freshFolder(const std::string& name = "") {
    // The running test's name picks the folder, so this works only inside a test body: GoogleTest
    // has no current test info outside one.
    fs::path folder = fs::path(ZU_BINARY_DIR) / "tests" / "program_run" /
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A named folder lies inside the test's own folder, so one test can keep several side by side,
    // such as here/ and away/.
    if (!name.empty()) folder /= name;
    // Every call empties its folder, subfolders included, so a call without a name also deletes
    // the named folders that the same test made before.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// No display, and a run that would wait forever ends after a minute (exit code 124) instead of holding up
// the suite.
const std::string kBounded = "-u DISPLAY timeout 60";

struct ProgramRun {
    // From 0 to 255 when the shell exited normally, otherwise -1, which no expected code equals.
    int exitCode;
    std::string output;  // standard output and standard error together
    // Recognises a run that drew by the rate in its summary line, whose wording stays plural even
    // for a single frame.
    bool drew() const { return output.find(" frames per second, ") != std::string::npos; }
    // Counts newline characters, so a last line without one is not counted.
    size_t lines() const { return size_t(std::count(output.begin(), output.end(), '\n')); }
};

// Runs the program (under a cross build's emulator, when there is one) with the arguments in the folder,
// with no display unless the environment names one, after the shell commands in before.
ProgramRun run(const std::string& folder, const std::string& arguments, const std::string& program = kProgram,
               const std::string& environment = "-u DISPLAY", const std::string& before = "") {
    // The macro must be a string literal: it is joined to the quotes around it at compile time,
    // and its first character is zero when no emulator is set, which leaves the prefix empty.
    const std::string emulator = *ZU_DEMO_EMULATOR ? "'" ZU_DEMO_EMULATOR "' " : "";
    // With the defaults, --help becomes: cd 'folder' || exit 1;  env -u DISPLAY 'program' --help
    // 2>&1. The arguments stay unquoted so that the shell splits them into words. Only a space
    // follows before, so it must be empty or end in a separator such as & or ;, or env would
    // become one of its arguments.
    const std::string command = "cd '" + folder + "' || exit 1; " + before + " env " + environment + " " + emulator +
                                "'" + program + "' " + arguments + " 2>&1";
    ProgramRun result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    // Longer lines arrive in pieces of up to 511 characters and are joined again by appending.
    // Reading to the end of the output before pclose keeps the program from blocking on a full
    // pipe.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, so the code has to be unpacked from it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A failed read marks the test as failed but still returns the image, because the ASSERT macros
// cannot be used in a function that returns a value.
ZuImage readPng(const std::string& path) {
    ZuImage image;
    EXPECT_TRUE(ZuReadPng(path, &image)) << path;
    return image;
}

// A PNG screenshot of width × height pixels with the frame-rate text's white background at the start of
// row 15 and the clear colour at (x, y).
void expectScreenshot(const std::string& path, int32_t width, int32_t height, int32_t x, int32_t y) {
    const ZuImage image = readPng(path);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    const uint8_t* textBackground = &image.pixels[size_t(15 * image.width) * 3];
    const uint8_t* clear = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    EXPECT_EQ((std::vector<int>{textBackground[0], textBackground[1], textBackground[2]}),
              (std::vector<int>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<int>{clear[0], clear[1], clear[2]}), (std::vector<int>{0xFF, 0, 0})) << x << ", " << y;
}

// A 2 × 2 bitmap of one colour, in place of the demo's texture.
void writeFlatBitmap(const std::string& path) {
    const uint8_t pixels[2 * 2 * 3] = {0, 200, 255, 0, 200, 255, 0, 200, 255, 0, 200, 255};
    std::string error;
    ASSERT_TRUE(ZuWriteBmp(path.c_str(), pixels, 6, 2, 2, &error)) << error;
}

}  // namespace

TEST(Program, HeadlessRunWritesTheScreenshotAndOneSummaryLine) {
    const std::string folder = freshFolder();
    const ProgramRun png = run(folder, "--headless --frames 4 --screenshot run.png");
    ASSERT_EQ(png.exitCode, 0) << png.output;
    EXPECT_NE(png.output.find(": 4 frames, "), std::string::npos) << png.output;
    EXPECT_NE(png.output.find("screenshot run.png"), std::string::npos) << png.output;
    EXPECT_EQ(png.lines(), 1u) << png.output;
    expectScreenshot(folder + "/run.png", 640, 480, 100, 100);

    const ProgramRun bmp = run(folder, "--headless --frames 1 --screenshot run.bmp");
    ASSERT_EQ(bmp.exitCode, 0) << bmp.output;
    EXPECT_NE(bmp.output.find(": 1 frame, "), std::string::npos) << bmp.output;
    ZuImage read;
    EXPECT_TRUE(ZuReadBmp(folder + "/run.bmp", &read));
}

TEST(Program, ARunAtASizeWritesTheScreenshotAtThatSize) {
    const std::string folder = freshFolder();
    const ProgramRun wide = run(folder, "--size 1920x1080 --frames 3 --screenshot x.png");
    ASSERT_EQ(wide.exitCode, 0) << wide.output;
    EXPECT_NE(wide.output.find("(headless): 3 frames, "), std::string::npos) << wide.output;
    expectScreenshot(folder + "/x.png", 1920, 1080, 1919, 1079);

    // An odd width in BMP, whose rows are padded to 4 bytes.
    const ProgramRun odd = run(folder, "--headless --size 7x3 --frames 1 --screenshot odd.bmp");
    ASSERT_EQ(odd.exitCode, 0) << odd.output;
    ZuImage small;
    ASSERT_TRUE(ZuReadBmp(folder + "/odd.bmp", &small));
    EXPECT_EQ(small.width, 7);
    EXPECT_EQ(small.height, 3);
    EXPECT_EQ(fs::file_size(folder + "/odd.bmp"), 54u + 24u * 3u);
}

// Each case: the arguments, a directory made first (or none), the exit code, a part of the messages, and
// whether frames were drawn. Whatever is refused is refused before the first frame and writes no file.
TEST(Program, ExitCodesAndMessagesAgree) {
    const struct {
        const char* arguments;
        const char* directory;
        int exitCode;
        const char* message;
        bool draws;
    } cases[] = {
        {"--headless --frames 1 --screenshot one.png", nullptr, 0, ": 1 frame, ", true},
        {"--headless --frames 2", nullptr, 0, ": 2 frames, ", true},
        {"--headless --frames 1 --screenshot shot.jpg", nullptr, 2,
         "shot.jpg: screenshots are written as PNG or BMP; give a name ending in .png or .bmp\n", false},
        {"--headless --frames 1 --screenshot shot", nullptr, 2, "shot: screenshots are written as PNG or BMP", false},
        {"--headless --frames 1 --screenshot missing/x.png", nullptr, 1,
         "missing/x.png: the directory missing does not exist, so no screenshot could be written; nothing was drawn\n",
         false},
        {"--headless --frames 1 --screenshot taken.png", "taken.png", 1,
         "taken.png: is a directory, not a file, so no screenshot could be written", false},
        {"--window --frames 1", nullptr, 1, "--window: no display: DISPLAY is not set\n", false},
        {"--window --headless", nullptr, 2, "--headless and --window cannot both be given\nUsage:", false},
        {"--frames nine", nullptr, 2, "--frames needs a whole number from 1 to 4294967295, not \"nine\"\nUsage:",
         false},
        {"--size 0x5", nullptr, 2,
         "--size needs WIDTHxHEIGHT, each side a whole number from 1 to 8192, not \"0x5\"\nUsage:", false},
        {"--headless --size 9000x10", nullptr, 2, "from 1 to 8192, not \"9000x10\"\nUsage:", false},
        {"--size abc --frames 1", nullptr, 2, "from 1 to 8192, not \"abc\"\nUsage:", false},
        {"--help", nullptr, 0, "  --screenshot FILE  ", false},
        {"--version", nullptr, 0, "zindrel 0.", false},
    };
    for (const auto& c : cases) {
        const std::string folder = freshFolder();
        if (c.directory) fs::create_directory(fs::path(folder) / c.directory);
        const ProgramRun result = run(folder, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
        EXPECT_EQ(result.drew(), c.draws) << c.arguments << "\n" << result.output;
        if (!c.draws) {
            for (const fs::directory_entry& left : fs::directory_iterator(folder)) {
                EXPECT_EQ(left.path().filename().string(), c.directory ? c.directory : "?") << c.arguments;
            }
        }
    }
    // A display that cannot be opened is named.
    const ProgramRun elsewhere = run(freshFolder(), "--window", kProgram, "DISPLAY=:59999");
    EXPECT_EQ(elsewhere.exitCode, 1) << elsewhere.output;
    EXPECT_NE(elsewhere.output.find("--window: cannot open display \":59999\"\n"), std::string::npos)
        << elsewhere.output;
}

TEST(Program, AScreenshotThatCannotBeWrittenWhenTheRunEndsGivesTheReasonAndOne) {
    const std::string folder = freshFolder();
    // It must exist at the start, or the run would be refused before drawing, as the missing/x.png
    // case above is.
    fs::create_directory(folder + "/gone");
    // The folder is there when the run starts and goes while it draws (400 frames at 100 a second).
    const ProgramRun result = run(folder, "--headless --frames 400 --max-fps 100 --screenshot gone/x.png", kProgram,
                                  "-u DISPLAY", "( sleep 1.5; rmdir gone ) >/dev/null 2>&1 &");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("gone/x.png: cannot write PNG: "), std::string::npos) << result.output;
    // The frames were all drawn and the summary still appears; only the screenshot failed.
    EXPECT_NE(result.output.find(": 400 frames, "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(", no screenshot\n"), std::string::npos) << result.output;
}

TEST(Program, TheTextureIsFoundBesideTheProgramFromAnyFolder) {
    const std::string here = freshFolder("here");
    fs::copy_file(kTexture, here + "/QM_VOLK.bmp");
    const std::string away = freshFolder("away");
    const ProgramRun inFolder = run(here, "--headless --frames 2 --screenshot shot.png");
    const ProgramRun elsewhere = run(away, "--headless --frames 2 --screenshot shot.png");
    ASSERT_EQ(inFolder.exitCode, 0) << inFolder.output;
    ASSERT_EQ(elsewhere.exitCode, 0) << elsewhere.output;
    EXPECT_EQ(elsewhere.lines(), 1u) << "the summary alone, no message: " << elsewhere.output;
    // Equal pictures show that the run from the empty folder drew with the same texture as the run
    // that had a copy at hand.
    EXPECT_TRUE(readPng(here + "/shot.png").pixels == readPng(away + "/shot.png").pixels);
}

TEST(Program, TheWorkingFolderComesFirstAndTextureNamesAnother) {
    const std::string folder = freshFolder("flat");
    writeFlatBitmap(folder + "/QM_VOLK.bmp");
    const std::string other = freshFolder("other");
    ASSERT_EQ(run(folder, "--headless --frames 2 --screenshot flat.png").exitCode, 0);
    ASSERT_EQ(run(other, "--headless --frames 2 --screenshot own.png").exitCode, 0);
    // The relative path is resolved from the working folder, other/, whose sibling is flat/.
    const ProgramRun chosen = run(other, "--headless --frames 2 --screenshot chosen.png --texture ../flat/QM_VOLK.bmp");
    ASSERT_EQ(chosen.exitCode, 0) << chosen.output;
    EXPECT_EQ(chosen.lines(), 1u) << chosen.output;
    const ZuImage flat = readPng(folder + "/flat.png");
    // own.png was drawn from a folder without a bitmap, so it shows the texture found beside the
    // program; a difference proves that the flat one took precedence.
    EXPECT_FALSE(flat.pixels == readPng(other + "/own.png").pixels) << "the working folder's bitmap was used";
    EXPECT_TRUE(flat.pixels == readPng(other + "/chosen.png").pixels) << "--texture names the bitmap";
}

// Each case: shell commands run first in the folder, the arguments, the exit code, a part of the messages,
// whether frames were drawn, and the folder's entries afterwards. Special files are refused before the
// first frame and never waited on; a screenshot is written whole or not at all, and through a link.
TEST(Program, SpecialFilesLinksAndFailedWritesAreHandledBeforeAndAfterTheFrames) {
    std::string longFolder = "d";  // 300 characters and more, in folders of names of 60
    for (int i = 0; i < 5; ++i) longFolder += "/" + std::string(60, char('e' + i));
    const struct {
        std::string before;
        std::string arguments;
        int exitCode;
        std::string message;
        bool draws;
        std::string entries;  // names, sorted, one space apart
    } cases[] = {
        {"mkfifo fifo.png", "--headless --frames 1 --screenshot fifo.png", 1,
         "fifo.png: is a FIFO, not a regular file, so no screenshot could be written; nothing was drawn\n", false,
         "fifo.png"},
        {"mkfifo fifo.bmp", "--headless --frames 1 --texture fifo.bmp", 1,
         "--texture fifo.bmp: is a FIFO, not a regular file; nothing was drawn\n", false, "fifo.bmp"},
        {"", "--headless --frames 1 --texture missing.bmp", 1,
         "--texture missing.bmp: No such file or directory; nothing was drawn\n", false, ""},
        {"ln -s made.png link.png", "--headless --frames 1 --screenshot link.png", 0, ", screenshot link.png\n", true,
         "link.png made.png"},
        {"printf old >old.bmp; ulimit -f 8", "--headless --frames 1 --screenshot old.bmp", 1,
         "old.bmp: cannot write BMP file: File too large\n", true, "old.bmp"},
        {"", "--headless --frames 1 --screenshot " + longFolder + "/x.png", 1,
         longFolder + "/x.png: the directory " + longFolder + " does not exist, so no screenshot could be written; "
         "nothing was drawn\n", false, ""},
    };
    for (const auto& c : cases) {
        const std::string folder = freshFolder();
        const ProgramRun result = run(folder, c.arguments, kProgram, kBounded, c.before.empty() ? "" : c.before + ";");
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
        EXPECT_EQ(result.drew(), c.draws) << c.arguments << "\n" << result.output;
        std::string entries;
        std::vector<std::string> names;
        for (const fs::directory_entry& left : fs::directory_iterator(folder)) names.push_back(left.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) entries += (entries.empty() ? "" : " ") + name;
        EXPECT_EQ(entries, c.entries) << c.arguments;
        if (c.before.rfind("printf old", 0) == 0) {
            std::ifstream kept(folder + "/old.bmp");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "old")
                << "the file that was there is left as it was";
        }
        if (c.before.rfind("ln -s", 0) == 0) {
            EXPECT_TRUE(fs::is_symlink(folder + "/link.png")) << "the link stays";
        }
    }
}

// Each case: the redirections of the program's streams, the arguments, and the exit code. Output that cannot
// be written makes the code 1 and adds no message; a reader that goes away does not end the run early.
TEST(Program, TheExitCodeTellsWhetherTheOutputReachedStandardOutput) {
    const struct {
        const char* arguments;
        const char* pipe;
        int exitCode;
    } cases[] = {
        {"--headless --frames 1 >&-", "", 1},
        {"--headless --frames 1 >/dev/full", "", 1},
        {"--help >/dev/full", "", 1},
        {"--version >&-", "", 1},
        {"--headless --frames 1 <&- >/dev/null", "", 0},
        {"--headless --frames 20 --screenshot piped.png", "| head -c0", 1},
    };
    for (const auto& c : cases) {
        const std::string folder = freshFolder();
        const std::string emulator = *ZU_DEMO_EMULATOR ? "'" ZU_DEMO_EMULATOR "' " : "";
        const std::string command = "cd '" + folder + "' && { env " + kBounded + " " + emulator + "'" + kProgram +
                                    "' " + c.arguments + " 2>err.txt; echo $? >rc.txt; } " + c.pipe;
        ASSERT_EQ(std::system(command.c_str()) == -1, false);
        std::ifstream rc(folder + "/rc.txt"), err(folder + "/err.txt");
        int code = -1;
        rc >> code;
        const std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_EQ(code, c.exitCode) << c.arguments << " " << c.pipe << "\n" << errors;
        EXPECT_EQ(errors, "") << c.arguments;
        if (*c.pipe) {
            EXPECT_EQ(readPng(folder + "/piped.png").width, 640) << "the run went on to its screenshot";
        }
    }
}

TEST(Program, TheRateIsTheFramesOverTheTimeTheyTook) {
    // Four frames at no more than 20 a second take at least four twentieths of a second: at most 20.0.
    const ProgramRun result = run(freshFolder(), "--headless --frames 4 --max-fps 20 --screenshot r.png");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const size_t at = result.output.find(": 4 frames, ");
    ASSERT_NE(at, std::string::npos) << result.output;
    const double rate = std::stod(result.output.substr(at + 12));
    EXPECT_LE(rate, 20.0) << result.output;
    EXPECT_GT(rate, 10.0 / ZU_TIME_SCALE) << result.output;
}

// An installed layout in scratch folders: the program in bin/, its texture in share/zindrel/.
TEST(Program, WithNoTextureAnywhereOneMessageNamesEveryPlaceAndTheDemoGoesOn) {
    const std::string root = freshFolder();
    const std::string bin = freshFolder("bin"), work = freshFolder("work");
    fs::copy_file(kProgram, bin + "/zindrel");
    fs::create_directory(work + "/QM_VOLK.bmp");
    const ProgramRun bare = run(work, "--headless --frames 2 --screenshot bare.png", bin + "/zindrel");
    ASSERT_EQ(bare.exitCode, 0) << bare.output;
    std::string expected = "zindrel: no texture could be read, so the pyramids are drawn untextured; tried:\n"
                           "  ./QM_VOLK.bmp: is a directory, not a file\n"
                           "  " + bin + "/QM_VOLK.bmp: No such file or directory\n"
                           "  " + root + "/share/zindrel/QM_VOLK.bmp: No such file or directory\n";
    EXPECT_EQ(bare.output.substr(0, expected.size()), expected) << bare.output;
    EXPECT_NE(bare.output.find(": 2 frames, "), std::string::npos) << bare.output;

    fs::create_directories(root + "/share/zindrel");
    fs::copy_file(kTexture, root + "/share/zindrel/QM_VOLK.bmp");
    fs::remove(work + "/QM_VOLK.bmp");
    const ProgramRun installed = run(work, "--headless --frames 2 --screenshot installed.png", bin + "/zindrel");
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_EQ(installed.lines(), 1u) << installed.output;
    EXPECT_FALSE(readPng(work + "/installed.png").pixels == readPng(work + "/bare.png").pixels);

    // Something that is there but cannot be read is passed over, never waited on, and named.
    const ProgramRun passed = run(work, "--headless --frames 2 --screenshot passed.png", bin + "/zindrel", kBounded,
                                  "mkfifo QM_VOLK.bmp;");
    ASSERT_EQ(passed.exitCode, 0) << passed.output;
    EXPECT_EQ(passed.output.substr(0, passed.output.find("zindrel (headless)")),
              "zindrel: passed over ./QM_VOLK.bmp (is a FIFO, not a regular file); the texture is " + root +
                  "/share/zindrel/QM_VOLK.bmp\n");
    EXPECT_TRUE(readPng(work + "/passed.png").pixels == readPng(work + "/installed.png").pixels);
    fs::remove(work + "/QM_VOLK.bmp");

    // A bitmap the user named must be read: one that cannot be is refused before the first frame.
    const ProgramRun named = run(work, "--headless --frames 1 --texture .", bin + "/zindrel");
    EXPECT_EQ(named.exitCode, 1) << named.output;
    EXPECT_EQ(named.output, bin + "/zindrel: --texture .: is a directory, not a file; nothing was drawn\n");
}
