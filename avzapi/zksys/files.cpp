// The file layer: the mode table, exclusive temporary files and bounded transfers.
#include "zksys/files.h"

#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The fopen mode of a file mode (with "b" under the binary bit), or null when the mode is not
// in the table.
const char *modeText(uint16_t mode) {
    // The binary bit lies above the four bits that select the row, so 0x16 is row 6 with binary
    // added and gives "wb".
    const bool binary = (mode & ZKIFILE_BINARY) != 0;
    switch (mode & 0xF) {
        case 1:
            return binary ? "rb" : "r";
        case 3:
        case 10:
        case 11:
            return binary ? "r+b" : "r+";
        case 6:
            return binary ? "wb" : "w";
        case 7:
            return binary ? "w+b" : "w+";
        case 14:
            return binary ? "ab" : "a";
        case 15:
            return binary ? "a+b" : "a+";
        default:
            return nullptr;
    }
}

// Creates `name` only if nothing exists under it and opens it as `text` asks. Errors of the
// exclusive create (the name exists, a link is in the way) leave whatever is there untouched.
FILE *createExclusive(const char *name, uint16_t mode, const char *text) {
    // Only modes 6, 7, 14 and 15 arrive here, since ZKIFileOpenTemp wants the creating bit and
    // modeText rejects the rest that have it. The descriptor's access has to agree with the stream
    // mode passed to fdopen.
    const bool reads = (mode & 0xF) == ZKIFILE_WRITE_READ || (mode & 0xF) == ZKIFILE_APPEND_READ;
    const bool appends = (mode & 0xF) == ZKIFILE_APPEND || (mode & 0xF) == ZKIFILE_APPEND_READ;
#if defined(_WIN32)
    int flags = _O_CREAT | _O_EXCL | (reads ? _O_RDWR : _O_WRONLY);
    if (appends) flags |= _O_APPEND;
    flags |= (mode & ZKIFILE_BINARY) != 0 ? _O_BINARY : _O_TEXT;
    int fd = -1;
    if (_sopen_s(&fd, name, flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) return nullptr;
    FILE *file = _fdopen(fd, text);
    // The file was created by this very call, so it is removed again and does not use up a name.
    // It is closed first because Windows does not normally delete an open file.
    if (file == nullptr) {
        _close(fd);
        _unlink(name);
    }
    return file;
#else
    int flags = O_CREAT | O_EXCL | O_CLOEXEC | (reads ? O_RDWR : O_WRONLY);
    if (appends) flags |= O_APPEND;
    // 0600 limits access to the owner from the moment the file exists; the umask can only take
    // bits away.
    const int fd = ::open(name, flags, 0600);
    if (fd < 0) return nullptr;
    FILE *file = ::fdopen(fd, text);
    if (file == nullptr) {
        ::close(fd);
        ::unlink(name);
    }
    return file;
#endif
}

}  // namespace

extern "C" {

FILE *ZKIFileOpen(const char *path, uint16_t mode) {
    const char *text = modeText(mode);
    if (path == nullptr || text == nullptr) return nullptr;
    return std::fopen(path, text);
}

FILE *ZKIFileOpenTemp(char *name, uint16_t mode) {
    const char *text = modeText(mode);
    // Modes 3, 10 and 11 have a table row but lack bit 0x4, so they are refused here.
    if (name == nullptr || text == nullptr || (mode & ZKIFILE_CREATING_BIT) == 0) return nullptr;
    // A failed create moves on to the next number whatever its cause, and `name` is rewritten on
    // each try.
    for (int number = 0; number < ZKI_TEMP_NAME_COUNT; ++number) {
        char built[32];
        std::snprintf(built, sizeof built, "ZKI%05d.TMP", number);
        // "ZKI", five digits and ".TMP" make 12 characters, and the NUL is the 13th byte; 64999
        // still fits in five digits.
        std::memcpy(name, built, ZKI_TEMP_NAME_SIZE);
        FILE *file = createExclusive(name, mode, text);
        if (file != nullptr) return file;
    }
    name[0] = '\0';
    return nullptr;
}

int32_t ZKIFileSeek(FILE *file, int32_t offset, uint16_t origin) {
    if (file == nullptr) return -1;
    int whence = 0;
    switch (origin) {
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            return 0;
    }
    std::fseek(file, offset, whence);
    // The result is the position that ftell reports, not the outcome of fseek.
    return static_cast<int32_t>(std::ftell(file));
}

uint32_t ZKIFileRead(FILE *file, void *buffer, uint32_t count) {
    // A count of 65535 or more is refused outright, not shortened; 65534 is the largest accepted.
    if (file == nullptr || buffer == nullptr || count >= ZKI_FILE_MAX_TRANSFER) return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, count, file));
}

uint32_t ZKIFileWrite(FILE *file, const void *buffer, uint32_t count) {
    if (file == nullptr || buffer == nullptr || count >= ZKI_FILE_MAX_TRANSFER) return 0;
    return static_cast<uint32_t>(std::fwrite(buffer, 1, count, file));
}

void ZKIFileClose(FILE *file) {
    if (file != nullptr) std::fclose(file);
}

int ZKIFileEOF(FILE *file) {
    // A null file counts as ended, so a loop that reads until the end stops. For a real one, feof
    // turns non-zero only after a read has run into the end.
    return file != nullptr ? std::feof(file) : 1;
}

int ZKIFileDelete(const char *path) {
    return path != nullptr && std::remove(path) == 0 ? 1 : 0;
}

}  // extern "C"
