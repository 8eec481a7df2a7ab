// Small arithmetic of the drawing code: the points of a line, rounding as
// the views expect it, and a scaled product.
#pragma once

#include <functional>

namespace vqplatform {

// Calls `point` for each point of the line from (x1, y1) up to, not
// including, (x2, y2); nothing for a line of no length.
void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int, int)>& point);

// To the nearest integer, halves to the even one.
int Round(double value);

// a × b / c rounded to the nearest (halves away from zero), without an
// intermediate overflow; -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);

}  // namespace vqplatform
