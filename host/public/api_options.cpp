// The public options as settings of the table: which field each setting lands in, the checks
// made from the table's ranges, and setting a field by its setting's name.
#include <charconv>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "public/api_bridge.h"
#include "settings_table.h"

namespace host {
namespace {

using Member = std::variant<bool ruduzu::Options::*, int ruduzu::Options::*,
                            double ruduzu::Options::*, std::uint32_t ruduzu::Options::*,
                            std::uint64_t ruduzu::Options::*, std::string ruduzu::Options::*>;

// How a field holds its setting: as its value, or (a flag) as whether the field holds
// ruduzu::kNativeResolution, a value the field takes beside its range.
enum class Holds { kValue, kNativeMark };

// One setting's field. zeroIsDefault: 0 stands for the default, whatever the range.
struct Field {
  // The table's entry, from which the checks take the name, the range and the choices.
  const settings::Setting& setting;
  Member member;
  bool zeroIsDefault;
  Holds holds = Holds::kValue;
};

using ruduzu::Options;
// The one map between setting names and public fields, shared by CheckOptions, SetSetting and
// GetSetting. A field without a line here is not range-checked and cannot be reached by name. The
// resolution field has two lines: one for its number and one for the native mark. The order
// matters when several fields are wrong, since the first failing line gives the message.
const Field kFields[] = {
    {settings::Get("skip postscript"), &Options::skipPostScript, false},
    {settings::Get("strict"), &Options::strict, false},
    {settings::Get("resolution"), &Options::resolution, true},
    {settings::Get("resolution x"), &Options::resolutionX, true},
    {settings::Get("resolution y"), &Options::resolutionY, true},
    {settings::Get("native resolution"), &Options::resolution, false, Holds::kNativeMark},
    {settings::Get("fit width"), &Options::fitWidth, true},
    {settings::Get("fit height"), &Options::fitHeight, true},
    {settings::Get("transparent"), &Options::transparent, false},
    {settings::Get("antialias"), &Options::antialias, false},
    {settings::Get("crop"), &Options::crop, false},
    {settings::Get("buffer size"), &Options::bufferSize, true},
    {settings::Get("keep alpha"), &Options::keepAlpha, false},
    {settings::Get("jpeg quality"), &Options::jpegQuality, false},
    {settings::Get("tiff compression"), &Options::tiffCompression, false},
    {settings::Get("png level"), &Options::pngLevel, false},
    {settings::Get("colour"), &Options::colour, false},
    {settings::Get("preview"), &Options::preview, false},
    {settings::Get("max pixels"), &Options::maxPixels, true},
    {settings::Get("postscript seconds"), &Options::postScriptSeconds, false},
    {settings::Get("tiff seconds"), &Options::tiffSeconds, false},
    {settings::Get("wmf seconds"), &Options::wmfSeconds, false},
    {settings::Get("save input seconds"), &Options::saveInputSeconds, false},
    {settings::Get("renderer folder bytes"), &Options::rendererFolderBytes, false},
    {settings::Get("renderer memory"), &Options::rendererMemory, true},
};

// Names must match exactly, spaces and case included; null means that no field has this setting.
const Field* FieldOf(const std::string& setting) {
  for (const Field& f : kFields) {
    if (setting == f.setting.name) return &f;
  }
  return nullptr;
}

std::string Shown(double value) {
  char text[32];
  // Fifteen significant digits print a limit as it was written: 300 gives "300" and 0.1 gives
  // "0.1", where seventeen digits would show 0.10000000000000001. The longest result fits the 32
  // bytes.
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

bool IsChoice(const settings::Setting& s, const std::string& word) {
  // The choices are one string of words parted by spaces. Padding both sides makes the search
  // match whole words: in "none tiff", " tiff " is found but " tif " is not. A word holding a
  // space is refused, or "none tiff" would pass as one choice.
  const std::string padded = std::string(" ") + s.choices + " ";
  return !word.empty() && word.find(' ') == std::string::npos &&
         padded.find(" " + word + " ") != std::string::npos;
}

HostResult Invalid(const std::string& message) {
  return HostResult::Failure(STATUS_INVALID_PARAMETER, message);
}

// Success when the field's value is within its setting's range.
HostResult CheckField(const Field& f, const Options& options) {
  const settings::Setting& s = f.setting;
  if (f.holds == Holds::kNativeMark) return HostResult::Success();  // the field's own check
  // The mark lies outside the setting's range, so it has to be let through before the range check
  // below.
  if (f.member == Member(&Options::resolution) && options.resolution == ruduzu::kNativeResolution) {
    return HostResult::Success();
  }
  // The variant holds a pointer to a member, and get_if returns a pointer to that, hence the two
  // stars: one reaches the member pointer, the other applies it to options.
  if (const auto* text = std::get_if<std::string Options::*>(&f.member)) {
    if (IsChoice(s, options.**text)) return HostResult::Success();
    return Invalid(MarkSetting(s.name) + " must be " + ChoiceWords(s.choices));
  }
  if (std::holds_alternative<bool Options::*>(f.member)) return HostResult::Success();
  // All numeric fields are compared as double, so one range check serves int, unsigned and
  // floating fields alike.
  const double value = std::visit(
      [&options](auto member) {
        using Value = std::remove_reference_t<decltype(options.*member)>;
        // The visitor must compile for every alternative, strings included. The 0.0 below exists
        // for those and is not reached at run time, since text fields have already returned.
        if constexpr (std::is_arithmetic_v<Value>) return static_cast<double>(options.*member);
        return 0.0;
      },
      f.member);
  // With a range of, say, 10 to 500 and zeroIsDefault set, 0 and 10 pass, 5 fails, and the message
  // reads "must be 0 or 10 to 500".
  if ((f.zeroIsDefault && value == 0) || settings::Within(s, value)) return HostResult::Success();
  return Invalid(MarkSetting(s.name) + " must be " + (f.zeroIsDefault ? "0 or " : "") +
                 Shown(s.least) + " to " + Shown(s.most));
}

// The value's text as the field's type, or false.
template <typename Number>
bool Parse(const std::string& text, Number* out) {
  if constexpr (std::is_same_v<Number, std::string>) {
    *out = text;
    return true;
  } else if constexpr (std::is_same_v<Number, bool>) {
    // Only these two spellings are flags; "true", "yes" and an empty text are refused and leave
    // *out as it was.
    if (text != "0" && text != "1") return false;
    *out = text == "1";
    return true;
  } else {
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and skips no leading blanks. The whole text must be used:
    // "300dpi" stops after 300, so next is not end and the answer is false. Empty text is refused,
    // and so is "-1" for an unsigned field.
    const auto [next, error] = std::from_chars(text.data(), end, *out);
    return error == std::errc() && next == end;
  }
}

// The field's value as its text.
template <typename Value>
std::string Text(const Value& value) {
  if constexpr (std::is_same_v<Value, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<Value, bool>) {
    return value ? "1" : "0";
  } else {
    char text[32];
    // Without a format to_chars writes the shortest text that reads back as the same number, so
    // Parse recovers the exact value. The buffer is large enough for the longest double or 64-bit
    // integer, so the error code is not looked at.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
  }
}

}  // namespace

HostResult CheckOptions(const ruduzu::Options& options) {
  // Each field is checked alone first, so the rules about combinations below work on values
  // already known to be in range.
  for (const Field& f : kFields) {
    HostResult r = CheckField(f, options);
    if (!r.ok()) return r;
  }
  const bool fits = options.fitWidth != 0 || options.fitHeight != 0;
  // Native resolution leaves nothing to choose, so it excludes a fit size and a resolution for
  // either axis.
  if (options.resolution == ruduzu::kNativeResolution &&
      (fits || options.resolutionX != 0 || options.resolutionY != 0)) {
    return Invalid(MarkSetting("native resolution") + " and " +
                   MarkSetting(fits ? "fit width" : "resolution x") + " cannot be asked together");
  }
  // The native mark with a fit size was refused above, so a resolution other than 0 is a real
  // number here. A fit size determines the resolution itself and cannot be combined with one. A
  // resolution together with one for an axis is not refused.
  if (fits && (options.resolution != 0 || options.resolutionX != 0 || options.resolutionY != 0)) {
    return Invalid(MarkSetting("fit width") + " and " + MarkSetting("resolution") +
                   " cannot be asked together");
  }
  return HostResult::Success();
}

}  // namespace host

namespace ruduzu {

// Lets options.spelling go to the host's functions without a conversion.
static_assert(std::is_same_v<SettingSpelling, host::SettingSpelling>);

Result CheckOptions(const Options& options) {
  return host::ToPublic(host::CheckOptions(options), options.spelling);
}

// Parses the text into the setting's field but does not check its range; that is left to
// CheckOptions, which also sees the combinations.
Result SetSetting(Options& options, const std::string& setting, const std::string& value) {
  const host::Field* f = host::FieldOf(setting);
  if (f == nullptr) return Result{STATUS_INVALID_PARAMETER, "no setting '" + setting + "'"};
  bool parsed = false;
  if (f->holds == host::Holds::kNativeMark) {
    bool native = false;
    parsed = host::Parse(value, &native);
    if (parsed && native) options.resolution = kNativeResolution;
    // Turning the flag off clears the field only while it holds the mark, so "native resolution"
    // set to "0" keeps a resolution of 300 given before.
    if (parsed && !native && options.resolution == kNativeResolution) options.resolution = 0;
  } else {
    // The visitor gets the member pointer of the field's own type, which selects the matching
    // Parse.
    parsed =
        std::visit([&](auto member) { return host::Parse(value, &(options.*member)); }, f->member);
    // The mark is no resolution of its own: only its flag sets it.
    if (f->member == host::Member(&Options::resolution) &&
        options.resolution == kNativeResolution) {
      options.resolution = 0;
      parsed = false;
    }
  }
  if (parsed) return {};
  // Only the setting's name goes through SpellSettings; the value is added afterwards, so the
  // caller's text is quoted unchanged.
  return Result{STATUS_INVALID_PARAMETER,
                host::SpellSettings(host::MarkSetting(setting), options.spelling) + " cannot be '" +
                    value + "'"};
}

Result GetSetting(const Options& options, const std::string& setting, std::string* value) {
  const host::Field* f = host::FieldOf(setting);
  if (f == nullptr) return Result{STATUS_INVALID_PARAMETER, "no setting '" + setting + "'"};
  // The mark is answered as the flag "1" or "0", the same texts SetSetting takes for this setting.
  if (f->holds == host::Holds::kNativeMark) {
    *value = host::Text(options.resolution == kNativeResolution);
    return {};
  }
  *value = std::visit([&options](auto member) { return host::Text(options.*member); }, f->member);
  return {};
}

}  // namespace ruduzu
