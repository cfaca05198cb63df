// A test fixture that gives every test a fresh headless platform and checks that it leaves no window behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/win32.h"

class ZuHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int32_t windowsAtStart_ = 0;
};

// Removes every waiting message, WM_QUIT included.
void ZuDrainMessages();

// A window class whose procedure records each message it receives and answers through DefWindowProcW.
struct ZuRecordedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
extern std::vector<ZuRecordedMessage> zuRecorded;
extern const char16_t* const zuRecordingClass;  // registered by ZuRegisterRecordingClass
ATOM ZuRegisterRecordingClass();
HWND ZuCreateRecordingWindow(int x = 100, int y = 50, int width = 320, int height = 240);
// The recorded message numbers, in order.
std::vector<UINT> ZuRecordedMessages();

// The picture of a line of text in the built-in font, in the same letters: 16 rows of 8 columns a unit.
std::vector<std::string> ZuTextShadeRows(const std::u16string& text);

// Pixels of a client area or image as rows of "#" (black), "." (white) and "?" (anything else).
std::vector<std::string> ZuShadeRows(const std::vector<uint8_t>& pixels, int32_t pitch, int32_t x, int32_t y,
                                     int32_t width, int32_t height);
