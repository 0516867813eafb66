// The setup program's own Deflate (RFC 1951) decoder.
//
// The decoder pulls its input from an InflateSource in blocks of 4096 bytes
// and pushes its output through an InflateSink in pieces of at most 32768
// bytes: whenever its 32768-byte window is full and more output follows, and
// once after the final block. It reads from the first byte it is given and
// stops after the block marked final; it never asks how long the data is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlx {

constexpr std::size_t kInflateInputBlock = 4096;
constexpr std::size_t kInflateWindowSize = 32768;

enum class InflateStatus {
  Ok,
  DataError,   // corrupt data, bad block type, bad code or distance
  ReadError,   // the source reported a failed read
  EndOfInput,  // the source ran dry before the final block ended
  WriteError,  // the sink refused a piece
  NoMemory,    // the decoder's buffers could not be allocated
};

class InflateSource {
 public:
  virtual ~InflateSource() = default;
  // Reads up to `size` bytes (the decoder asks for kInflateInputBlock).
  // Returns the count read, 0 at the end of the input, -1 on a failed read.
  virtual long Read(unsigned char* buffer, std::size_t size) = 0;
  // Tells how many more input bytes the decoder has used up since the last
  // call; the sum over a member is the length of its compressed data.
  virtual void Consumed(std::size_t /*bytes*/) {}
};

class InflateSink {
 public:
  virtual ~InflateSink() = default;
  // One piece of output, 1 to kInflateWindowSize bytes. false = write failed.
  virtual bool Write(const unsigned char* data, std::size_t size) = 0;
};

// Decodes one Deflate stream. The decoder's state lives only for this call;
// the fixed-code tables are built at the first fixed block of the process
// and kept.
InflateStatus Inflate(InflateSource& source, InflateSink& sink);

}  // namespace qlx
