#include "support/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace support {

EWholeFile ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                         struct stat* info) {
    bytes.clear();
    // Non-blocking, so that opening a named pipe does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return EWholeFile::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EWholeFile::CannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return EWholeFile::NotRegular;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return EWholeFile::TooLarge;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    EWholeFile result = EWholeFile::Read;
    for (;;) {
        // One byte beyond the limit tells a file that grew past it.
        if (have == bytes.size()) {
            if (have > maxBytes) {
                result = EWholeFile::TooLarge;
                break;
            }
            bytes.resize(have + (have < maxBytes ? std::min<std::size_t>(maxBytes - have, 65536) : 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = EWholeFile::ReadFailed;
            break;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (result != EWholeFile::Read) {
        bytes.clear();
        return result;
    }
    bytes.resize(have);
    if (info)
        *info = st;
    return EWholeFile::Read;
}

} // namespace support
