#include "app/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/file_write.hpp"

namespace app {

eth::Result<std::string> readRegularFile(const std::string& path, size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return eth::fail(fileErrorText("文件无法读取", errno));
    struct stat st {};
    eth::Result<std::string> out = eth::fail("文件无法读取");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out = eth::fail("不是普通文件");
    } else if (uint64_t(st.st_size) > maxBytes) {
        out = eth::fail("文件过大");
    } else {
        std::string data(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == data.size()) out = std::move(data);
    }
    ::close(fd);
    return out;
}

}  // namespace app
