// Platform layer: the files the program reads and writes: regular files only, opened without waiting on a
// FIFO, a device or a socket, and new files written whole or not at all.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Opens path (UTF-8) for binary reading when it names a regular file, links followed, and never waits on a
// FIFO, a device or a socket to do so. Null otherwise, with the reason in *reason (when not null): "is a
// directory, not a file", "is a FIFO, not a regular file" and the like, or the system's own.
std::FILE* ZuOpenRegularFile(const char* path, std::string* reason);

// Whether a new file can be put at path, found before anything is drawn and without creating or removing
// anything: the file a link there leads to (or would make, for a dangling one) is a writable regular file or
// none, and its folder exists and is writable. False with the reason in *reason (when not null).
bool ZuCheckWritableFile(const char* path, std::string* reason);

// Writes a new file at path: write fills a temporary file beside the file path leads to (links followed, so
// a link keeps pointing to the new file), which is flushed to the disk and only then renamed over it. On
// any failure (write returns false, a full disk, a file-size limit; SIGTERM or SIGINT on the way out) the
// temporary file is removed and whatever was at path is left as it was. An existing file's permissions carry
// over to the new one; one that is not writable is refused, as writing into it would be. Failures give false
// and "what: detail" in *reason (when not null), where write gives its own detail and the system's reason
// serves otherwise.
bool ZuReplaceFile(const char* path, const char* what,
                   const std::function<bool(std::FILE* file, std::string* detail)>& write, std::string* reason);

// The system's reason for the last failed call (errno), as text.
std::string ZuSystemReason(int error);
