// DSC comments, from the header window and, for "(atend)", the trailer window.
#include "dsc_comments.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "file_signatures.h"
#include "internal/kernel_guards.h"
#include "internal/kernel_reads.h"
#include "page_limits.h"
#include "postscript_start.h"

namespace postscript {
namespace {

// Matched as a prefix, so anything after it on the line is ignored.
constexpr std::string_view kEndComments = "%%EndComments";
constexpr std::string_view kAtEnd = "(atend)";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Returns a view into the caller's text, so it is valid only while that buffer keeps its contents.
// Text made only of blanks comes back empty.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The comments read, by keyword; `numeric` ones count in the trailer only when they parse.
struct Key {
  std::string_view keyword;
  // A pointer to the member that holds the value, so that the header and trailer passes can share
  // one table instead of naming the fields.
  DscValue DscComments::*value;
  bool box;
};
// The keywords keep their colon and none is a prefix of another, so a line matches at most one
// entry.
constexpr Key kKeys[] = {
    {"%%BoundingBox:", &DscComments::boundingBox, true},
    {"%%HiResBoundingBox:", &DscComments::hiResBoundingBox, true},
    {"%%Title:", &DscComments::title, false},
    {"%%Creator:", &DscComments::creator, false},
    {"%%CreationDate:", &DscComments::creationDate, false},
    {"%%LanguageLevel:", &DscComments::languageLevel, false},
};

// The first of `c` in the window at or after `from`, or the window's size; found with the
// library's vector search, since windows are mostly image data lines.
std::size_t NextOf(std::string_view window, std::size_t from, char c) {
  const std::size_t at = window.find(c, from);
  // Giving the size rather than npos lets ForEachLine take the smaller of two positions and treat
  // "not found" as the window's end.
  return at == std::string_view::npos ? window.size() : at;
}

// Calls visit(line) for each complete line of the window (CR, LF or CR LF ends); the first
// line is skipped when the window starts inside the text, the last when it ends inside it.
// The next LF and the next CR are each searched for once and kept until passed, so that a
// window with only one of them is still read once.
template <typename Visit>
void ForEachLine(std::string_view window, bool startsAtTextStart, bool endsAtTextEnd, Visit visit) {
  // With "A\r\nB", the CR at 1 is nearer than the LF at 2, so "A" is visited. Both end bytes are
  // then passed, at becomes 3, and both searches run again and give 4, the size. "B" is visited
  // only when the text ends there.
  std::size_t at = 0;
  bool first = true;
  std::size_t nextLf = NextOf(window, 0, '\n');
  std::size_t nextCr = NextOf(window, 0, '\r');
  while (at < window.size()) {
    if (nextLf < at) nextLf = NextOf(window, at, '\n');
    if (nextCr < at) nextCr = NextOf(window, at, '\r');
    const std::size_t end = nextLf < nextCr ? nextLf : nextCr;
    const bool complete = end < window.size() || endsAtTextEnd;
    // A line of kMaxCommentLine bytes or more is passed over without a visit, and reading goes on
    // with the next one.
    if ((!first || startsAtTextStart) && complete && end - at < kMaxCommentLine) {
      // A visitor that returns false ends the whole scan, not just its line.
      if (!visit(window.substr(at, end - at))) return;
    }
    first = false;
    at = end;
    // CR is tested before LF so that a CR LF pair counts as one end. In the other order the LF
    // would give an extra empty line.
    if (at < window.size() && window[at] == '\r') ++at;
    if (at < window.size() && window[at] == '\n') ++at;
  }
}

bool BoxParses(std::string_view text) {
  BoundingBox box;
  return ParseBoxValue(text.data(), text.size(), &box);
}

bool SeekTo(FileHandle file, std::int64_t position) {
  const OffsetHalves at = SplitOffset(position);
  // Success means landing exactly on the position asked for; a failed seek or another position
  // gives false.
  return V_FileSeek(file, at.low, at.high, SEEK_ORIGIN_START) == position;
}

// A size in points a page may have.
bool UsableSide(double v) {
  // NaN fails the first comparison and infinity the second, both of which from_chars can produce
  // from text.
  return v > 0 && v <= kMaxBoxCoordinate;
}

// Reads "NAME WIDTH HEIGHT ..." of a %%DocumentMedia line or its "%%+" continuation.
void ReadMedium(std::string_view text, std::vector<Medium>* media) {
  text = Trim(text);
  const std::size_t nameEnd = text.find_first_of(" \t");
  // A name with nothing after it has no size to read, and once the list is full further media are
  // dropped.
  if (nameEnd == std::string_view::npos || media->size() >= kMaxMedia) return;
  std::string_view rest = Trim(text.substr(nameEnd));
  double sides[2] = {};
  for (double& side : sides) {
    const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), side);
    // Nothing has been stored yet, so a medium with a bad side is left out whole.
    if (error != std::errc() || next == rest.data() || !UsableSide(side)) return;
    rest = Trim(rest.substr(static_cast<std::size_t>(next - rest.data())));
  }
  // "a4 595 842 80 white" gives the name "a4" and the sides 595 and 842; what follows the height
  // is not looked at.
  media->push_back(Medium{std::string(text.substr(0, nameEnd)), sides[0], sides[1]});
}

// Finds "/PageSize [w h]" (blanks allowed around the numbers) in a line of code.
bool ReadPageSize(std::string_view line, double* width, double* height) {
  constexpr std::string_view kKey = "/PageSize";
  // A key without two literal numbers, such as "/PageSize [w h]" with variable names, does not end
  // the search; a later one on the same line may still be usable.
  for (std::size_t at = line.find(kKey); at != std::string_view::npos;
       at = line.find(kKey, at + 1)) {
    std::string_view rest = Trim(line.substr(at + kKey.size()));
    if (rest.empty() || rest.front() != '[') continue;
    rest = Trim(rest.substr(1));
    double sides[2] = {};
    bool read = true;
    for (double& side : sides) {
      const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), side);
      read = read && error == std::errc() && next != rest.data() && UsableSide(side);
      if (!read) break;
      rest = Trim(rest.substr(static_cast<std::size_t>(next - rest.data())));
    }
    // The bracket must close right after the second number, so an array of three is refused. The
    // outputs are written only here and keep their old values on false.
    if (read && !rest.empty() && rest.front() == ']') {
      *width = sides[0], *height = sides[1];
      return true;
    }
  }
  return false;
}

// The page facts of the header window: to the second "%%Page:" line.
void ReadPageFacts(std::string_view header, bool wholeText, DscComments* comments) {
  constexpr std::string_view kMedia = "%%DocumentMedia:", kMore = "%%+",
                             kPage = "%%Page:", kPageMedia = "%%PageMedia:",
                             kPageBox = "%%PageBoundingBox:", kPaperSizes = "%%DocumentPaperSizes:";
  bool firstLine = true, inMedia = false;
  int pages = 0;
  // This pass does not stop at "%%EndComments" as the keyword pass does, because page comments and
  // /PageSize code come after it.
  ForEachLine(header, true, wholeText, [&](std::string_view line) {
    if (firstLine && line.substr(0, 2) == "%!") {
      comments->epsf = line.find("EPSF") != std::string_view::npos;
      firstLine = false;
    }
    const bool more = line.substr(0, kMore.size()) == kMore;
    // The colon keeps "%%Pages:" from being counted as a page.
    if (line.substr(0, kPage.size()) == kPage && ++pages > 1) return false;
    // Once a medium is held, a further %%DocumentMedia line falls to the last branch, which clears
    // inMedia, so its "%%+" lines are ignored too.
    if (line.substr(0, kMedia.size()) == kMedia && comments->media.empty()) {
      ReadMedium(line.substr(kMedia.size()), &comments->media);
      inMedia = true;
    } else if (more && inMedia) {
      ReadMedium(line.substr(kMore.size()), &comments->media);
    } else {
      // A "%%+" line continues the comment just before it, so another line in between ends the
      // media list.
      inMedia = false;
    }
    if (line.substr(0, kPageMedia.size()) == kPageMedia && comments->pageMedia.empty()) {
      comments->pageMedia = std::string(Trim(line.substr(kPageMedia.size())));
    }
    if (line.substr(0, kPaperSizes.size()) == kPaperSizes && comments->paperSize.empty()) {
      const std::string_view names = Trim(line.substr(kPaperSizes.size()));
      comments->paperSize = std::string(names.substr(0, names.find_first_of(" \t")));
    }
    if (line.substr(0, kPageBox.size()) == kPageBox && !comments->pageBoxUsable) {
      const std::string_view text = Trim(line.substr(kPageBox.size()));
      BoundingBox box;
      if (ParseBoxValue(text.data(), text.size(), &box) && box.urx > box.llx && box.ury > box.lly) {
        comments->pageBox = box;
        comments->pageBoxUsable = true;
      }
    }
    // Lines starting with "%" are comments, so a /PageSize written in one does not count as code.
    if (line.substr(0, 1) != "%" && !comments->pageSizeFound) {
      comments->pageSizeFound = ReadPageSize(line, &comments->pageWidth, &comments->pageHeight);
    }
    return true;
  });
}

// Empty text, as left by a missing comment or an unanswered "(atend)", does not parse and gives an
// unusable box. A NaN corner fails the comparisons.
void ReadBox(const DscValue& value, bool* usable, BoundingBox* box) {
  *usable = ParseBoxValue(value.text.data(), value.text.size(), box) && box->urx > box->llx &&
            box->ury > box->lly;
}

}  // namespace

bool ParseBoxValue(const char* text, std::size_t length, BoundingBox* box) {
  const char* at = text;
  const char* end = text + length;
  double values[4];
  for (double& v : values) {
    while (at < end && IsBlank(*at)) ++at;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (at < end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc() || next == at) return false;
    at = next;
    // A number must end at a blank or the end of the text, so "612pt" or "0,0" is refused rather
    // than read in part.
    if (at < end && !IsBlank(*at)) return false;
  }
  while (at < end && IsBlank(*at)) ++at;
  // A fifth number or trailing word fails the whole value. The box is written only after this
  // check, so it is unchanged on false.
  if (at != end) return false;
  *box = BoundingBox{values[0], values[1], values[2], values[3]};
  return true;
}

std::int32_t ScanDscComments(FileHandle file, std::int64_t sectionStart, std::int64_t sectionSize,
                             DscComments* comments) {
  *comments = DscComments{};
  if (sectionStart < 0 || sectionSize < 0) return STATUS_FILE_READ;
  // One buffer serves both windows in turn, so it takes the larger of the two sizes.
  zazuze::Block buffer(kHeaderScanBytes > kTrailerScanBytes ? kHeaderScanBytes : kTrailerScanBytes,
                       1, kMemSourceFile);
  if (buffer.Get() == nullptr) return STATUS_NO_MEMORY;
  if (!SeekTo(file, sectionStart)) return STATUS_FILE_READ;
  const auto headerWant = static_cast<std::uint32_t>(
      sectionSize < kHeaderScanBytes ? sectionSize : std::int64_t{kHeaderScanBytes});
  // Fewer bytes than asked for is not an error; only a negative count is.
  const std::int64_t headerBytes = zazuze::ReadUpTo(file, buffer.Get(), headerWant);
  if (headerBytes < 0) return STATUS_FILE_READ;
  const char* bytes = reinterpret_cast<const char*>(buffer.Get());
  if (!formats::IsPostScriptProgram(buffer.Get(), static_cast<std::size_t>(headerBytes))) {
    return STATUS_NOT_RECOGNISED;
  }

  const std::string_view header(bytes, static_cast<std::size_t>(headerBytes));
  // The last line counts only when the window reached the section's end; otherwise it may be cut
  // short and would give a truncated value.
  ForEachLine(header, true, headerBytes >= sectionSize, [&](std::string_view line) {
    if (line.substr(0, 2) != "%%") return true;  // every keyword's start
    if (line.substr(0, kEndComments.size()) == kEndComments) return false;
    for (const Key& key : kKeys) {
      DscValue& value = comments->*key.value;
      // The first comment of a kind wins, even when its value is empty or does not parse as a box.
      if (value.seen || line.substr(0, key.keyword.size()) != key.keyword) continue;
      value.seen = true;
      const std::string_view text = Trim(line.substr(key.keyword.size()));
      if (text.substr(0, kAtEnd.size()) == kAtEnd) {
        value.atEnd = true;
      } else {
        // Copied into a string, because the trailer read below reuses the buffer under this view.
        value.text = std::string(text);
      }
    }
    return true;
  });
  // Must run before the trailer is read, since that overwrites the bytes the header view points
  // at.
  ReadPageFacts(header, headerBytes >= sectionSize, comments);

  bool deferred = false;
  for (const Key& key : kKeys) deferred = deferred || (comments->*key.value).atEnd;
  if (deferred) {
    // A section no longer than the trailer window is read again from its start, which makes offset
    // 0 and lets its first line count.
    const std::int64_t offset =
        sectionSize > kTrailerScanBytes ? sectionSize - kTrailerScanBytes : 0;
    if (!SeekTo(file, sectionStart + offset)) return STATUS_FILE_READ;
    const std::int64_t trailerBytes =
        zazuze::ReadUpTo(file, buffer.Get(), static_cast<std::uint32_t>(sectionSize - offset));
    if (trailerBytes < 0) return STATUS_FILE_READ;
    const std::string_view trailer(bytes, static_cast<std::size_t>(trailerBytes));
    ForEachLine(trailer, offset == 0, true, [&](std::string_view line) {
      for (const Key& key : kKeys) {
        DscValue& value = comments->*key.value;
        // Only values the header deferred are filled in, so a trailer comment cannot replace one
        // given in the header.
        if (!value.atEnd || line.substr(0, key.keyword.size()) != key.keyword) continue;
        const std::string_view text = Trim(line.substr(key.keyword.size()));
        // In a short section the trailer window also holds the header's own "(atend)" line, which
        // must not be stored as the value.
        if (text.substr(0, kAtEnd.size()) == kAtEnd) continue;
        // Later lines overwrite earlier ones, so the last wins. A box that does not parse leaves
        // the previous good one in place.
        if (!key.box || BoxParses(text)) value.text = std::string(text);
      }
      return true;
    });
  }
  // Boxes are parsed only now, when their text is final from either window.
  ReadBox(comments->boundingBox, &comments->boxUsable, &comments->box);
  ReadBox(comments->hiResBoundingBox, &comments->hiResUsable, &comments->hiResBox);
  return STATUS_SUCCESS;
}

bool ChooseBox(const DscComments& comments, BoundingBox* box) {
  if (comments.hiResUsable) {
    *box = comments.hiResBox;
  } else if (comments.boxUsable) {
    *box = comments.box;
  } else {
    return false;
  }
  return true;
}

bool ChooseWholeBox(const DscComments& comments, BoundingBox* box) {
  if (comments.boxUsable) {
    const BoundingBox& b = comments.box;
    *box = BoundingBox{std::trunc(b.llx), std::trunc(b.lly), std::trunc(b.urx), std::trunc(b.ury)};
    // Dropping fractions can empty a small box: sides from 0.2 to 0.9 both become 0, and the
    // high-resolution box is tried instead. "0.6 0.6 612.4 792.7" stays usable as 0 0 612 792.
    if (box->urx > box->llx && box->ury > box->lly) return true;
  }
  if (!comments.hiResUsable) return false;
  const BoundingBox& b = comments.hiResBox;
  *box = BoundingBox{std::floor(b.llx), std::floor(b.lly), std::ceil(b.urx), std::ceil(b.ury)};
  // No emptiness check is needed here: rounding a usable box outward cannot shrink it, so 0.2 to
  // 0.9 becomes 0 to 1.
  return true;
}

std::int32_t ScanBoundingBox(FileHandle file, BoundingBox* box) {
  // Seeking to the end returns the file's size; ScanDscComments then seeks to the start itself.
  const std::int64_t size = V_FileSeek(file, 0, 0, SEEK_ORIGIN_END);
  if (size < 0) return STATUS_FILE_READ;
  DscComments comments;
  const std::int32_t status = ScanDscComments(file, 0, size, &comments);
  if (status != STATUS_SUCCESS) return status;
  return ChooseBox(comments, box) ? STATUS_SUCCESS : STATUS_NOT_RECOGNISED;
}

}  // namespace postscript
