// Platform layer: parsing the options of the program.
#include "platform/command_line.h"

#include <cstring>

#include "platform/image_file.h"

namespace {

constexpr uint32_t kMaxThreads = 256;  // the most a device runs

// A whole positive decimal number of at most 32 bits, nothing before or after it.
bool parseCount(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v == 0 || v > UINT32_MAX) return false;
    *value = uint32_t(v);
    return true;
}

}  // namespace

bool ZuParseCommandLine(int argc, const char* const* argv, ZuCommandLine* line, std::string* error) {
    *line = ZuCommandLine();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::string name = arg, value;
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const bool takesValue =
            name == "--frames" || name == "--screenshot" || name == "--max-fps" || name == "--threads";
        if (!takesValue && inlineValue) {
            *error = "option " + name + " takes no value";
            return false;
        }
        if (takesValue && !inlineValue) {
            if (i + 1 >= argc || !argv[i + 1]) {
                *error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (name == "--headless") {
            line->headless = true;
        } else if (name == "--help" || name == "-h") {
            line->help = true;
        } else if (name == "--version") {
            line->version = true;
        } else if (name == "--frames") {
            if (!parseCount(value, &line->frames)) {
                *error = "--frames needs a whole number from 1 to 4294967295, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--max-fps") {
            if (!parseCount(value, &line->maxFps)) {
                *error = "--max-fps needs a whole number from 1 to 4294967295, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--threads") {
            if (value != "0" && (!parseCount(value, &line->threads) || line->threads > kMaxThreads)) {
                *error = "--threads needs a whole number from 0 (one per processor) to " +
                         std::to_string(kMaxThreads) + ", not \"" + value + "\"";
                return false;
            }
            if (value == "0") line->threads = 0;
        } else if (name == "--screenshot") {
            if (value.empty()) {
                *error = "--screenshot needs a file name";
                return false;
            }
            line->screenshot = value;
        } else {
            *error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

std::string ZuUsage(const char* program, bool headless) {
    const std::string name = program && *program ? program : "zindrel";
    const bool png = ZuCanWriteImageFormat(ZuImageFormat::png);
    std::string text = "Usage: " + name + " [options]\n";
    if (headless) {
        text += "Draws the spinning pyramids in a window, or headless when no display is available\n"
                "(then 720 frames and the screenshot zindrel.png unless told otherwise).\n"
                "  --headless         draw without a display\n";
    } else {
        text += "Draws the spinning pyramids in a window.\n";
    }
    text += "  --frames N         close the window after N frames\n";
    text += png ? "  --screenshot FILE  write the last frame to FILE (PNG, or BMP for a .bmp name)\n"
                : "  --screenshot FILE  write the last frame to FILE, a BMP file (a name ending in .bmp)\n";
    text += "  --max-fps N        draw no more than N frames a second\n"
            "  --threads N        draw on N threads, 0 for one per processor (default " +
            std::to_string(ZuDemoThreads) + ")\n"
            "  --help             show this text\n"
            "  --version          show the version\n";
    return text;
}
