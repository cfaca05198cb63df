// Process entry: the options, the checks the entries share, and the places the demo looks for its texture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/data_files.h"
#include "platform/entry.h"

namespace {

// Puts a program name in front of the arguments, so a row lists only what a user would type after
// it; parse({}) hands the parser an argument count of 1. The vector is taken by value, so the
// insertion never reaches the caller's row.
bool parse(std::vector<const char*> args, ZuCommandLine* line, std::string* error) {
    args.insert(args.begin(), "zindrel");
    return ZuParseCommandLine(int(args.size()), args.data(), line, error);
}

}  // namespace

TEST(CommandLine, AcceptsEveryOptionInBothSpellings) {
    ZuCommandLine line;
    std::string error;
    // One call mixes "--name value" with "--name=value", so a value taken from the next argument
    // must not upset the option after it.
    ASSERT_TRUE(parse({"--headless", "--frames", "12", "--screenshot=shot.bmp", "--max-fps=60", "--texture", "t.bmp"},
                      &line, &error))
        << error;
    EXPECT_TRUE(line.headless);
    EXPECT_FALSE(line.window);
    EXPECT_EQ(line.frames, 12u);
    EXPECT_EQ(line.screenshot, "shot.bmp");
    EXPECT_EQ(line.maxFps, 60u);
    EXPECT_EQ(line.texture, "t.bmp");
    EXPECT_EQ(line.threads, ZuDemoThreads);
    ASSERT_TRUE(parse({"--threads", "0"}, &line, &error)) << error;
    EXPECT_EQ(line.threads, 0u);
    ASSERT_TRUE(parse({"--threads=256"}, &line, &error)) << error;
    EXPECT_EQ(line.threads, 256u);
    // The same line object has been through earlier parses that set headless, 12 frames and a
    // screenshot name. Finding the defaults here shows that a parse starts afresh and does not add
    // to what the object held.
    ASSERT_TRUE(parse({}, &line, &error));
    EXPECT_FALSE(line.headless);
    EXPECT_EQ(line.frames, 0u);
    EXPECT_EQ(line.screenshot, "");
    EXPECT_EQ(line.texture, "");
    ASSERT_TRUE(parse({"--window", "--texture=a b.bmp", "-h"}, &line, &error)) << error;
    EXPECT_TRUE(line.window);
    EXPECT_EQ(line.texture, "a b.bmp");
    EXPECT_TRUE(line.help);
    // 4294967295 is the largest 32-bit unsigned value, the top of the range for --frames. --help
    // does not end the parse either: the --version after it is still recorded.
    ASSERT_TRUE(parse({"--frames", "4294967295", "--help", "--version"}, &line, &error));
    EXPECT_EQ(line.frames, 4294967295u);
    EXPECT_TRUE(line.help);
    EXPECT_TRUE(line.version);
    // Leading zeros count for nothing, however many there are.
    ASSERT_TRUE(parse({"--frames", "00000000003", "--threads=000000000000256"}, &line, &error)) << error;
    EXPECT_EQ(line.frames, 3u);
    EXPECT_EQ(line.threads, 256u);
}

TEST(CommandLine, SizeIsWidthByHeightFromOneTo8192ASide) {
    ZuCommandLine line;
    std::string error;
    ASSERT_TRUE(parse({}, &line, &error));
    EXPECT_EQ(line.size.width, 640);
    EXPECT_EQ(line.size.height, 480);
    struct Good {
        const char* value;
        int32_t width, height;
    } good[] = {{"1920x1080", 1920, 1080}, {"1x1", 1, 1}, {"8192X16", 8192, 16}, {"7x3", 7, 3}, {"0640x0480", 640, 480}};
    // The rows take in both ends of the range, 1 and 8192, and a capital X as separator. Leading
    // zeros do not mean octal: 0640 must give 640, not 416.
    for (const Good& g : good) {
        ASSERT_TRUE(parse({"--size", g.value}, &line, &error)) << g.value << ": " << error;
        EXPECT_EQ(line.size.width, g.width) << g.value;
        EXPECT_EQ(line.size.height, g.height) << g.value;
    }
    ASSERT_TRUE(parse({"--size=320x200"}, &line, &error)) << error;
    EXPECT_EQ(line.size.width, 320);
    // Each value breaks one part of the form: a side of 0 or above 8192, a missing side, a sign, a
    // third side, another separator, a blank or an exponent. The message quotes the value as
    // typed, so the empty one ends in two bare quotes.
    for (const char* bad : {"0x5", "5x0", "9000x10", "10x8193", "abc", "", "x", "640", "640x", "x480", "-1x5",
                            "640x480x2", "640*480", " 640x480", "640 x 480", "1e3x5"}) {
        EXPECT_FALSE(parse({"--size", bad}, &line, &error)) << bad;
        EXPECT_EQ(error, "--size needs WIDTHxHEIGHT, each side a whole number from 1 to 8192, not \"" +
                             std::string(bad) + "\"");
    }
    // With no argument left to read, the message differs from the one for an empty value, which
    // was given and failed the form.
    EXPECT_FALSE(parse({"--size"}, &line, &error));
    EXPECT_EQ(error, "option --size needs a value");
    EXPECT_NE(ZuUsage("zindrel").find("--size WxH"), std::string::npos);
}

TEST(CommandLine, RejectsBadOptionsAndValues) {
    // Each row is a whole command line. 4294967296 is one past the 32-bit range and would wrap to
    // 0, the value that stands for no --frames at all, so it has to be refused, also behind
    // leading zeros. Zero is refused for --frames and --max-fps but allowed for --threads, whose
    // upper end is 256. --headless and --window are each valid but exclude one another.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"extra"}, {"--frames"}, {"--frames", "0"}, {"--frames", "-3"}, {"--frames", "12x"},
        {"--frames", "4294967296"}, {"--frames="}, {"--max-fps", "0"}, {"--max-fps", " 5"}, {"--screenshot"},
        {"--screenshot="}, {"--headless=1"}, {"--texture"}, {"--texture="}, {"--window=yes"},
        {"--headless", "--window"}, {"--Frames", "3"}, {"-frames", "3"}, {"--threads"}, {"--threads", "257"},
        {"--threads", "-1"}, {"--threads=00x"}, {"--frames", "000000000004294967296"},
        {"--threads", "0000000000257"}, {"--frames", "99999999999999999999999"},
    };
    for (const auto& args : bad) {
        // Fresh objects for every row: a message left by the row before would otherwise satisfy
        // the check that error is not empty.
        ZuCommandLine line;
        std::string error;
        EXPECT_FALSE(parse(args, &line, &error)) << args[0] << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(error, "");
    }
    const std::string usage = ZuUsage("zindrel");
    // Built from the constant, so the usage text has to follow when the default thread count
    // changes.
    const std::string threadsDefault = "(default " + std::to_string(ZuDemoThreads) + ")";
    for (const char* shown : {"--max-fps N", "--texture FILE", "--window", "--max-fps 60", "--threads N",
                              threadsDefault.c_str()}) {
        EXPECT_NE(usage.find(shown), std::string::npos) << shown;
    }
}

// The check returns -1 when the program may go on, and otherwise the exit code, here 2. The flag
// in the traits says whether the platform can run headless, and the usage text takes the same flag
// to decide whether to list the option.
TEST(CommandLine, EntryRefusesBeforeTheFirstFrameWhatThePlatformCannotDo) {
    const ZuEntryTraits windowOnly{"Windows", false};
    const ZuEntryTraits withHeadless{"Linux", true};
    ZuCommandLine line;
    std::string error;
    ASSERT_TRUE(parse({"--headless"}, &line, &error));
    EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, windowOnly), 2);
    EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, withHeadless), -1);
    // This parse also clears the headless flag set above, without which windowOnly would answer 2
    // again. The capital extension shows that the check on screenshot names ignores case.
    ASSERT_TRUE(parse({"--screenshot", "shot.BMP", "--frames", "3"}, &line, &error));
    EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, windowOnly), -1);
    EXPECT_EQ(ZuUsage("zindrel", false).find("--headless"), std::string::npos);
    EXPECT_NE(ZuUsage("zindrel", true).find("--headless"), std::string::npos);

    const char* argv[] = {"zindrel", "--frames", "3", "--screenshot=a b.bmp"};
    // The program name is skipped and the rest joined with single spaces, without quotes around
    // the argument that contains a blank.
    EXPECT_EQ(ZuEntryJoinArguments(4, argv), "--frames 3 --screenshot=a b.bmp");
    EXPECT_EQ(ZuEntryJoinArguments(1, argv), "");
}

TEST(CommandLine, ScreenshotNamesOfOtherFormatsAreRefusedBeforeTheFirstFrame) {
    const ZuEntryTraits desktop{"Linux", true};
    // Only the end of the name counts: shot.png.txt is refused although .png occurs in it, and a
    // name with no extension gets no default.
    for (const char* name : {"shot.jpg", "shot", "shot.png.txt"}) {
        ZuCommandLine line;
        line.screenshot = name;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, desktop), 2) << name;
        // Reading the captured text also ends the capture, so each pass must do this once before
        // the next one starts a new capture.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("zindrel: ") + name +
                      ": screenshots are written as PNG or BMP; give a name ending in .png or .bmp\n");
    }
}

TEST(DataFiles, TheWorkingFolderFirstThenBesideTheProgramThenTheShareFolders) {
    const struct {
        const char* executable;
        const char* installed;
        std::vector<std::string> places;
    } cases[] = {
        {"/opt/z/bin", "/usr/local/share/zindrel",
         {"./QM_VOLK.bmp", "/opt/z/bin/QM_VOLK.bmp", "/opt/z/share/zindrel/QM_VOLK.bmp",
          "/usr/local/share/zindrel/QM_VOLK.bmp"}},
        // Installed where it was configured to be: the two share folders are one.
        {"/usr/local/bin", "/usr/local/share/zindrel",
         {"./QM_VOLK.bmp", "/usr/local/bin/QM_VOLK.bmp", "/usr/local/share/zindrel/QM_VOLK.bmp"}},
        // The executable's folder unknown, no installed folder.
        {"", "", {"./QM_VOLK.bmp"}},
        {"", "/usr/share/zindrel", {"./QM_VOLK.bmp", "/usr/share/zindrel/QM_VOLK.bmp"}},
    };
    for (const auto& c : cases) {
        // The share folder is given relative to the executable's folder and comes back resolved:
        // /opt/z/bin with ../share/zindrel gives /opt/z/share/zindrel. With that folder unknown,
        // both places derived from it drop out.
        EXPECT_EQ(ZuDataFilePlaces("QM_VOLK.bmp", c.executable, "../share/zindrel", c.installed), c.places)
            << c.executable << " " << c.installed;
    }
    // Started from the executable's own folder, that folder is not tried twice.
    const std::string here = std::filesystem::current_path().string();
    // The two spellings of the folder, "." and its absolute path, must be recognised as one; the
    // relative form, which comes first, is kept.
    EXPECT_EQ(ZuDataFilePlaces("QM_VOLK.bmp", here, "", ""), std::vector<std::string>{"./QM_VOLK.bmp"});
}

TEST(DataFiles, TheEntryHandsTheAppTheTextureOptionAloneOrTheSearch) {
    ZuCommandLine line;
    // A texture named by the user is the whole list, so a mistyped name cannot fall back to the
    // demo's own bitmap.
    line.texture = "mine.bmp";
    ZuEntrySetTexturePlaces(line, "/opt/z/bin");
    EXPECT_EQ(ZuTexturePlaces(), std::vector<std::string>{"mine.bmp"});
    line.texture.clear();
    // The second call replaces the list and does not append to it, or mine.bmp would still come
    // first.
    ZuEntrySetTexturePlaces(line, "/opt/z/bin");
    // At least three, since an installed share folder may follow them; the assertion also guards
    // the indexing below.
    ASSERT_GE(ZuTexturePlaces().size(), 3u);
    EXPECT_EQ(ZuTexturePlaces()[0], "./QM_VOLK.bmp");
    EXPECT_EQ(ZuTexturePlaces()[1], "/opt/z/bin/QM_VOLK.bmp");
    EXPECT_EQ(ZuTexturePlaces()[2], "/opt/z/share/zindrel/QM_VOLK.bmp");
}
