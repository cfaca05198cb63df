// A fresh headless platform per test, and a window class that records what it receives.
#include "support/headless_fixture.h"

#include "platform/backend.h"
#include "platform/font.h"
#include "platform/session.h"

// Each test starts on a reset headless backend with a newly started session, an empty queue and an
// empty record, and ends with a count of the windows it left. Messages that reach a window of the
// recording class are appended to this shared vector, which tests read directly or as bare message
// numbers. The class has to be registered before a window is created from it, and teardown
// unregisters it. The shade functions turn pixels and font glyphs into the same letters, so drawn
// text can be compared with expected text.
std::vector<ZuRecordedMessage> zuRecorded;
const char16_t* const zuRecordingClass = u"ZuRecording";

namespace {

LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling, so messages which that handling sends in turn come
    // after the one that caused them.
    zuRecorded.push_back(ZuRecordedMessage{hwnd, message, wParam, lParam});
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void ZuHeadlessTest::SetUp() {
    ZuPlatformUseBackend(ZuHeadlessBackend());
    ZuHeadlessReset();
    ZuSessionSetFrameLimit(0);
    ZuSessionSetMaxFps(0);
    ZuSessionSetCapture(false);
    ZuSessionStart();
    // Drained and cleared after the session start, so nothing from the setup shows up in a test's
    // record. The window count is taken last, so windows that already exist by then are not
    // counted as left behind.
    ZuDrainMessages();
    zuRecorded.clear();
    windowsAtStart_ = ZuHeadlessWindowCount();
}

void ZuHeadlessTest::TearDown() {
    // An EXPECT rather than an ASSERT, so the cleanup below still runs when a window was left.
    EXPECT_EQ(ZuHeadlessWindowCount(), windowsAtStart_) << "the test left a window behind";
    UnregisterClassW(zuRecordingClass, nullptr);
    ZuDrainMessages();
    ZuHeadlessReset();
}

void ZuDrainMessages() {
    MSG msg;
    // Messages are removed without being dispatched, so draining doesn't hand posted ones to a
    // window procedure.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

ATOM ZuRegisterRecordingClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordingProc;
    windowClass.lpszClassName = zuRecordingClass;
    return RegisterClassW(&windowClass);
}

HWND ZuCreateRecordingWindow(int x, int y, int width, int height) {
    return CreateWindowExW(0, zuRecordingClass, u"Recording", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

std::vector<UINT> ZuRecordedMessages() {
    std::vector<UINT> messages;
    for (const ZuRecordedMessage& m : zuRecorded) messages.push_back(m.message);
    return messages;
}

std::vector<std::string> ZuShadeRows(const std::vector<uint8_t>& pixels, int32_t pitch, int32_t x, int32_t y,
                                     int32_t width, int32_t height) {
    std::vector<std::string> rows;
    for (int32_t r = y; r < y + height; ++r) {
        std::string row;
        for (int32_t c = x; c < x + width; ++c) {
            const uint8_t* p = &pixels[size_t(r) * size_t(pitch) + size_t(c) * 3];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                row += '#';
            } else if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) {
                row += '.';
            } else {
                row += '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ZuTextShadeRows(const std::u16string& text) {
    std::vector<std::string> rows(ZuFontCellHeight);
    for (char16_t unit : text) {
        const uint8_t* glyph = ZuFontGlyph(unit);
        for (int r = 0; r < ZuFontCellHeight; ++r) {
            // The highest bit is the leftmost column: a glyph row of 0x81 gives "#......#". Each
            // unit appends its columns to the right of the ones before.
            for (int c = 0; c < ZuFontCellWidth; ++c) rows[size_t(r)] += (glyph[r] >> (7 - c)) & 1 ? '#' : '.';
        }
    }
    return rows;
}
