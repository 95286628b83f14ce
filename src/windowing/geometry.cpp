/*
 * Works out the main window's size from the screen and its corner from the work area, without
 * touching a window. first_placement takes the size from form_create_geometry and the corner from
 * centred_on.
 */
#include "windowing/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// 1920 × 0.7 gives 1343, since the double nearest 0.7 lies just below it; an ordinary double
// product would round up to 1344.
long long exact_trunc_product(long long n, double c)
{
  // c = mantissa × 2^exponent exactly; the integer product n × mantissa is
  // exact in 128 bits, and the shift truncates toward zero.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(c), &exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  const bool negative = (n < 0) != (c < 0);
  unsigned __int128 product = static_cast<unsigned __int128>(n < 0 ? -n : n) * mantissa;
  product = exponent < 0 ? product >> -exponent : product << exponent;
  const auto magnitude = static_cast<long long>(product);
  return negative ? -magnitude : magnitude;
}

Rect form_create_geometry(int screen_width, int screen_height)
{
  Rect r;
  r.height = static_cast<int>(exact_trunc_product(screen_height, 0.8));
  r.width = static_cast<int>(exact_trunc_product(screen_width, 0.7));
  r.y = static_cast<int>(exact_trunc_product(screen_height, 0.1));
  r.x = static_cast<int>(exact_trunc_product(screen_width, 0.15));
  return r;
}

Point centred_on(const Rect& work_area, int width, int height)
{
  return {std::max(work_area.x + (work_area.width - width) / 2, work_area.x),
          std::max(work_area.y + (work_area.height - height) / 2, work_area.y)};
}

Rect first_placement(int screen_width, int screen_height, const Rect& work_area)
{
  Rect r = form_create_geometry(screen_width, screen_height);
  // The minimum comes before the centring, which needs the final width: a screen 600 wide gives
  // 419, raised to 500. The corner from form_create_geometry is replaced below.
  r.width = std::max(r.width, min_window_width);
  r.height = std::max(r.height, min_window_height);
  const Point p = centred_on(work_area, r.width, r.height);
  r.x = p.x;
  r.y = p.y;
  return r;
}
