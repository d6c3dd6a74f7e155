/*
 * Replaces or creates a file through a temporary one in the same directory, so that a reader of
 * the target's name finds either the old content or the whole new one. Both public functions go
 * through writeFile and differ in the last step: a rename replaces the target, while a hard link
 * refuses if the name is taken. The order is fixed: write, fsync, close, put in place, then fsync
 * the directory.
 */
#include "app/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace app {

using eth::fail;
using eth::Result;

// An error code not listed here yields what alone, with no cause after it.
std::string fileErrorText(std::string_view what, int err) {
    const char* why = nullptr;
    switch (err) {
        case EACCES:
        case EPERM: why = "没有权限"; break;
        case ENOSPC: why = "磁盘已满"; break;
        case EDQUOT: why = "超出磁盘配额"; break;
        case EROFS: why = "只读文件系统"; break;
        case EEXIST: why = "文件已存在"; break;
        case ENOENT:
        case ENOTDIR: why = "目录不存在"; break;
        case ENAMETOOLONG: why = "文件名过长"; break;
        case EIO: why = "读写错误"; break;
        default: break;
    }
    std::string text(what);
    if (why) text += std::string("：") + why;
    return text;
}

namespace {

// A link is written through to the file it names (links of links followed), so that the link stays.
std::string throughLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    std::error_code ec;
    // The limit of 40 hops ends a cycle of links. A link to a missing file ends the loop as well,
    // and the missing target's path is returned, so the file is created there.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own directory: /a/b pointing to c/d becomes
        // /a/c/d.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

}  // namespace

namespace {
Result<void> writeFile(const std::string& linkOrPath, std::string_view data, unsigned mode, WriteStage* failedAt,
                       bool exclusive, bool* existed = nullptr);
}  // namespace

Result<void> writeFileAtomically(const std::string& linkOrPath, std::string_view data, unsigned mode,
                                 WriteStage* failedAt) {
    return writeFile(linkOrPath, data, mode, failedAt, false);
}

Result<bool> createFileExclusively(const std::string& path, std::string_view data, unsigned mode,
                                   WriteStage* failedAt) {
    bool existed = false;
    auto r = writeFile(path, data, mode, failedAt, true, &existed);
    // existed has to be looked at before r, because a taken name also comes back from writeFile as
    // an error.
    if (existed) return false;
    if (!r) return tl::unexpected(r.error());
    return true;
}

namespace {

Result<void> writeFile(const std::string& linkOrPath, std::string_view data, unsigned mode, WriteStage* failedAt,
                       bool exclusive, bool* existed) {
    const std::string path = exclusive ? linkOrPath : throughLinks(linkOrPath);
    // Only a regular file is replaced (a link is followed only to one): never a device or a FIFO.
    if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (failedAt) *failedAt = WriteStage::Create;
        return fail("不是普通文件，未写入");
    }
    auto slash = path.find_last_of('/');
    // The directory is needed for the last fsync: "a.txt" gives ".", "/a.txt" gives "/",
    // "/x/a.txt" gives "/x".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // The temporary file sits beside the target because rename and link work only within one file
    // system.
    std::string tmp = path + ".XXXXXX";
    WriteStage ignored;
    // Lets the code below set the stage without testing for a null failedAt each time.
    WriteStage& stage = failedAt ? *failedAt : ignored;
    stage = WriteStage::Create;
    // mkostemp writes the chosen name back into tmp, so the later link, rename and unlink calls
    // use the real name.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail(fileErrorText("无法创建临时文件", errno));
    auto abandon = [&](const char* what) {
        // close and unlink may change errno, so the cause is saved before the cleanup.
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(fileErrorText(what, err));
    };
    // fchmod sets the mode exactly; unlike a mode given at creation, it is not reduced by the
    // umask.
    if (::fchmod(fd, mode) != 0) return abandon("无法设置文件权限");
    stage = WriteStage::Write;
    size_t put = 0;
    while (put < data.size()) {
        ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the message.
            if (n == 0) errno = EIO;
            return abandon("写入失败");
        }
        put += size_t(n);
    }
    // The data must reach the disk before the name does; otherwise a crash after the rename could
    // leave the target empty or cut short.
    if (::fsync(fd) != 0) return abandon("写入磁盘失败");
    // abandon is not used here, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(fileErrorText("写入失败", err));
    }
    if (exclusive) {
        // A hard link never replaces what is there: EEXIST leaves the existing file whole.
        if (::link(tmp.c_str(), path.c_str()) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            // Only EEXIST counts as "already there"; other failures of link reach the caller as
            // errors.
            if (err == EEXIST && existed) *existed = true;
            return fail(fileErrorText("无法创建文件", err));
        }
        ::unlink(tmp.c_str());
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(fileErrorText("无法替换文件", err));
    }
    // Make the rename itself durable; a failure here no longer endangers either version.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace

}  // namespace app
