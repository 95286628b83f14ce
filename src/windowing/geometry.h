#pragma once

// Where the main window goes, as pure arithmetic so it can be checked on
// screens we do not have.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Size and first position from the screen's size: 80% of its height, 70% of
// its width, at 15% / 10%, each the exact product with the double nearest the
// percentage, truncated.
Rect form_create_geometry(int screen_width, int screen_height);

// The top-left corner that centres a width×height window on the work area,
// raised to the work area's left and top edges.
struct Point {
  int x = 0, y = 0;
};
Point centred_on(const Rect& work_area, int width, int height);

// The main window's smallest outer size.
constexpr int min_window_width = 500, min_window_height = 200;

// Where the main window is first shown, frame included: its size from the
// screen's, kept to the minimum, centred on the work area.
Rect first_placement(int screen_width, int screen_height, const Rect& work_area);

// The exact value of trunc(n × c) for the double c, with no rounding of the
// product.
long long exact_trunc_product(long long n, double c);
