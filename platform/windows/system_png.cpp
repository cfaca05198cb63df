// Windows: PNG through the Windows Imaging Component: a file stream, the PNG encoder, one 24-bit frame.
#include "platform/windows/system_png.h"

#include <cstdio>
#include <vector>

#include "platform/win32.h"

#include <wincodec.h>

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// COM for the calling thread while it lives; an apartment the thread already has is used as it is.
struct ComUse {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComUse() {
        if (SUCCEEDED(result)) CoUninitialize();
    }
};

std::vector<wchar_t> widePath(const char* path) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    std::vector<wchar_t> wide(units > 0 ? size_t(units) : 0);
    if (units > 0) MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units);
    return wide;
}

bool fail(char* error, size_t errorSize, const char* step, HRESULT result) {
    if (error && errorSize > 0) {
        std::snprintf(error, errorSize, "cannot write PNG: %s failed (0x%08lx)", step,
                      static_cast<unsigned long>(result));
    }
    return false;
}

}  // namespace

bool ZuWriteSystemPng(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      char* error, size_t errorSize) {
    const std::vector<wchar_t> wide = widePath(path);
    if (wide.empty()) return fail(error, errorSize, "reading the file name as UTF-8", E_INVALIDARG);
    const ComUse com;
    if (FAILED(com.result) && com.result != RPC_E_CHANGED_MODE) return fail(error, errorSize, "COM", com.result);

    Held<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) return fail(error, errorSize, "the imaging component", hr);
    Held<IWICStream> stream;
    hr = factory->CreateStream(stream.out());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(wide.data(), GENERIC_WRITE);
    if (FAILED(hr)) return fail(error, errorSize, "opening the file", hr);
    Held<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (FAILED(hr)) return fail(error, errorSize, "the PNG encoder", hr);
    Held<IWICBitmapFrameEncode> frame;
    hr = encoder->CreateNewFrame(frame.out(), nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(UINT(width), UINT(height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    // The encoder may offer another format than the one asked for; the rows are written only as they are.
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(hr)) {
        hr = frame->WritePixels(UINT(height), UINT(pitch), UINT(pitch) * UINT(height - 1) + UINT(width) * 3,
                                const_cast<BYTE*>(pixels));
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (FAILED(hr)) return fail(error, errorSize, "encoding the image", hr);
    return true;
}
