// SPDX-License-Identifier: GPL-2.0-or-later
// The internal file container, asset extraction and the packaging run.
#pragma once

#include <cstdint>
#include <string>

void LOADINTERNAL(std::string name);
[[noreturn]] void LISTINTERNAL();
void UNZIP(std::string name);
void WIPE(std::string list);
void BATCHZIP(std::string names);
void BATCHSAVEINTERNAL();
void MYSHELL(std::string command);
void SAVEINTERNAL(std::string list);

// Archive bytes pass through one buffer of this size (not 32,768).
constexpr int32_t kCopyBlock = 32760;
// A member that inflates past this size is refused (the largest shipped
// asset is far below it).
constexpr int64_t kUnzipLimit = 64ll << 20;

// What the unzip step came to. UNZIP ignores all but a failed write to the
// current directory, which is fatal; the others leave the output missing.
enum class UnzipResult { Ok, NoArchive, BadArchive, TooLarge, WriteFailed };

// Decompresses the single member of a ZIP archive into a fresh file of the
// output name. On any failure the output file does not exist afterwards;
// with WriteFailed, errno_out holds the reason.
namespace store {
UnzipResult unzip_file(const std::string& archive, const std::string& output, int* errno_out = nullptr);
}  // namespace store
