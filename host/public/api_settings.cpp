// The public API's view of the table of settings.
#include "host_status.h"
#include "public/api_bridge.h"
#include "ruduzu/ruduzu.h"
#include "settings_table.h"

namespace host {

// Puts a list parted by single spaces into words: the last space becomes " or " first, then the
// loop sets commas before it, so "a b c" goes through "a b or c" to "a, b or c". A text with no
// space, a single choice or none, comes back as it was.
std::string ChoiceWords(std::string choices) {
  const std::size_t last = choices.rfind(' ');
  if (last == std::string::npos) return choices;
  choices.replace(last, 1, " or ");
  // The search goes on at `at + 2`, past the ", " just written, whose own space would otherwise be
  // found and replaced again.
  for (std::size_t at = choices.find(' '); at < last; at = choices.find(' ', at + 2)) {
    choices.replace(at, 1, ", ");
  }
  return choices;
}

}  // namespace host

namespace ruduzu {
namespace {

const char* KindName(settings::Kind kind) {
  switch (kind) {
    case settings::Kind::kFlag:
      return "flag";
    case settings::Kind::kWhole:
      return "whole";
    case settings::Kind::kNumber:
      return "number";
    case settings::Kind::kWords:
      return "words";
  }
  return "";
}

// A std::string must not be made from a null pointer, so a text that a setting lacks becomes "".
std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

// The public header's status codes are the list's, and its defaults the table's (those of
// Options' fields are checked by LibraryApi.OptionsDefaultsAreTheTablesDefaults: clang 14 does
// not make an Options, with its strings, while compiling).
static_assert(kStatusFileWrite == STATUS_FILE_WRITE && kStatusFileRead == STATUS_FILE_READ &&
              kStatusFileOpen == STATUS_FILE_OPEN &&
              kStatusInvalidParameter == STATUS_INVALID_PARAMETER &&
              kStatusLimitExceeded == STATUS_LIMIT_EXCEEDED && kStatusNoMemory == STATUS_NO_MEMORY);
static_assert(kDefaultMaxPixels == settings::Get("max pixels").fallback);
// api_streams.cpp ties this limit to the host's own default as well, so the three values change
// together or the build stops.
static_assert(StandardInput::kDefaultLimit == settings::Get("stdin limit").fallback);
static_assert(kDefaultPostScriptSeconds == settings::Get("postscript seconds").fallback &&
              kDefaultTiffSeconds == settings::Get("tiff seconds").fallback &&
              kDefaultWmfSeconds == settings::Get("wmf seconds").fallback &&
              kDefaultSaveInputSeconds == settings::Get("save input seconds").fallback);
static_assert(kDefaultRendererFolderBytes == settings::Get("renderer folder bytes").fallback);

// The values go in by position, so their order here must follow SettingInfo's. The choices go in
// twice, as the table has them and as ChoiceWords puts them.
SettingInfo FindSetting(const std::string& name) {
  const settings::Setting* s = settings::Find(name);
  if (s == nullptr) return {};
  return SettingInfo{s->name,       KindName(s->kind), s->least,
                     s->most,       s->fallback,       Text(s->fallbackWords),
                     Text(s->unit), Text(s->choices),  host::ChoiceWords(Text(s->choices)),
                     Text(s->help), s->onCommandLine};
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const settings::Setting& s : settings::kTable) names.emplace_back(s.name);
  return names;
}

}  // namespace ruduzu
