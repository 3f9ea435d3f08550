// The project's pkzip command: compresses one file into a standard ZIP
// archive holding it as the only member, deflated at maximum compression,
// under its name in upper case (1.mid goes in as 1.MID).
//
//   pkzip -ex ARCHIVE SOURCE
//
// The archive is written to a temporary file beside it and renamed into
// place only when complete, so a failed run never leaves half an archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "store/storefiles.h"
#include "store/zipfile.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pkzip -ex ARCHIVE SOURCE\n"
                 "  compresses SOURCE into the new ZIP archive ARCHIVE (deflate, maximum compression)\n");
    return 2;
}

std::string member_name(const std::string& source) {
    const size_t slash = source.rfind('/');
    std::string m = slash == std::string::npos ? source : source.substr(slash + 1);
    for (char& c : m)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return m;
}

// Reads the file to its end; false with errno set on failure.
bool read_whole(int fd, std::string& data) {
    char buf[kCopyBlock];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (data.size() + static_cast<size_t>(n) > static_cast<size_t>(kUnzipLimit)) {
            errno = EFBIG;  // it grew while being read
            return false;
        }
        data.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "-ex") != 0) return usage();
    const std::string archive = argv[2], source = argv[3];
    if (archive.empty() || source.empty()) return usage();

    // the source must be a readable plain file the jukebox can unpack again
    const int sfd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (sfd < 0) {
        std::fprintf(stderr, "pkzip: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
        return 1;
    }
    struct stat st;
    if (::fstat(sfd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "pkzip: %s is not a plain file\n", source.c_str());
        ::close(sfd);
        return 1;
    }
    if (st.st_size > kUnzipLimit) {
        std::fprintf(stderr, "pkzip: %s is larger than the %lld MiB the jukebox unpacks\n", source.c_str(),
                     static_cast<long long>(kUnzipLimit >> 20));
        ::close(sfd);
        return 1;
    }
    std::string data;
    if (!read_whole(sfd, data)) {
        std::fprintf(stderr, "pkzip: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
        ::close(sfd);
        return 1;
    }
    ::close(sfd);
    const std::string member = member_name(source);
    if (member.empty()) {
        std::fprintf(stderr, "pkzip: %s names no file\n", source.c_str());
        return 1;
    }

    // the archive is built in a temporary file of its own folder
    std::string tmp = archive + ".XXXXXX";
    const int tfd = ::mkstemp(tmp.data());
    if (tfd < 0) {
        std::fprintf(stderr, "pkzip: cannot create %s: %s\n", archive.c_str(), std::strerror(errno));
        return 1;
    }
    // mkstemp makes it private; an archive gets the usual permissions
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(tfd, 0666 & ~mask);

    std::string zip;
    int err = EFBIG;  // what ZIP cannot hold
    bool written = zipfile::make_archive(member, data, zip);
    if (written && !store::write_all(tfd, zip.data(), zip.size())) {
        written = false;
        err = errno;
    }
    if (::close(tfd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        std::fprintf(stderr, "pkzip: cannot write %s: %s\n", archive.c_str(), std::strerror(err));
        ::unlink(tmp.c_str());
        return 1;
    }

    if (::rename(tmp.c_str(), archive.c_str()) != 0) {
        std::fprintf(stderr, "pkzip: cannot create %s: %s\n", archive.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return 1;
    }
    std::printf("  Deflating: %s\n", member.c_str());
    return 0;
}
