// File helpers for the engine's readers and writers: little-endian words, remaining-size
// checks, opening only regular files, bounded reads, and saving through a temporary file.
#pragma once
#include <cstdio>

class FXMemory;

bool fxReadInt32(FILE* f, int* v);  // false (and *v = 0) when four bytes can't be read
bool fxWriteInt32(FILE* f, int v);
// Bytes between the current position and the end of the file; -1 when the stream can't
// tell (a pipe, a device, a socket). A regular file always tells, however much of it has
// been read. The position is left unchanged.
long long fxFileRemaining(FILE* f);
// Whether a record of the given byte size may still be in the file: false when the stream
// knows it holds fewer bytes. Records up to 64 KiB and unseekable streams always pass
// (measuring costs system calls; their reads simply come up short at the end). Readers that
// allocate for a record on an unseekable stream read it with fxReadGrowing.
bool fxFileMayHold(FILE* f, long long bytes);

// The block by which readers of streams that can't tell their size grow: a count or length
// read from such a stream is never believed beyond this many bytes ahead of the data.
#define FX_STREAM_BLOCK 65536

// Opens path for reading ("rb") when it is a regular file (a symlink to one is followed). A
// FIFO, device, directory or socket is refused without blocking: the path is checked before
// opening, opened so that a FIFO cannot block, and the opened file is checked again. Null,
// with an err line naming who and the path, otherwise.
FILE* fxOpenRegular(const char* path, const char* who);

// Opens path to be written from its start, as a log of the user's own: created (mode 0600)
// when missing, never through a symbolic link, and only when it is a regular file that
// belongs to the process's user and has no other hard link; its old content is dropped only
// after those checks. Null, with an err line naming who, the path and the reason, otherwise.
FILE* fxOpenOwnFileForWriting(const char* path, const char* who);

// The largest text file (MTL, OBJ, settings) the text readers take: 64 MiB.
#define FX_TEXT_FILE_LIMIT (64LL << 20)

// Reads the whole regular file at path into out (itemSize 1, count = bytes read, one zero
// byte kept behind the last one). Refuses (false, out empty, an err line naming who and the
// path) what fxOpenRegular refuses, and files larger than limit bytes, also when a file
// grows beyond it while being read. Reading stops at the file's real end.
bool fxReadFileLimited(const char* path, long long limit, const char* who, FXMemory* out);

// Reads exactly bytes bytes from f into out (itemSize 1, count = bytes). When the stream
// can't tell its size, storage grows geometrically with the data that really arrives,
// starting from FX_STREAM_BLOCK, so a length no data backs never allocates more than about
// twice what arrived. False (out empty) when the stream ends first or bytes is negative.
bool fxReadGrowing(FILE* f, long long bytes, FXMemory* out);

// Saving a file safely: the data goes to a temporary file beside the real target (symlinks
// are followed to it), which Commit renames over the target, so a failed save leaves the old
// file untouched and a symlink keeps pointing where it did. An existing target that is not a
// regular file (a FIFO, a device node, a directory, a socket) is refused, never replaced. The
// target keeps its permissions (a new file gets the usual ones for the user's umask).
class FXSafeSave {
public:
    FXSafeSave();
    ~FXSafeSave();  // aborts an uncommitted save
    FXSafeSave(const FXSafeSave&) = delete;
    FXSafeSave& operator=(const FXSafeSave&) = delete;

    // Resolves the target and creates the temporary file; false with an err line (naming who,
    // "save" when null) when the target can't be saved. A save already begun is aborted first.
    bool Begin(const char* target, const char* who = nullptr);
    FILE* File() const { return file; }
    // Flushes and syncs the data, gives it the target's permissions and renames it over the
    // resolved target. False (an err line, the temporary file removed, the target untouched)
    // when any step fails, including earlier write errors on File().
    bool Commit();
    void Abort();  // closes and removes the temporary file; safe to repeat
    void Destroy() { Abort(); }
    const char* Target() const { return target ? target : ""; }  // the resolved target
    // The temporary file's path, for writers that open files by name (DevIL): they write
    // there instead of File(), then Commit. It ends with the target's extension.
    const char* TempPath() const { return temp ? temp : ""; }

private:
    FILE* file;
    char* target;  // resolved path
    char* temp;
    char* who;
    int mode;  // permissions to give the file; -1: keep what creation gave
};
