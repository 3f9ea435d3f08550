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
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "-ex") != 0) return usage();
    const std::string archive = argv[2], source = argv[3];
    if (archive.empty() || source.empty()) return usage();

    // the source must be a readable plain file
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
    ::close(tfd);

    int zerr = 0;
    zip_t* za = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        std::fprintf(stderr, "pkzip: cannot create %s: %s\n", archive.c_str(), zip_error_strerror(&e));
        zip_error_fini(&e);
        ::unlink(tmp.c_str());
        return 1;
    }
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "pkzip: %s %s: %s\n", what, archive.c_str(), zip_strerror(za));
        zip_discard(za);
        ::unlink(tmp.c_str());
        return 1;
    };
    zip_source_t* src = zip_source_file(za, source.c_str(), 0, -1);
    if (!src) return fail("cannot read the source for");
    const zip_int64_t idx = zip_file_add(za, member.c_str(), src, ZIP_FL_ENC_CP437);
    if (idx < 0) {
        zip_source_free(src);
        return fail("cannot add the member to");
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9) != 0)
        return fail("cannot set deflate for");
    // the source is read and compressed here
    if (zip_close(za) != 0) return fail("cannot write");

    if (::rename(tmp.c_str(), archive.c_str()) != 0) {
        std::fprintf(stderr, "pkzip: cannot create %s: %s\n", archive.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return 1;
    }
    std::printf("  Deflating: %s\n", member.c_str());
    return 0;
}
