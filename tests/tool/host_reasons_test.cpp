// The reasons list and the failure note that carries a sibling's reason to the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/host_result.h"
#include "base/write_failure.h"
#include "failure_reason.h"
#include "settings_table.h"
#include "write_failure_reasons.h"

namespace {

TEST(Reasons, TextsTakeTheirDetailsInOrder) {
  EXPECT_EQ(host::FormatReason(REASON_HEX_DATA_STOPS, {"7", "20"}),
            "the hex data stops in row 7 of 20");
  EXPECT_EQ(host::FormatReason(REASON_HEX_DATA_STOPS, {"7"}), "the hex data stops in row 7 of ?");
  const host::HostResult r = host::HostResult::Because(REASON_IS_DIRECTORY);
  EXPECT_EQ(r.status, STATUS_FILE_OPEN);
  EXPECT_EQ(host::DescribeResult(r), "status -10 (STATUS_FILE_OPEN): is a directory");
  // Without a message the status's own words stand in.
  EXPECT_EQ(host::DescribeResult(host::HostResult::Failure(STATUS_FILE_READ)),
            "status -7 (STATUS_FILE_READ): file read failed");
}

TEST(Reasons, NameSettingsOfTheTableInTheWordsOfEachDoor) {
  // Every setting a text names is one of the table's.
  for (std::int32_t reason = REASON_NONE + 1; reason < HOST_REASON_COUNT; ++reason) {
    const std::string text = host::FormatReason(static_cast<HostReason>(reason), {});
    for (std::size_t at = text.find(host::kSettingMark); at != std::string::npos;
         at = text.find(host::kSettingMark, text.find(host::kSettingMark, at + 1) + 1)) {
      const std::size_t end = text.find(host::kSettingMark, at + 1);
      ASSERT_NE(end, std::string::npos) << ReasonName(reason);
      EXPECT_NE(settings::Find(text.substr(at + 1, end - at - 1)), nullptr) << ReasonName(reason);
    }
  }
  const std::string budget = host::FormatReason(REASON_PIXEL_BUDGET, {"4", "2", "7"});
  EXPECT_EQ(host::SpellSettings(budget, nullptr),
            "the image is 4 x 2 pixels, beyond the budget of 7 pixels (raise it with max pixels)");
  const auto flag = [](const std::string& setting) {
    std::string spelled = "--" + setting;
    std::replace(spelled.begin(), spelled.end(), ' ', '-');
    return spelled;
  };
  EXPECT_EQ(host::SpellSettings(budget, flag),
            "the image is 4 x 2 pixels, beyond the budget of 7 pixels (raise it with "
            "--max-pixels)");
  // A lone mark (never made by the list) is left as it is.
  EXPECT_EQ(host::SpellSettings("a\x1e"
                                "b",
                                flag),
            "a\x1e"
            "b");
}

TEST(Reasons, EveryReasonHasANameAndAStatusOfTheList) {
  for (std::int32_t reason = REASON_NONE + 1; reason < HOST_REASON_COUNT; ++reason) {
    ASSERT_NE(ReasonName(reason), nullptr) << reason;
    EXPECT_NE(StatusName(ReasonStatus(reason)), nullptr) << ReasonName(reason);
    EXPECT_NE(ReasonStatus(reason), STATUS_SUCCESS) << ReasonName(reason);
  }
  EXPECT_EQ(ReasonName(HOST_REASON_COUNT), nullptr);
}

// Each error number the system answers a refused output with has its reason, at the status
// of where it was refused; the output's folder is the last detail, named once.
TEST(Reasons, AnOutputRefusedSaysWhatTheSystemSaidAndWhere) {
  const struct {
    int error;
    HostReason written, made;
    const char* text;
  } cases[] = {
      {ENOSPC, REASON_NO_SPACE, REASON_CREATE_NO_SPACE, "no space left on device (out/a)"},
      {EDQUOT, REASON_QUOTA_EXCEEDED, REASON_CREATE_QUOTA_EXCEEDED, "quota exceeded (out/a)"},
      {EROFS, REASON_READ_ONLY_FILE_SYSTEM, REASON_CREATE_READ_ONLY,
       "read-only file system (out/a)"},
      {EFBIG, REASON_FILE_TOO_LARGE, REASON_NONE, "file too large (out/a)"},
      {EIO, REASON_WRITE_ERROR, REASON_NONE, "Input/output error (out/a)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteFailureReason(c.error), c.written) << c.error;
    EXPECT_EQ(CreateFailureReason(c.error), c.made) << c.error;
    host::HostResult r = host::SystemWriteFailure(c.error, "words");
    r.warnings.push_back("a fallback");
    r = host::NameOutputFolder(host::NameOutputFolder(r, host::OutputFolderOf("out/a/p.png")),
                               "again");
    EXPECT_EQ(r.status, STATUS_FILE_WRITE);
    EXPECT_EQ(r.message, c.text);
    EXPECT_EQ(r.warnings.size(), 1u);
    if (c.made != REASON_NONE) {
      const host::HostResult made =
          host::NameOutputFolder(host::SystemCreateFailure(c.error, "words"), "out/a");
      EXPECT_EQ(made.status, STATUS_FILE_CREATE);
      EXPECT_EQ(made.message, c.text);
    }
  }
  // Without an error number the words stay; other failures take no folder.
  EXPECT_EQ(host::SystemWriteFailure(0, "words").message, "words");
  EXPECT_EQ(host::SystemCreateFailure(EACCES, "cannot: Permission denied").status,
            STATUS_FILE_CREATE);
  EXPECT_EQ(host::NameOutputFolder(host::HostResult::Because(REASON_NOT_EPS), "x").message,
            "not an EPS file that this module serves");
  EXPECT_EQ(host::OutputFolderOf("p.png"), ".");
  EXPECT_EQ(host::OutputFolderOf("-"), "standard output");
}

TEST(FailureNote, ASiblingsReasonReachesTheHostWhenItsStatusAgrees) {
  EXPECT_EQ(ReportFailure(REASON_RENDERER_ERROR, {"Error: /undefined in foobarbaz"}),
            STATUS_RENDER_FAILED);
  host::HostResult r = host::FilterResult(STATUS_RENDER_FAILED);
  EXPECT_EQ(r.reason, REASON_RENDERER_ERROR);
  EXPECT_EQ(r.message, "Ghostscript: Error: /undefined in foobarbaz");
  // Taken once: the note is cleared.
  EXPECT_EQ(host::FilterResult(STATUS_RENDER_FAILED).reason, REASON_NONE);
  // A note left by an earlier failure does not explain a different status.
  ReportFailure(REASON_NO_BOUNDING_BOX);
  r = host::FilterResult(STATUS_FILE_READ);
  EXPECT_EQ(r.reason, REASON_NONE);
  EXPECT_EQ(r.status, STATUS_FILE_READ);
  // Several details, and statuses that name their cause without a note.
  ReportFailure(REASON_PAGE_SIDE_LIMIT, {"200000", "10", "72", "131072"});
  EXPECT_EQ(host::SpellSettings(host::FilterResult(STATUS_LIMIT_EXCEEDED).message, nullptr),
            "the page would be 200000 x 10 pixels at 72 dpi, beyond 131072 pixels a side "
            "(lower resolution)");
  EXPECT_EQ(host::FilterResult(STATUS_RENDERER_MISSING).reason, REASON_RENDERER_MISSING);
  EXPECT_EQ(host::FilterResult(STATUS_PDF_FILTER_MISSING).reason, REASON_POSTSCRIPT_FILTER_MISSING);
}

TEST(FailureNote, DetailsAreOneBoundedLineOfPrintableBytes) {
  EXPECT_EQ(CleanReasonDetail("\x1b[31mError:\r\n\t /undefined\x1f in x\x07 "),
            "[31mError: /undefined in x");
  const std::string cut = CleanReasonDetail(std::string(1000, 'a'));
  EXPECT_EQ(cut.size(), kMaxReasonDetailText);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  // The kernel keeps a bounded copy whatever it is given.
  V_SetFailureReason(REASON_RENDERER_ERROR, std::string(5000, 'b').c_str());
  char back[kMaxReasonDetailBytes + 8];
  std::memset(back, 'x', sizeof back);
  EXPECT_EQ(V_TakeFailureReason(back, sizeof back), REASON_RENDERER_ERROR);
  EXPECT_EQ(std::strlen(back), static_cast<std::size_t>(kMaxReasonDetailBytes - 1));
  EXPECT_EQ(V_TakeFailureReason(back, sizeof back), REASON_NONE);
  EXPECT_STREQ(back, "");
}

}  // namespace
