#include "cli/sample_verify/samples.h"

#include "testing/signedfile/signed_file_writer.h"

namespace qlx::testing {

std::map<std::string, std::string> SampleFiles() {
  std::map<std::string, std::string> files;

  // A text-mode signature: it survives line-end conversion.
  SignedFileParts text;
  text.name = "hello.txt";
  text.original =
      "Hello from the Quillseal Verifier.\r\n"
      "This text was signed in text mode: white space is folded before\r\n"
      "the digest, so the signature survives a change of line ends.\r\n";
  text.typeLetter = 'T';
  text.serialNumber = 1001;
  files["hello.txt.sig"] = MakeSignedFile(text).bytes;

  // A binary-mode signature over more than one 2000-byte digest block.
  SignedFileParts binary;
  binary.name = "data.bin";
  binary.original.clear();
  std::uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    binary.original += static_cast<char>(x >> 24);
  }
  binary.typeLetter = 'A';
  binary.attributes = 0x21;  // read-only, archive
  binary.serialNumber = 1002;
  files["data.bin.sig"] = MakeSignedFile(binary).bytes;
  return files;
}

}  // namespace qlx::testing
