/*
 * Walks a file's top-level boxes from the start, reading each header to find the next box, and
 * collects them with media and padding reduced to bare headers. Positions are absolute and every
 * read goes through read_at, so large media data is stepped over without being read. A box that
 * cannot be complete ends the walk, and what was gathered before it is still returned as a
 * success.
 */
#include "shell/mp4_skim.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {

namespace {

// The first byte weighs most: 00 00 01 00 gives 256.
std::uint64_t big_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | bytes[i];
  return value;
}

// Reads exactly `count` bytes at `offset`; false at the end of the file or on an error
// (errno set, or 0 at the end).
bool read_at(int fd, std::uint64_t offset, char* into, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = 0;
      return false;
    }
    into += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// For example, boxes of ftyp 32, mdat 5,000,000 and moov 1,000 bytes yield 32 + 8 + 1,000 = 1,040
// bytes.
Result<Mp4Skim> skim_mp4(const std::filesystem::path& path, std::uint64_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return make_error(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return make_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return make_error(std::strerror(EISDIR));

  Mp4Skim skim;
  skim.size = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t at = 0;
  while (at + 8 <= skim.size) {
    std::array<unsigned char, 16> header{};
    if (!read_at(fd.get(), at, reinterpret_cast<char*>(header.data()), 8))
      break;
    std::uint64_t box_size = big_endian(header.data(), 4);
    std::uint64_t header_size = 8;
    // A size of 1 means that the real size follows the type as a 64-bit number, making the header
    // 16 bytes long.
    if (box_size == 1) {
      if (at + 16 > skim.size ||
          !read_at(fd.get(), at + 8, reinterpret_cast<char*>(header.data() + 8), 8))
        break;
      box_size = big_endian(header.data() + 8, 8);
      header_size = 16;
    } else if (box_size == 0) {
      box_size = skim.size - at;  // runs to the end of the file
    }
    // Compared with the bytes left, since at + box_size could overflow with a huge 64-bit size.
    // The lower bound makes each round move forward, so the loop ends.
    if (box_size < header_size || box_size > skim.size - at)
      break;
    // Media data and padding: only their place in the file matters to the reader.
    const bool media = std::memcmp(header.data() + 4, "mdat", 4) == 0 ||
                       std::memcmp(header.data() + 4, "free", 4) == 0 ||
                       std::memcmp(header.data() + 4, "skip", 4) == 0;
    const std::uint64_t kept = media ? 8 : box_size;
    // Checked before the buffer grows, so a huge box is refused without allocating for it.
    if (skim.boxes.size() + kept > max_bytes)
      return make_error("the file's boxes are larger than " + std::to_string(max_bytes) + " bytes");
    if (media) {
      // The length is given because the literal starts with zero bytes, where a C string would
      // end.
      skim.boxes.append("\0\0\0\x08", 4);
      skim.boxes.append(reinterpret_cast<const char*>(header.data() + 4), 4);
    } else {
      const std::size_t start = skim.boxes.size();
      skim.boxes.resize(start + box_size);
      if (!read_at(fd.get(), at, skim.boxes.data() + start, box_size)) {
        if (errno != 0)
          return make_error(std::strerror(errno));
        // The file became shorter during the read: the partly filled box is dropped and the
        // earlier ones stay.
        skim.boxes.resize(start);
        break;
      }
    }
    at += box_size;
  }
  return skim;
}

}  // namespace vantiro::desktop
