#include "features/common/line_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "eth/secret_text.hpp"

namespace common {

ReadLinesResult::~ReadLinesResult() {
    for (auto& line : lines) eth::wipeString(line);
}

namespace {

// Wipes the read buffers of ReadLines on every way out.
struct WipeBuffers {
    std::string& chunk;
    std::string& pending;
    ~WipeBuffers() {
        eth::wipeString(chunk);
        eth::wipeString(pending);
    }
};

// An ASCII character in UTF-16 without a byte-order mark: one zero byte and one printable byte.
bool utf16Ascii(std::string_view data) {
    auto printable = [](char c) { return c >= 0x21 && c < 0x7f; };
    return data.size() >= 2 && ((data[0] == '\0' && printable(data[1])) || (data[1] == '\0' && printable(data[0])));
}

}  // namespace

ReadLinesResult ReadLines(const std::string& path) {
    ReadLinesResult out;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        out.error = eth::Error{"open " + path + ": " + std::strerror(errno)};
        return out;
    }
    // No stdio buffer: the file's bytes go straight into ours, which are wiped.
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
    // The line buffer never grows (a grown buffer leaves copies behind); each line is copied out
    // at its exact size.
    std::string pending;  // the current line so far, without its end
    pending.reserve(kLineBufferSize + 1);
    std::string chunk(kLineBufferSize, '\0');
    WipeBuffers wipe{chunk, pending};
    size_t lineNo = 1;
    auto tooLong = [&] {
        out.error = eth::Error{"line " + std::to_string(lineNo) + " is longer than " +
                               std::to_string(kLineBufferSize - 1) + " bytes"};
    };
    for (;;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
        if (n == 0) {
            if (std::ferror(f.get())) {
                out.error = eth::Error{"read " + path + ": " + std::strerror(errno)};
                return out;
            }
            break;
        }
        std::string_view data(chunk.data(), n);
        // A UTF-16 file (Notepad's "Unicode"): its byte-order mark, or a zero byte beside every
        // character. Said so, with what to do, instead of a line that does not parse.
        if (lineNo == 1 && pending.empty() && out.lines.empty() &&
            (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF") || utf16Ascii(data))) {
            out.error = eth::Error{"文件是UTF-16编码，请另存为UTF-8编码后再导入"};
            return out;
        }
        // Editors on Windows start a UTF-8 file with a byte-order mark; it belongs to no line.
        if (lineNo == 1 && pending.empty() && out.lines.empty() && data.starts_with("\xEF\xBB\xBF"))
            data.remove_prefix(3);
        while (!data.empty()) {
            size_t lf = data.find('\n');
            std::string_view piece = data.substr(0, lf);
            // Without its end the line may still grow to the whole buffer (a last line), so the
            // tighter bound is checked once the end is seen.
            if (pending.size() + piece.size() > kLineBufferSize) {
                tooLong();
                return out;
            }
            pending.append(piece);
            if (lf == std::string_view::npos) break;
            if (pending.size() > kLineBufferSize - 1) {
                tooLong();
                return out;
            }
            if (!pending.empty() && pending.back() == '\r') pending.pop_back();
            out.lines.emplace_back(pending);
            pending.clear();
            ++lineNo;
            data.remove_prefix(lf + 1);
        }
    }
    if (!pending.empty()) {
        if (pending.back() == '\r') pending.pop_back();
        out.lines.emplace_back(pending);
    }
    return out;
}

}  // namespace common
