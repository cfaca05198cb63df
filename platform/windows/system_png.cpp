// Windows: PNG through the Windows Imaging Component: a memory stream, the PNG encoder, one 24-bit frame.
#include "platform/windows/system_png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool fail(std::string* error, const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", step, static_cast<unsigned long>(result));
    *error = text;
    return false;
}

}  // namespace

bool ZuWriteSystemPng(std::FILE* file, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      std::string* error) {
    const ComUse com;
    if (FAILED(com.result) && com.result != RPC_E_CHANGED_MODE) return fail(error, "COM", com.result);

    Held<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) return fail(error, "the imaging component", hr);
    // The encoder writes into memory; the bytes then go to the file the caller opened.
    Held<IStream> memory;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.out());
    Held<IWICStream> stream;
    if (SUCCEEDED(hr)) hr = factory->CreateStream(stream.out());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromIStream(memory.p);
    if (FAILED(hr)) return fail(error, "a memory stream", hr);
    Held<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (FAILED(hr)) return fail(error, "the PNG encoder", hr);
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
    if (FAILED(hr)) return fail(error, "encoding the image", hr);
    HGLOBAL bytes = nullptr;
    STATSTG size{};
    hr = GetHGlobalFromStream(memory.p, &bytes);
    if (SUCCEEDED(hr)) hr = memory->Stat(&size, STATFLAG_NONAME);
    if (FAILED(hr)) return fail(error, "reading the encoded image", hr);
    const void* data = GlobalLock(bytes);
    const size_t count = size_t(size.cbSize.QuadPart);
    const bool written = data && std::fwrite(data, 1, count, file) == count;
    if (data) GlobalUnlock(bytes);
    if (!written) *error = std::strerror(errno);
    return written;
}
