// Process entry: the options, and the built program run headless from the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/entry.h"
#include "support/image_read.h"

namespace {

bool parse(std::vector<const char*> args, ZuCommandLine* line, std::string* error) {
    args.insert(args.begin(), "zindrel");
    return ZuParseCommandLine(int(args.size()), args.data(), line, error);
}

// A scratch folder of the build tree for the running test alone, since tests run in parallel.
std::string scratchFolder() {
    return std::string(ZU_BINARY_DIR) + "/tests/command_line_run/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

struct ProgramRun {
    int exitCode;
    std::string output;  // standard output and standard error together
};

// Runs the built program with the arguments in a scratch folder of the build tree, with the demo's
// texture there or without it.
ProgramRun runProgram(const std::string& arguments, bool withTexture = true) {
    const std::string folder = scratchFolder();
    const std::string texture = withTexture ? "cp '" + std::string(ZU_BINARY_DIR) + "/QM_VOLK.bmp' . && "
                                            : "rm -f QM_VOLK.bmp && ";
    const std::string emulator = *ZU_DEMO_EMULATOR ? "'" ZU_DEMO_EMULATOR "' " : "";
    const std::string command = "mkdir -p '" + folder + "' && cd '" + folder + "' && " + texture + emulator +
                                "'" ZU_DEMO_PROGRAM "' " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string scratch(const char* name) { return scratchFolder() + "/" + name; }

}  // namespace

TEST(CommandLine, AcceptsEveryOptionInBothSpellings) {
    ZuCommandLine line;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--frames", "12", "--screenshot=shot.bmp", "--max-fps=60"}, &line, &error))
        << error;
    EXPECT_TRUE(line.headless);
    EXPECT_EQ(line.frames, 12u);
    EXPECT_EQ(line.screenshot, "shot.bmp");
    EXPECT_EQ(line.maxFps, 60u);
    EXPECT_EQ(line.threads, ZuDemoThreads);
    ASSERT_TRUE(parse({"--threads", "0"}, &line, &error)) << error;
    EXPECT_EQ(line.threads, 0u);
    ASSERT_TRUE(parse({"--threads=256"}, &line, &error)) << error;
    EXPECT_EQ(line.threads, 256u);
    ASSERT_TRUE(parse({}, &line, &error));
    EXPECT_FALSE(line.headless);
    EXPECT_EQ(line.frames, 0u);
    EXPECT_EQ(line.screenshot, "");
    ASSERT_TRUE(parse({"--frames", "4294967295", "--help", "--version"}, &line, &error));
    EXPECT_EQ(line.frames, 4294967295u);
    EXPECT_TRUE(line.help);
    EXPECT_TRUE(line.version);
}

TEST(CommandLine, RejectsBadOptionsAndValues) {
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"extra"}, {"--frames"}, {"--frames", "0"}, {"--frames", "-3"}, {"--frames", "12x"},
        {"--frames", "4294967296"}, {"--frames="}, {"--max-fps", "0"}, {"--max-fps", " 5"}, {"--screenshot"},
        {"--screenshot="}, {"--headless=1"}, {"--threads"}, {"--threads", "257"}, {"--threads", "-1"},
        {"--threads=00x"},
    };
    for (const auto& args : bad) {
        ZuCommandLine line;
        std::string error;
        EXPECT_FALSE(parse(args, &line, &error)) << args[0] << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(error, "");
    }
    EXPECT_NE(ZuUsage("zindrel").find("--max-fps N"), std::string::npos);
    EXPECT_NE(ZuUsage("zindrel").find("--threads N"), std::string::npos);
}

TEST(CommandLine, EntryRefusesBeforeTheFirstFrameWhatThePlatformCannotDo) {
    const ZuEntryTraits windowOnly{"Windows", false};
    const ZuEntryTraits withHeadless{"Linux", true};
    ZuCommandLine line;
    std::string error;
    ASSERT_TRUE(parse({"--headless"}, &line, &error));
    EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, windowOnly), 2);
    EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, withHeadless), -1);
    ASSERT_TRUE(parse({"--screenshot", "shot.BMP", "--frames", "3"}, &line, &error));
    EXPECT_EQ(ZuEntryCheckBeforeFirstFrame("zindrel", line, windowOnly), -1);
    EXPECT_EQ(ZuUsage("zindrel", false).find("--headless"), std::string::npos);
    EXPECT_NE(ZuUsage("zindrel", true).find("--headless"), std::string::npos);

    const char* argv[] = {"zindrel", "--frames", "3", "--screenshot=a b.bmp"};
    EXPECT_EQ(ZuEntryJoinArguments(4, argv), "--frames 3 --screenshot=a b.bmp");
    EXPECT_EQ(ZuEntryJoinArguments(1, argv), "");
}

TEST(CommandLine, HeadlessRunWritesTheScreenshotAndOneSummaryLine) {
    const std::string png = scratch("run.png");
    std::remove(png.c_str());
    const ProgramRun run = runProgram("--headless --frames 4 --screenshot run.png");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(": 4 frames, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("run.png"), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    ZuImage image;
    ASSERT_TRUE(ZuReadPng(png, &image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    const uint8_t* textBackground = &image.pixels[(15 * 640 + 0) * 3];
    const uint8_t* clear = &image.pixels[(100 * 640 + 100) * 3];
    EXPECT_EQ((std::vector<int>{textBackground[0], textBackground[1], textBackground[2]}),
              (std::vector<int>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<int>{clear[0], clear[1], clear[2]}), (std::vector<int>{0xFF, 0, 0}));

    const ProgramRun bmp = runProgram("--headless --frames 1 --screenshot run.bmp");
    ASSERT_EQ(bmp.exitCode, 0) << bmp.output;
    EXPECT_TRUE(ZuReadBmp(scratch("run.bmp"), &image));
}

TEST(CommandLine, AMissingTextureIsOneLineAndTheDemoGoesOn) {
    const ProgramRun run = runProgram("--headless --frames 2 --screenshot bare.png", false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
    EXPECT_NE(run.output.find("QM_VOLK.bmp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(": 2 frames, "), std::string::npos) << run.output;
}

TEST(CommandLine, UsageErrorsExitWithTwoAndOtherFailuresWithOne) {
    const ProgramRun bad = runProgram("--frames nine");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("Usage:"), std::string::npos) << bad.output;
    const ProgramRun help = runProgram("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--screenshot FILE"), std::string::npos);
    const ProgramRun version = runProgram("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("zindrel ", 0), 0u) << version.output;
    const ProgramRun unwritable = runProgram("--headless --frames 1 --screenshot /nonexistent-folder/x.png");
    EXPECT_EQ(unwritable.exitCode, 1) << unwritable.output;
}
