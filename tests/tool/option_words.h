// The option names a text mentions, for the tests that compare the help, the man page and the
// usage lines with the option table.
#ifndef RUDUZU_TESTS_OPTION_WORDS_H
#define RUDUZU_TESTS_OPTION_WORDS_H

#include <regex>
#include <set>
#include <string>

namespace testsupport {

// Every option-looking word of a text ("--resolution", "-o", "-0"), roff's "\-" read as "-"
// and its font changes dropped.
inline std::set<std::string> OptionWords(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\f[BIR])"), " ");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> words;
  const std::regex option(R"((^|[\s\[(,])(--?[a-z0-9][a-z0-9-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
    words.insert((*it)[2]);
  }
  return words;
}

}  // namespace testsupport

#endif  // RUDUZU_TESTS_OPTION_WORDS_H
