// Word and number functions of the PostScript reader.
#ifndef RUDUZU_EPS_WORDS_H
#define RUDUZU_EPS_WORDS_H

#include <cstdint>

namespace eps {

// Copies word `index` of the blank-separated text into `word`: index 1 is the first, -1
// the last (the text after its last blank beyond position 0, the whole text when there is
// none). A numbered word is cut at 99 bytes. 1 with the word; -1 when the text has fewer
// words (word unchanged); -13 for a null text or word. word may alias text.
std::int32_t GetWord(const char* text, char* word, std::int32_t index);

// The decimal value of text whose bytes are digits, "[" and "]" (brackets ignored), taken
// modulo 2^32 and read as signed; -1 for any other byte; -13 for null.
std::int32_t ParseNumber(const char* text);

}  // namespace eps

#endif  // RUDUZU_EPS_WORDS_H
