// Platform layer: parsing the options of the program.
#include "platform/command_line.h"

#include <algorithm>
#include <cstring>

#include "platform/image_file.h"

namespace {

constexpr uint32_t kMaxThreads = 256;  // the most a device runs
constexpr uint32_t kMaxSide = 8192;     // the widest and tallest frame a device draws

// A whole decimal number from lowest to highest, nothing before or after it; leading zeros count for nothing.
bool parseNumber(const std::string& text, uint32_t lowest, uint32_t highest, uint32_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
        if (v > highest) return false;  // also keeps v far from overflow
    }
    if (v < lowest || v > highest) return false;
    *value = uint32_t(v);
    return true;
}

// A frame size WIDTHxHEIGHT (the x in either case), each side a whole number from 1 to 8192.
bool parseSize(const std::string& text, ZuFrameSize* size) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    uint32_t width = 0, height = 0;
    if (!parseNumber(text.substr(0, x), 1, kMaxSide, &width) || !parseNumber(text.substr(x + 1), 1, kMaxSide, &height)) {
        return false;
    }
    *size = ZuFrameSize{int32_t(width), int32_t(height)};
    return true;
}

// One option: its name, the field it sets (one of the four), its value's name in the usage text and what it
// does. A new option is one more row here and one more field in ZuCommandLine.
struct Option {
    const char* name;
    bool ZuCommandLine::*flag;
    uint32_t ZuCommandLine::*number;
    std::string ZuCommandLine::*text;
    const char* valueName;  // null for a flag
    const char* help;       // null: the screenshot's, which names the formats the build writes
    bool headlessOnly;      // exists where the entry can draw without a display
    uint32_t lowest = 0, highest = 0;  // a number's range
    const char* range = nullptr;       // the range in words, for the message that refuses a value
    bool showsDefault = false;         // the usage text gives the field's default
    ZuFrameSize ZuCommandLine::*size = nullptr;
};

constexpr const char* kCountRange = "from 1 to 4294967295";

// The texture readers take PNG files only where the library reads them.
#ifdef ZU_HAVE_PNG
#define ZU_TEXTURE_FORMATS "(BMP of 24 or 32 bits, or PNG)"
#else
#define ZU_TEXTURE_FORMATS "(BMP of 24 or 32 bits, uncompressed)"
#endif

const Option kOptions[] = {
    {"--headless", &ZuCommandLine::headless, nullptr, nullptr, nullptr, "draw without a display", true},
    {"--window", &ZuCommandLine::window, nullptr, nullptr, nullptr,
     "draw in a window, or fail when there is no display", true},
    {"--frames", nullptr, &ZuCommandLine::frames, nullptr, "N", "stop after N frames (headless: 720 unless told)",
     false, 1, UINT32_MAX, kCountRange},
    {"--screenshot", nullptr, nullptr, &ZuCommandLine::screenshot, "FILE", nullptr, false},
    {"--max-fps", nullptr, &ZuCommandLine::maxFps, nullptr, "N", "draw no more than N frames a second", false, 1,
     UINT32_MAX, kCountRange},
    {"--threads", nullptr, &ZuCommandLine::threads, nullptr, "N", "draw on N threads, 0 for one per processor",
     false, 0, kMaxThreads, "from 0 (one per processor) to 256", true},
    {"--size", nullptr, nullptr, nullptr, "WxH", "draw W × H pixel frames, 1 to 8192 a side (default 640x480)",
     false, 0, 0, nullptr, false, &ZuCommandLine::size},
    {"--texture", nullptr, nullptr, &ZuCommandLine::texture, "FILE",
     "the image on the pyramids in place of QM_VOLK.bmp " ZU_TEXTURE_FORMATS, false},
    {"--help", &ZuCommandLine::help, nullptr, nullptr, nullptr, "show this text", false},
    {"--version", &ZuCommandLine::version, nullptr, nullptr, nullptr, "show the version", false},
};

// Names must match in full, so "--frame" does not find "--frames". The result points into the
// static table; null means no such option.
const Option* findOption(const std::string& name) {
    const std::string wanted = name == "-h" ? "--help" : name;
    for (const Option& option : kOptions) {
        if (wanted == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

bool ZuParseCommandLine(int argc, const char* const* argv, ZuCommandLine* line, std::string* error) {
    *line = ZuCommandLine();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        std::string name = arg, value;
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const Option* option = findOption(name);
        if (!option) {
            *error = "unknown option \"" + arg + "\"";
            return false;
        }
        if (option->flag) {
            if (inlineValue) {
                *error = "option " + name + " takes no value";
                return false;
            }
            line->*option->flag = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc || !argv[i + 1]) {
                *error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (option->number && !parseNumber(value, option->lowest, option->highest, &(line->*option->number))) {
            *error = name + " needs a whole number " + option->range + ", not \"" + value + "\"";
            return false;
        }
        if (option->size && !parseSize(value, &(line->*option->size))) {
            *error = name + " needs WIDTHxHEIGHT, each side a whole number from 1 to 8192, not \"" + value + "\"";
            return false;
        }
        if (option->text) {
            if (value.empty()) {
                *error = name + " needs a file name";
                return false;
            }
            line->*option->text = value;
        }
    }
    if (line->headless && line->window) {
        *error = "--headless and --window cannot both be given";
        return false;
    }
    return true;
}

std::string ZuUsage(const char* program, bool headless) {
    const std::string name = program && *program ? program : "zindrel";
    const bool png = ZuCanWriteImageFormat(ZuImageFormat::png);
    std::string text = "Usage: " + name + " [options]\n";
    if (headless) {
        text += "Draws the spinning pyramids in a window, or headless when no display is available\n"
                "(then 720 frames and the screenshot zindrel.png unless told otherwise).\n";
    } else {
        text += "Draws the spinning pyramids in a window.\n";
    }
    for (const Option& option : kOptions) {
        if (option.headlessOnly && !headless) continue;
        std::string left = std::string(option.name) + (option.valueName ? std::string(" ") + option.valueName : "");
        // Aligns the help at 19 columns, with at least one space after longer entries:
        // "--screenshot FILE" is 17 characters and gets two.
        left.resize(std::max<size_t>(left.size() + 1, 19), ' ');
        const char* help = option.help ? option.help
                           : png       ? "write the last frame to FILE, a .png or .bmp name"
                                       : "write the last frame to FILE, a BMP file (a name ending in .bmp)";
        text += "  " + left + help;
        // Read from a fresh ZuCommandLine, so the text follows the header's default; needs a row
        // whose number is set.
        if (option.showsDefault) text += " (default " + std::to_string(ZuCommandLine().*option.number) + ")";
        text += "\n";
    }
    text += "Keys: W and S move the second pyramid away and nearer, A and D left and right, Z and X up and\n"
            "down. The spin and the moves advance once a frame, so they follow the frame rate: --max-fps 60\n"
            "shows them at a watchable speed.\n";
    return text;
}
