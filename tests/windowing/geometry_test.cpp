/*
 * Checks the window placement arithmetic with plain numbers, no display needed. Sizes are a
 * fraction of the screen, cut down to whole pixels from the exact product rather than the rounded
 * one. The suites go from that product to centring in a work area, and then to first_placement(),
 * whose expected values combine both with a minimum size.
 */
#include "windowing/geometry.h"

#include <gtest/gtest.h>

struct ScreenCase {
  int screen_width, screen_height;
  int width, height, left, top;
};

class FormCreateGeometry : public testing::TestWithParam<ScreenCase> {};

// The position is not centring by halves: for 1366 × 768 the expected left is 204, while (1366 -
// 956) / 2 would be 205.
TEST_P(FormCreateGeometry, TruncatesTheExactProducts)
{
  const ScreenCase c = GetParam();
  const Rect r = form_create_geometry(c.screen_width, c.screen_height);
  EXPECT_EQ(r.width, c.width);
  EXPECT_EQ(r.height, c.height);
  EXPECT_EQ(r.x, c.left);
  EXPECT_EQ(r.y, c.top);
}

// 1920 × 0.7 and 1280 × 0.7 land just below a whole number: 1343, 895.
INSTANTIATE_TEST_SUITE_P(Screens, FormCreateGeometry,
                         testing::Values(ScreenCase{1920, 1080, 1343, 864, 287, 108},
                                         ScreenCase{1280, 1024, 895, 819, 191, 102},
                                         ScreenCase{1366, 768, 956, 614, 204, 76}));

// In double arithmetic 10 × 0.7 rounds to exactly 7, and truncating that would give 7 instead of
// 6.
TEST(ExactTruncProduct, DiffersFromTheRoundedDoubleProductWhereItMatters)
{
  // The rounded double product of 3 × 0.1 is above 0.3; the exact one too.
  EXPECT_EQ(exact_trunc_product(10, 0.7), 6);   // 6.9999999999999995559...
  EXPECT_EQ(exact_trunc_product(10, 0.8), 8);   // 8.0000000000000004440...
  EXPECT_EQ(exact_trunc_product(0, 0.8), 0);
  // Truncation goes towards zero; rounding down would give -7.
  EXPECT_EQ(exact_trunc_product(-10, 0.7), -6);
}

TEST(CentredOn, CentresOnTheWorkAreaWithIntegerDivision)
{
  const Point p = centred_on({0, 0, 1920, 1080}, 1343, 864);
  EXPECT_EQ(p.x, 288);  // (1920 - 1343) / 2 = 288.5
  EXPECT_EQ(p.y, 108);
}

TEST(CentredOn, KeepsTheWorkAreaOffset)
{
  // A panel along the top and one along the left.
  const Point p = centred_on({64, 27, 1856, 1053}, 1343, 864);
  // (1856 - 1343) / 2 = 256 and (1053 - 864) / 2 = 94, each added to the area's own corner.
  EXPECT_EQ(p.x, 64 + 256);
  EXPECT_EQ(p.y, 27 + 94);
}

TEST(CentredOn, RaisesToTheWorkAreaEdgesWhenTheWindowIsLarger)
{
  // Plain centring would give 10 - 271 = -261 and 20 - 132 = -112, off the area; both are raised
  // to its corner.
  const Point p = centred_on({10, 20, 800, 600}, 1343, 864);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
}

struct FirstPlacementCase {
  int screen_width, screen_height;
  Rect work_area;
  Rect expected;
};

class FirstPlacement : public testing::TestWithParam<FirstPlacementCase> {};

TEST_P(FirstPlacement, KeepsTheMinimumAndCentresTheOuterRectangle)
{
  const FirstPlacementCase c = GetParam();
  const Rect r = first_placement(c.screen_width, c.screen_height, c.work_area);
  EXPECT_EQ(r.width, c.expected.width);
  EXPECT_EQ(r.height, c.expected.height);
  EXPECT_EQ(r.x, c.expected.x);
  EXPECT_EQ(r.y, c.expected.y);
}

// Here the outer rectangle is centred, so 1366 × 768 gives x = 205. In the last case y is 30 +
// (210 - 200) / 2 = 35, using the height after it was raised to 200.
INSTANTIATE_TEST_SUITE_P(
    Screens, FirstPlacement,
    testing::Values(FirstPlacementCase{1920, 1080, {0, 0, 1920, 1080}, {288, 108, 1343, 864}},
                    FirstPlacementCase{1366, 768, {0, 0, 1366, 768}, {205, 77, 956, 614}},
                    // 640 × 0.7 = 447 is below the minimum: 500 wide, and centred as such.
                    FirstPlacementCase{640, 480, {0, 0, 640, 480}, {70, 48, 500, 384}},
                    // A 30 px panel along the top of a 640×240 screen: 192 high is
                    // below the minimum too.
                    FirstPlacementCase{640, 240, {0, 30, 640, 210}, {70, 35, 500, 200}}));
