// Writes the man page or the bash completion of ruduzu, made from its option table, at build
// time: ruduzu_docs man|bash VERSION OUT.
#include <cstdio>
#include <string>

#include "help_text.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ruduzu_docs man|bash VERSION OUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::string text = kind == "man" ? cli::ManPage(argv[2]) : cli::BashCompletion();
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
