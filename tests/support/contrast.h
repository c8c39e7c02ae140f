#pragma once
// What a rendered look tells the user, measured on its pixels: WCAG relative luminance and contrast
// ratio, the ground and the ink of an area, and the CIE 1976 colour distance. Header-only (Qt Gui).

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <QColor>
#include <QImage>
#include <QRect>

namespace kelvarn::testing::contrast {

inline double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(const QColor& c)
{
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// 1 (same luminance) to 21 (black on white).
inline double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of `area`: the ground that text and lines are drawn on.
inline QColor ground(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            best = rgb;
            most = n;
        }
    return QColor::fromRgb(best);
}

// The pixel of `area` that stands out most from `ground`: the full colour of text or of a line,
// where anti-aliasing only ever blends it towards the ground.
inline QColor ink(const QImage& image, const QRect& area, const QColor& ground_colour)
{
    QColor best = ground_colour;
    double most = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (const double r = ratio(c, ground_colour); r > most) {
                best = c;
                most = r;
            }
        }
    return best;
}

// The highest contrast against `ground_colour` on the outline of `box` (its outer two pixel rings):
// how well the edge of a drawn box stands out.
inline double edge_ratio(const QImage& image, const QRect& box, const QColor& ground_colour)
{
    double most = 1.0;
    for (int inset = 0; inset < 2; ++inset) {
        const QRect ring = box.adjusted(inset, inset, -inset, -inset);
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x) {
                if (y != ring.top() && y != ring.bottom() && x != ring.left() && x != ring.right())
                    continue;
                if (image.rect().contains(x, y))
                    most = std::max(most, ratio(QColor::fromRgb(image.pixel(x, y)), ground_colour));
            }
    }
    return most;
}

// CIE 1976 colour distance in L*a*b* (D65): about 2 is a just noticeable difference.
inline double delta_e(const QColor& a, const QColor& b)
{
    auto lab = [](const QColor& c) {
        const double r = linear(c.red()), g = linear(c.green()), bl = linear(c.blue());
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * bl,
                               (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i)
            f[i] = xyz[i] > 0.008856 ? std::cbrt(xyz[i]) : 7.787 * xyz[i] + 16.0 / 116.0;
        return std::array<double, 3>{116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
    };
    const auto la = lab(a);
    const auto lb = lab(b);
    return std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) +
                     (la[2] - lb[2]) * (la[2] - lb[2]));
}

} // namespace kelvarn::testing::contrast
