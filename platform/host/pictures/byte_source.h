// The bytes of a picture, from memory or from an open file, for the picture readers.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The bytes of a picture, from memory or from an open file, taken only as far as the reader
// asks: a device or an endless stream is never read beyond what its header promises.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size), knownSize_(true) {}
  ByteSource(std::FILE* file, bool knownSize, std::uint64_t size)
      : file_(file), size_(size), knownSize_(knownSize) {}

  // Up to `count` bytes; fewer only at the end of the data or on a read error (see Failed).
  std::size_t Read(std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    if (file_ != nullptr) {
      got = std::fread(out, 1, count, file_);
      if (got < count && std::ferror(file_)) readErrno_ = errno;
    } else {
      got = count < size_ - consumed_ ? count : static_cast<std::size_t>(size_ - consumed_);
      if (got > 0) std::memcpy(out, data_ + consumed_, got);
    }
    consumed_ += got;
    return got;
  }

  bool ReadByte(std::uint8_t& byte) { return Read(&byte, 1) == 1; }

  bool Failed() const { return readErrno_ != 0; }
  std::string FailureText() const {
    return std::string("cannot read (") + std::strerror(readErrno_) + ")";
  }
  // The bytes not yet read, when the size is known (memory, a regular file).
  bool KnowsRemaining() const { return knownSize_; }
  std::uint64_t Remaining() const { return consumed_ < size_ ? size_ - consumed_ : 0; }
  std::uint64_t Consumed() const { return consumed_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  bool knownSize_ = false;
  std::uint64_t consumed_ = 0;
  int readErrno_ = 0;
};
