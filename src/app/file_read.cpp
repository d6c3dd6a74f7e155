/*
 * Reads a whole file into memory after checking its kind and size on the opened descriptor.
 * readFileAtMost reports which case it met, and readRegularFile turns that outcome into the bytes
 * or a message for the user.
 */
#include "app/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/file_write.hpp"

namespace app {

FileRead readFileAtMost(const std::string& path, size_t maxBytes) {
    FileRead out;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its kind can
    // be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        if (out.error == ENOENT) out.outcome = FileRead::Outcome::Missing;
        return out;
    }
    struct stat st {};
    // fstat asks about the open descriptor, not the path, so the file checked is the very file
    // read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.outcome = FileRead::Outcome::NotRegular;
    } else if (uint64_t(st.st_size) > maxBytes) {
        out.regular = true;
        out.outcome = FileRead::Outcome::TooLarge;
    } else {
        out.regular = true;
        std::string data(size_t(st.st_size), '\0');
        size_t got = 0;
        // read may return fewer bytes than asked, so the loop goes on until the size from fstat is
        // reached. A file that shrank meanwhile ends it early with n == 0; the outcome then stays
        // Failed and data stays empty.
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == data.size()) {
            out.outcome = FileRead::Outcome::Read;
            out.data = std::move(data);
        }
    }
    ::close(fd);
    return out;
}

eth::Result<std::string> readRegularFile(const std::string& path, size_t maxBytes) {
    FileRead r = readFileAtMost(path, maxBytes);
    switch (r.outcome) {
        case FileRead::Outcome::Read: return std::move(r.data);
        case FileRead::Outcome::NotRegular: return eth::fail("不是普通文件");
        case FileRead::Outcome::TooLarge: return eth::fail("文件过大");
        case FileRead::Outcome::Missing: return eth::fail(fileErrorText("文件无法读取", r.error));
        case FileRead::Outcome::Failed: break;
    }
    // error is set only by a failed open. After a failure in the middle of reading it is 0, and
    // the text gives no cause.
    return eth::fail(r.error ? fileErrorText("文件无法读取", r.error) : "文件无法读取");
}

}  // namespace app
