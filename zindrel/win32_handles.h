// The handle types of the desktop calls without the calls themselves: what the device record holds, so
// that the renderer's headers bring no more of the desktop interface into a user's build than that.
#pragma once

#ifdef _WIN32

// The system's own handle types, declared as its headers declare them (with STRICT, their default), so that
// this header needs no system header and agrees with one included before or after it.
struct HWND__;
struct HDC__;
struct HBITMAP__;
typedef HWND__* HWND;
typedef HDC__* HDC;
typedef HBITMAP__* HBITMAP;
typedef void* HGDIOBJ;

#else

// Opaque handles: each kind is its own pointer type, so they cannot be mixed up. Only the four the device
// record holds; the program's own window calls declare the others.
struct ZuWindowObject;
struct ZuDcObject;
struct ZuGdiObject;
typedef ZuWindowObject* HWND;
typedef ZuDcObject* HDC;
typedef ZuGdiObject* HGDIOBJ;
typedef ZuGdiObject* HBITMAP;

#endif
