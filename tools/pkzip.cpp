// SPDX-License-Identifier: GPL-2.0-or-later
// The project's pkzip command: compresses one file into a standard ZIP
// archive holding it as the only member, deflated at maximum compression,
// under its name in upper case (1.mid goes in as 1.MID).
//
//   pkzip -ex ARCHIVE SOURCE
//
// The archive is written to a temporary file beside it and renamed into
// place only when complete, so a failed run never leaves half an archive.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files_system.h"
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
    const size_t slash = source.find_last_of("/\\");
    std::string m = slash == std::string::npos ? source : source.substr(slash + 1);
    for (char& c : m)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return m;
}

// Reads the file to its end; false with errno set on failure.
bool read_whole(files::Handle fd, std::string& data) {
    char buf[kCopyBlock];
    for (;;) {
        const int64_t n = files::read_some(fd, buf, sizeof buf);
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
    const files::Handle sfd = files::open_read(source);
    if (sfd == files::kNoHandle) {
        std::fprintf(stderr, "pkzip: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
        return 1;
    }
    files::Info st;
    if (!files::info_of(sfd, st) || st.kind != files::Kind::File) {
        std::fprintf(stderr, "pkzip: %s is not a plain file\n", source.c_str());
        files::close_handle(sfd);
        return 1;
    }
    if (st.size > kUnzipLimit) {
        std::fprintf(stderr, "pkzip: %s is larger than the %lld MiB the jukebox unpacks\n", source.c_str(),
                     static_cast<long long>(kUnzipLimit >> 20));
        files::close_handle(sfd);
        return 1;
    }
    std::string data;
    if (!read_whole(sfd, data)) {
        std::fprintf(stderr, "pkzip: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
        files::close_handle(sfd);
        return 1;
    }
    files::close_handle(sfd);
    const std::string member = member_name(source);
    if (member.empty()) {
        std::fprintf(stderr, "pkzip: %s names no file\n", source.c_str());
        return 1;
    }

    // the archive is built in a temporary file of its own folder
    std::string tmp = archive + ".XXXXXX";
    const files::Handle tfd = files::create_unique(tmp);
    if (tfd == files::kNoHandle) {
        std::fprintf(stderr, "pkzip: cannot create %s: %s\n", archive.c_str(), std::strerror(errno));
        return 1;
    }
    // the temporary file is private; an archive gets the usual permissions
    files::set_mode(tfd, 0644);

    std::string zip;
    int err = EFBIG;  // what ZIP cannot hold
    bool written = zipfile::make_archive(member, data, zip);
    if (written && !store::write_all(tfd, zip.data(), zip.size())) {
        written = false;
        err = errno;
    }
    if (!files::close_handle(tfd) && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        std::fprintf(stderr, "pkzip: cannot write %s: %s\n", archive.c_str(), std::strerror(err));
        files::remove(tmp);
        return 1;
    }

    if (!files::rename(tmp, archive)) {
        std::fprintf(stderr, "pkzip: cannot create %s: %s\n", archive.c_str(), std::strerror(errno));
        files::remove(tmp);
        return 1;
    }
    std::printf("  Deflating: %s\n", member.c_str());
    return 0;
}
