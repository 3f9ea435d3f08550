// SPDX-License-Identifier: GPL-2.0-or-later
// One-member ZIP archives, read and written over zlib.
//
// Every internal file is a ZIP archive holding exactly one member. The
// reader takes the end record, the one central directory entry and the
// member's local header, and inflates the member (deflate, or stored on
// reading) with its size bounded and its CRC-32 checked. The writer makes
// the same kind of archive: local header, data deflated at level 9, central
// directory, end record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files_system.h"
#include "store/store.h"

namespace zipfile {

// Every member is written with the DOS time 1 January 1980, 00:00 (the
// earliest DOS time), so the same input always makes the same archive.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (1 << 5) | 1;

// The archive of one member named as given, deflated at level 9. False when
// ZIP without its 64-bit extension cannot hold it: a name longer than
// 65,535 bytes, or data or its compressed form of 4 GiB or more.
bool make_archive(const std::string& member, const std::string& data, std::string& archive);

// Where the member's data lies in an archive and what it must come to.
struct Member {
    uint16_t method = 0;  // 0 stored, 8 deflate
    uint32_t crc = 0;
    uint32_t packed_size = 0;
    uint32_t size = 0;
    int64_t data_at = 0;  // offset of the first data byte
};

// Reads the structure of the archive in the open file: BadArchive unless it
// is one unencrypted member, stored or deflated, on one disk, without the
// 64-bit extension, with a central directory and local header that agree;
// TooLarge when the member's size is over kUnzipLimit.
UnzipResult find_member(files::Handle fd, Member& m);

// Decompresses the member into the open output: BadArchive when the data is
// damaged or does not come to the stated size and CRC-32 (at most that size
// is ever written); WriteFailed, with errno_out set, when writing fails.
UnzipResult copy_member(files::Handle fd, const Member& m, files::Handle out, int* errno_out = nullptr);

// The whole step: the one member of the archive file becomes a fresh file of
// the output name. NoArchive when the archive cannot be opened or is not a
// plain file. On any failure the output file does not exist afterwards.
UnzipResult unzip(const std::string& archive, const std::string& output, int* errno_out = nullptr);

}  // namespace zipfile
