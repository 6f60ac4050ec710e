// fltDrawnImages: the recording pass through Ghostscript finds each image operator's form
// with its matrix, stops at the first page's end, and cannot be led into a wrong answer by
// what the document prints; its lines are read strictly.
#include <gtest/gtest.h>

#include <algorithm>

#include "ghostscript_renderer.h"
#include "image_recording.h"
#include "ps_filter.h"
#include "ps_test_support.h"

namespace {

using pstest::Eps;
using pstest::Ruzivo;

// What one call to drawnImages answered, copied out of the request so that a test can still look
// at it once the request and the buffers it points at are gone.
struct Pass {
  std::int32_t status = 0;
  std::int32_t found = 0;
  std::int32_t pageEnded = 0;
  // Cut to the smaller of found and the capacity, so its size falls below found when more images
  // were drawn than there was room for.
  std::vector<DrawnImage> images;
};

// Runs the whole pass on the file at path. The request holds bare pointers into name and room, so
// both must stay alive and unresized until the call returns. A small capacity lets a test draw
// more images than there are slots.
Pass RunPass(const std::string& path, std::int32_t capacity = kMaxDrawnImages) {
  const std::u16string name = testsupport::U16(path);
  std::vector<DrawnImage> room(static_cast<std::size_t>(capacity));
  DrawnImagesRequest request{};
  request.structSize = sizeof request;
  request.fileName = name.c_str();
  request.images = room.data();
  request.capacity = capacity;
  Pass pass;
  pass.status = Ruzivo().drawnImages(&request);
  pass.found = request.found;
  pass.pageEnded = request.pageEnded;
  // Unused slots must go, or a test could take a zeroed record for an image: five images with room
  // for two leave two, one image with the default room leaves one.
  room.resize(static_cast<std::size_t>(std::min(request.found, capacity)));
  pass.images = room;
  return pass;
}

// Every form of the three operators, in order, each at a scale of its own.
constexpr const char* kEveryForm =
    "gsave 10 20 translate 40 30 scale\n"
    "4 3 8 [4 0 0 -3 0 3] {<000102030405060708090a0b>} image grestore\n"
    "gsave 50 50 scale 2 2 8 [2 0 0 2 0 0] {<ff000000ff000000ffff00ff>} false 3 colorimage "
    "grestore\n"
    "gsave 5 5 scale 2 1 4 [2 0 0 1 0 0] {<f0>} {<0f>} {<ff>} true 3 colorimage grestore\n"
    "gsave 16 8 scale 16 8 true [16 0 0 -8 0 8] {<ffff>} imagemask grestore\n"
    "gsave /DeviceRGB setcolorspace 20 10 scale\n"
    "<< /ImageType 1 /Width 5 /Height 2 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
    "   /ImageMatrix [5 0 0 -2 0 2] /DataSource {<00ff00>} >> image grestore\n"
    "gsave 3 3 scale << /ImageType 1 /Width 7 /Height 7 /BitsPerComponent 1 /Decode [1 0]\n"
    "   /ImageMatrix [7 0 0 7 0 0] /DataSource {<ff>} >> imagemask grestore\n"
    "showpage\n";

TEST(RuzivoDrawnImages, RecordsEveryOperatorFormWithItsMatrix) {
  testsupport::TempDir dir;
  const Pass pass =
      RunPass(dir.Write("forms.eps", Eps("%%BoundingBox: 0 0 200 100\n", kEveryForm)));
  ASSERT_EQ(pass.status, STATUS_SUCCESS);
  EXPECT_EQ(pass.pageEnded, 1);
  // Fatal on a mismatch, because the loop below indexes six elements of images and would run past
  // the end if fewer came back.
  ASSERT_EQ(pass.found, 6);
  // The fields a and d stand for matrix[0] and matrix[3], the two elements that a scale without
  // rotation sets.
  struct Expected {
    int width, height, bits, colours, mask;
    double a, d;
  };
  // Each matrix takes one sample step to points, so it is the scale divided by the image's own
  // matrix: 40 / 4 = 10 and 30 / -3 = -10 for the first, 5 / 2 = 2.5 and 5 / 1 = 5 for the third.
  // The fifth form's dictionary names no colour count; its 3 comes from the DeviceRGB space set
  // before it. Both masks are expected as 1 bit and 1 colour.
  const Expected expected[] = {{4, 3, 8, 1, 0, 10, -10}, {2, 2, 8, 3, 0, 25, 25},
                               {2, 1, 4, 3, 0, 2.5, 5},  {16, 8, 1, 1, 1, 1, -1},
                               {5, 2, 8, 3, 0, 4, -5},   {7, 7, 1, 1, 1, 3.0 / 7, 3.0 / 7}};
  for (std::size_t i = 0; i < 6; ++i) {
    const DrawnImage& got = pass.images[i];
    const Expected& want = expected[i];
    EXPECT_EQ(got.width, want.width) << i;
    EXPECT_EQ(got.height, want.height) << i;
    EXPECT_EQ(got.bits, want.bits) << i;
    EXPECT_EQ(got.colours, want.colours) << i;
    EXPECT_EQ(got.mask, want.mask) << i;
    EXPECT_NEAR(got.matrix[0], want.a, 1e-4) << i;
    EXPECT_NEAR(got.matrix[3], want.d, 1e-4) << i;
    // No form rotates or skews, so these two are compared exactly, without a tolerance.
    EXPECT_EQ(got.matrix[1], 0) << i;
    EXPECT_EQ(got.matrix[2], 0) << i;
  }
  // The first image's corner, in points from the box's corner.
  EXPECT_NEAR(pass.images[0].matrix[4], 10, 1e-4);
  // The image matrix [4 0 0 -3 0 3] puts sample row 0 at the top of the unit square, y = 1, so the
  // corner lies at 20 + 30 = 50 and not at the translation's 20.
  EXPECT_NEAR(pass.images[0].matrix[5], 50, 1e-4);
  EXPECT_TRUE(pstest::NoChildProcess());
}

TEST(RuzivoDrawnImages, MatrixIsInTheBoxsPointsAndShowsARotation) {
  testsupport::TempDir dir;
  const Pass pass =
      RunPass(dir.Write("turned.eps", Eps("%%BoundingBox: 100 200 300 400\n",
                                          "150 250 translate 90 rotate 20 10 scale\n"
                                          "2 1 8 [2 0 0 1 0 0] {<00ff>} image showpage\n")));
  ASSERT_EQ(pass.status, STATUS_SUCCESS);
  ASSERT_EQ(pass.found, 1);
  // One sample is 20 / 2 = 10 points wide and 10 / 1 = 10 high before the turn. Turning by 90
  // degrees sends the x step to (0, 10) and the y step to (-10, 0), which fills elements 0 to 3.
  // The origin is 150 - 100 = 50 and 250 - 200 = 50, measured from the box's lower left corner and
  // not the page's.
  const double* m = pass.images[0].matrix;
  EXPECT_NEAR(m[0], 0, 1e-4);
  EXPECT_NEAR(m[1], 10, 1e-4);
  EXPECT_NEAR(m[2], -10, 1e-4);
  EXPECT_NEAR(m[3], 0, 1e-4);
  EXPECT_NEAR(m[4], 50, 1e-4);
  EXPECT_NEAR(m[5], 50, 1e-4);
}

TEST(RuzivoDrawnImages, OnlyTheFirstPageCountsAndAPageWithoutImagesHasNone) {
  testsupport::TempDir dir;
  const std::string image = "10 10 scale 1 1 8 [1 0 0 1 0 0] {<80>} image\n";
  const Pass two =
      RunPass(dir.Write("two.ps", "%!PS\n" + image + "showpage\n" + image + image + "showpage\n"));
  ASSERT_EQ(two.status, STATUS_SUCCESS);
  // The file draws three images in all; the two after the first showpage must not be counted.
  EXPECT_EQ(two.found, 1);
  EXPECT_EQ(two.pageEnded, 1);
  // No showpage: the page the renderer adds ends it.
  const Pass vector = RunPass(dir.Write("vector.eps", Eps(pstest::kBox, pstest::kRectangle)));
  ASSERT_EQ(vector.status, STATUS_SUCCESS);
  EXPECT_EQ(vector.found, 0);
  // Set beside a found of 0, this tells a page that was run to its end and drew no image from one
  // whose end was not reached.
  EXPECT_EQ(vector.pageEnded, 1);
}

TEST(RuzivoDrawnImages, ImagesPastTheRoomAreCountedNotKept) {
  testsupport::TempDir dir;
  std::string body;
  for (int i = 1; i <= 5; ++i) {
    // Each image's width is its place in the drawing order, which shows below which ones were
    // kept.
    body += std::to_string(i) + " 1 8 [1 0 0 1 0 0] {<00>} image\n";
  }
  const Pass pass = RunPass(dir.Write("five.eps", Eps(pstest::kBox, body)), 2);
  ASSERT_EQ(pass.status, STATUS_SUCCESS);
  EXPECT_EQ(pass.found, 5);
  ASSERT_EQ(pass.images.size(), 2u);
  // The second slot holds the second image drawn: the first ones stay, and later ones do not
  // overwrite them.
  EXPECT_EQ(pass.images[1].width, 2);
}

// What a document may print or redefine to pass for the recording: forged lines with guessed
// tokens, a long line without an end before an image, operators the prolog uses redefined,
// a failing image. Only the one real image counts.
TEST(RuzivoDrawnImages, TheDocumentCannotForgeRecords) {
  testsupport::TempDir dir;
  // The loop prints 70000 times 16 characters, over a million with no line end, so a record that
  // follows must not be lost in that line. The redefinitions come before the real image, so its
  // record has to be written without looking those names up in the document's dictionaries.
  const std::string body =
      "(\\nTOKEN image 99999 99999 8 1 0.001 0 0 0.001 0 0\\n) print\n"
      "(\\n00000000000000000000000000000000 colorimage 9 9 8 3 1 0 0 1 0 0\\n) print\n"
      "(%stdout) (w) file (\\n0 page\\n) writestring\n"
      "1 1 70000 { pop (xxxxxxxxxxxxxxxx) print } for\n"
      "/writestring { pop pop } def /cvs { pop pop (1) } def /print { pop } def\n"
      "{ 0 0 8 [1 0 0 1 0 0] {<>} image } stopped pop\n"
      "gsave 30 20 scale 3 2 8 [3 0 0 2 0 0] {<000000000000>} image grestore\n"
      "userdict /image get { } forall\n"  // execute-only: an invalidaccess, caught below
      "showpage\n";
  const Pass pass = RunPass(dir.Write("forged.eps", Eps(pstest::kBox, body)));
  ASSERT_EQ(pass.status, STATUS_SUCCESS);
  ASSERT_EQ(pass.found, 1);
  EXPECT_EQ(pass.images[0].width, 3);
  EXPECT_EQ(pass.images[0].height, 2);
  // 30 points over 3 samples. The right number shows that the redefined cvs did not get into the
  // record either.
  EXPECT_NEAR(pass.images[0].matrix[0], 10, 1e-4);
}

// The pass keeps the render's confinement and page, paints nothing and writes no raster: its
// stream is PostScript's own standard output, the prolog run before the file.
TEST(RuzivoDrawnImages, ThePassRunsOnTheNullDeviceUnderTheRendersRules) {
  // Only the argument list is built and searched; no renderer starts, so the input file need not
  // exist.
  ruzivo::RenderJob job;
  job.page.resolutionXMilli = job.page.resolutionYMilli = 600000;
  job.page.width = job.page.height = 8000;
  job.inputPath = "/tmp/page.ps";
  job.recordingProlog = "% the prolog";
  const std::vector<std::string> arguments = ruzivo::GhostscriptArguments(job);
  const auto has = [&](const std::string& a) {
    return std::find(arguments.begin(), arguments.end(), a) != arguments.end();
  };
  for (const char* kept :
       {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFIXEDMEDIA", "-sDEVICE=nullpage"}) {
    EXPECT_TRUE(has(kept)) << kept;
  }
  // These belong to a render that writes a raster. With -sstdout=%stderr, Ghostscript would send
  // what PostScript prints to standard error, and the records would leave the stream they are read
  // from.
  for (const char* left :
       {"-sDEVICE=ppmraw", "-sOutputFile=%stdout", "-sstdout=%stderr", "-dNumRenderingThreads=4"}) {
    EXPECT_FALSE(has(left)) << left;
  }
  // Gives an argument's index, or the list's size when it is absent; with both the prolog and -c
  // absent, the first check below would compare size with size + 1 and fail.
  const auto at = [&](const std::string& a) {
    return std::find(arguments.begin(), arguments.end(), a) - arguments.begin();
  };
  // Ghostscript runs what follows -c as PostScript, in the order of its arguments, so the prolog
  // has to come right after it and ahead of the document.
  EXPECT_EQ(at("% the prolog"), at("-c") + 1);
  EXPECT_LT(at("% the prolog"), at("/tmp/page.ps"));
}

// A document that never ends holds the pass no longer than a render would be held: it fails
// as timed out, naming the limit, and leaves no renderer behind.
TEST(RuzivoDrawnImages, APassThatNeverEndsTimesOut) {
  testsupport::TempDir dir;
  const std::u16string name =
      testsupport::U16(dir.Write("loop.eps", Eps(pstest::kBox, "{ 1 pop } loop\n")));
  DrawnImage room[1];
  DrawnImagesRequest request{};
  request.structSize = sizeof request;
  request.fileName = name.c_str();
  request.images = room;
  request.capacity = 1;
  // Calls ListDrawnImages directly because the filter's own entry takes only the request, with no
  // place for a shorter limit.
  ruzivo::LoadSettings settings;
  settings.timeout = std::chrono::milliseconds(500);
  EXPECT_EQ(ruzivo::ListDrawnImages(&request, settings), STATUS_RENDER_TIMEOUT);
  EXPECT_EQ(request.found, 0);
  EXPECT_TRUE(pstest::NoChildProcess());
}

TEST(RuzivoDrawnImages, RefusesABadRequest) {
  DrawnImage room[1];
  const std::u16string name = u"x.eps";
  DrawnImagesRequest good{};
  // A well-formed request that is never sent itself: each case below spoils one field of a copy,
  // so a refusal can be laid to that field alone.
  good.structSize = sizeof good;
  good.fileName = name.c_str();
  good.images = room;
  good.capacity = 1;
  EXPECT_EQ(Ruzivo().drawnImages(nullptr), STATUS_INVALID_PARAMETER);
  for (const auto& change : std::vector<void (*)(DrawnImagesRequest*)>{
           [](DrawnImagesRequest* r) { r->structSize = 8; },
           [](DrawnImagesRequest* r) { r->fileName = nullptr; },
           [](DrawnImagesRequest* r) { r->capacity = kMaxDrawnImages + 1; },
           [](DrawnImagesRequest* r) { r->capacity = -1; },
           [](DrawnImagesRequest* r) { r->images = nullptr; }}) {
    // Copied afresh each time, so that one case's change does not carry over and cause the next
    // refusal.
    DrawnImagesRequest bad = good;
    change(&bad);
    EXPECT_EQ(Ruzivo().drawnImages(&bad), STATUS_INVALID_PARAMETER);
  }
}

TEST(RecordLine, IsReadStrictly) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string t = token + " ";
  struct Case {
    std::string line;
    ruzivo::RecordLine kind;
  };
  // A record is the token, the operator, four integers (width, height, bits, colours) and six
  // matrix numbers, separated by spaces. The refused lines mostly differ from a good one in a
  // single point: the token's last digit, a width of 0 or of 2^30 + 1 where 2^30 passes, 3 bits, 5
  // colours, a matrix number that is not finite or is as large as 1e10, or one number too few or
  // too many.
  const Case cases[] = {
      {t + "image 37 23 8 1 0.72 0.0 0.0 -0.72 292.68 404.28", ruzivo::RecordLine::kImage},
      {t + "colorimage 1 1 16 4 1.0e-05 0 0 1 -3 4", ruzivo::RecordLine::kImage},
      {t + "imagemask 1073741824 1 1 1 1 0 0 1 0 0", ruzivo::RecordLine::kImage},
      {t + "page", ruzivo::RecordLine::kPageEnd},
      {t + "page 1", ruzivo::RecordLine::kOther},
      {"x" + t + "image 1 1 8 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {"0123456789abcdef0123456789abcdee image 1 1 8 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "fill 1 1 8 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 0 1 8 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1073741825 1 8 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1.0 1 8 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 3 1 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 5 1 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 1 nan 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 1 inf 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 1 1e10 0 0 1 0 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 1 1 0 0 1 0", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 1 1 0 0 1 0 0 7", ruzivo::RecordLine::kOther},
      {t + "image 1 1 8 1 --nostringval-- 0 0 1 0 0", ruzivo::RecordLine::kOther},
  };
  for (const Case& c : cases) {
    DrawnImage image{};
    EXPECT_EQ(ruzivo::ParseRecordLine(c.line, token, &image), c.kind) << c.line;
  }
  // The kinds alone would not show that the numbers land in the right fields, so the first line is
  // parsed again and its values are read back.
  DrawnImage image{};
  ASSERT_EQ(ruzivo::ParseRecordLine(cases[0].line, token, &image), ruzivo::RecordLine::kImage);
  EXPECT_EQ(image.width, 37);
  EXPECT_EQ(image.height, 23);
  EXPECT_EQ(image.mask, 0);
  EXPECT_DOUBLE_EQ(image.matrix[5], 404.28);
  EXPECT_EQ(ruzivo::ParseRecordLine(cases[0].line, "", &image), ruzivo::RecordLine::kOther);
  EXPECT_EQ(ruzivo::RecordingToken().size(), 32u);
  // Two calls give different tokens, so a token that a document prints by guess or from an earlier
  // pass does not match.
  EXPECT_NE(ruzivo::RecordingToken(), ruzivo::RecordingToken());
}

}  // namespace
