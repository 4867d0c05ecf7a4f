// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/sacn_cid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <system_error>

#include "base/file_read.h"
#include "base/message_text.h"

namespace lumiroute {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What a CID path that names a FIFO, a device, a socket or a folder reports.
class CidFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "sacn-cid"; }
    std::string message(int) const override { return "not a regular file"; }
};
std::error_code NotRegular() {
    static const CidFileCategory category;
    return {1, category};
}

// Only a regular file is read, opened without blocking: a FIFO in its place would
// otherwise hold the start-up before any window appears.
std::optional<SacnCid> ReadCid(const std::filesystem::path& file, std::error_code& error) {
    char text[128];  // a CID file is 37 bytes; anything much longer is not one
    const FileRead read = ReadRegularFile(file, std::as_writable_bytes(std::span(text)));
    if (read.not_regular) {
        error = NotRegular();
        return std::nullopt;
    }
    if (read.error != 0) {
        error = std::error_code(read.error, std::generic_category());
        return std::nullopt;
    }
    return ParseCid(std::string_view(text, read.size));
}

// Written whole under a temporary name and then linked into place, so a reader never
// sees half a file and two first runs at once agree on whichever CID landed first.
// Returns the CID now in the file, or nullopt with `error` set.
std::optional<SacnCid> CreateCidFile(const std::filesystem::path& file, std::error_code& error) {
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return std::nullopt;
    std::string temp = file.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    const SacnCid cid = RandomCid();
    const std::string text = FormatCid(cid) + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    const int write_errno = errno;
    close(fd);
    if (!written) {
        unlink(temp.c_str());
        error = std::error_code(write_errno, std::generic_category());
        return std::nullopt;
    }
    std::optional<SacnCid> result = cid;
    if (link(temp.c_str(), file.c_str()) != 0) {
        if (errno == EEXIST) {
            // Another instance got there first, or the file was unreadable as a CID.
            std::error_code read_error;
            if (auto theirs = ReadCid(file, read_error)) {
                result = theirs;
            } else if (rename(temp.c_str(), file.c_str()) != 0) {
                error = std::error_code(errno, std::generic_category());
                result.reset();
            }
        } else if (rename(temp.c_str(), file.c_str()) != 0) {  // file systems without hard links
            error = std::error_code(errno, std::generic_category());
            result.reset();
        }
    }
    unlink(temp.c_str());  // fails harmlessly once renamed
    return result;
}

}  // namespace

SacnCid RandomCid() {
    std::random_device random;
    SacnCid cid{};
    for (std::size_t i = 0; i < cid.size(); i += 4) {
        const std::uint32_t r = random();
        for (std::size_t k = 0; k < 4; ++k) cid[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
    cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return cid;
}

std::string FormatCid(const SacnCid& cid) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < cid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[cid[i] >> 4];
        text += kHex[cid[i] & 0x0F];
    }
    return text;
}

std::optional<SacnCid> ParseCid(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.size() != 36) return std::nullopt;
    SacnCid cid{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < cid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[at++] != '-') return std::nullopt;
        }
        const int hi = HexDigit(text[at++]);
        const int lo = HexDigit(text[at++]);
        if (hi < 0 || lo < 0) return std::nullopt;
        cid[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return cid;
}

std::filesystem::path SacnCidPath() { return ConfigFilePath("sacn-cid"); }

SacnCid InstallationCid(const std::filesystem::path& file, std::ostream& err) {
    std::error_code error;
    std::optional<SacnCid> cid;
    if (file.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        cid = ReadCid(file, error);
        if (!cid && (!error || error == std::errc::no_such_file_or_directory)) {
            error.clear();
            cid = CreateCidFile(file, error);
        }
    }
    if (cid) return *cid;

    const SacnCid run_only = RandomCid();
    std::ostringstream line;
    line << "sACN output: cannot keep a source id in ";
    if (file.empty())
        line << "the configuration folder (neither XDG_CONFIG_HOME nor HOME is set)";
    else
        line << '"' << ShortForMessage(file.string()) << "\": " << error.message();
    line << "; using " << FormatCid(run_only) << " for this run only\n";
    err << line.str() << std::flush;
    return run_only;
}

}  // namespace lumiroute
