// Platform layer: UTF-8 and UTF-16 conversions.
#include "platform/text.h"

#include <cstdint>

namespace {

// Converts between UTF-8 and UTF-16 by way of single code points. The decoding loops join and
// check the input units and put kReplacement where they are malformed, so the two append helpers
// receive valid code points and check nothing themselves.
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // Leaves 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence D83D DE00.
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string ZuWideToString(LPCWSTR text, size_t maxLength) {
    std::u16string out;
    if (!text) return out;
    // The bound is tested before the unit is read, so text without a terminator is not read past
    // maxLength. The cut may split a surrogate pair.
    for (size_t i = 0; i < maxLength && text[i]; ++i) out += text[i];
    return out;
}

std::string ZuWideToUtf8(LPCWSTR text, size_t maxLength) {
    std::u16string wide = ZuWideToString(text, maxLength);
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (isHighSurrogate(c) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The length alone ends the input: zero bytes are converted like other ASCII.
std::u16string ZuUtf8ToWide(const char* text, size_t length) {
    std::u16string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        const uint8_t lead = s[i];
        size_t extra = 0;
        char32_t c = 0, least = 0;
        if (lead < 0x80) {
            out += char16_t(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // C0 and C1 are left out because they could only begin overlong forms. The least value
            // catches the longer ones: E0 80 80 decodes to 0, below 0x800.
            extra = 1, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, c = lead & 0x07, least = 0x10000;
        } else {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // Counts the lead byte too, so a complete sequence ends with n equal to extra + 1.
        size_t n = 1;
        while (n <= extra && i + n < length && (s[i + n] & 0xC0) == 0x80) {
            c = (c << 6) | (s[i + n] & 0x3F);
            ++n;
        }
        // Short, overlong, surrogate or out-of-range sequences: the lead byte alone is replaced.
        if (n <= extra || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            appendUtf16(out, kReplacement);
            // The bytes after the lead are examined afresh: E2 82 41 gives two replacements and
            // then the letter A.
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += n;
    }
    return out;
}
