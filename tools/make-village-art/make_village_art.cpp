// Paints the two home-screen village pictures, v0-day.webp and v0-night.webp, entirely with QPainter:
// sky, sun or moon and stars, clouds, mountain ridges, hills, a small village with a clock tower and a
// windmill, trees, a path with lamps and the foreground meadow. Deterministic: the same build writes
// the same pictures. Not part of the build; see README.md.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

namespace {

// Builds each picture as one stack of painted layers, back to front, where a nearer layer covers
// the lower part of the one behind it. main renders a day and a night image through paint, which
// hands one QPainter and one Scene to the drawing functions; Scene chooses between the plain day
// colours and their night mix. Ground heights come from ridge, and hill is shared by the painted
// slope and the things standing on it. Buildings append their panes to a list while they are
// drawn, and window_glow reads it afterwards at night. Coordinates are pixels with y growing
// downwards.
constexpr int W = 1920;
constexpr int H = 800;

// A small fixed-seed generator so both scenes place everything at the same spots.
class Random
{
public:
    // Equal seeds give equal sequences, so a function with its own Random is unaffected by how
    // many numbers the others draw.
    explicit Random(std::uint32_t seed) : state_(seed) {}
    // Gives a value from 0 up to but not including 1. The state wraps modulo 2^32 and its top 24
    // bits are divided by 2^24; the low bits are dropped because they repeat with short periods in
    // a generator with a power-of-two modulus.
    double next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 24);
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t state_;
};

// Blends each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. Keep t
// within 0 to 1, since fromRgbF rejects channel values outside its range.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

struct Scene
{
    bool night;
    // Day colours are the design; night darkens them towards a moonlit blue.
    QColor tone(const char* day, double depth = 0.62) const
    {
        const QColor c(QString::fromLatin1(day));
        // Depth counts at night alone. With the default 0.62 a wall red of 246 moves towards 22
        // and ends near 107; a smaller depth keeps more of the day colour.
        return night ? mix(c, QColor(QStringLiteral("#16204a")), depth) : c;
    }
};

// Sums two sine waves around base, so the height stays within base plus or minus a1 + a2. f1 and
// f2 are divisors of x, not frequencies: a larger one gives a wider wave, and zero is not allowed.
// A smaller result is higher on the picture.
double ridge(double x, double base, double a1, double f1, double p1, double a2, double f2, double p2)
{
    return base + a1 * std::sin(x / f1 + p1) + a2 * std::sin(x / f2 + p2);
}

// Runs between 480 and 560; hill(820), for example, is about 513.6. Changing these numbers moves
// the slope together with the village, the pines and the near trees, because paint takes their
// feet from here.
double hill(double x)
{
    return ridge(x, 520, 26, 260, 0.5, 14, 113, 1.7);
}

// Turns a height function into a filled shape reaching the bottom edge. Whatever lies below the
// line is covered, so ridges must be painted from far to near.
QPainterPath ground_path(const std::function<double(double)>& top)
{
    QPainterPath path;
    path.moveTo(0, H);
    // The step of 8 divides W evenly, so the last sample falls exactly on the right edge (240
    // steps of 8 are 1920).
    for (int x = 0; x <= W; x += 8)
        path.lineTo(x, top(x));
    path.lineTo(W, H);
    path.closeSubpath();
    return path;
}

void sky(QPainter& p, const Scene& s)
{
    // The gradient ends at y = 560 and its last colour continues below that. The fill covers the
    // whole canvas, which a new QImage leaves uninitialised, so the sky has to come first.
    QLinearGradient g(0, 0, 0, 560);
    if (s.night) {
        g.setColorAt(0, QColor("#060d27"));
        g.setColorAt(0.45, QColor("#13245a"));
        g.setColorAt(0.8, QColor("#2e3b7a"));
        g.setColorAt(1, QColor("#51508c"));
    } else {
        g.setColorAt(0, QColor("#5cb8ef"));
        g.setColorAt(0.45, QColor("#9fd8f6"));
        g.setColorAt(0.8, QColor("#dff2fb"));
        g.setColorAt(1, QColor("#fff0d4"));
    }
    p.fillRect(QRect(0, 0, W, H), g);
}

void sun_or_moon(QPainter& p, const Scene& s)
{
    const QPointF at(1490, 200);
    // The night glow fades out at 190 although the ellipse below is 260 wide from the centre;
    // beyond the gradient's radius its transparent end colour continues, so nothing shows there.
    QRadialGradient glow(at, s.night ? 190 : 260);
    glow.setColorAt(0, s.night ? QColor(255, 244, 205, 90) : QColor(255, 250, 220, 200));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(at, 260, 260);
    if (s.night) {
        QPainterPath moon;
        moon.addEllipse(at, 52, 52);
        // The cut-out circle sits about 29 pixels to the upper right of the moon's centre. That
        // leaves a crescent on the lower left, about 35 pixels thick at its widest.
        QPainterPath bite;
        bite.addEllipse(at + QPointF(24, -16), 46, 46);
        p.setBrush(QColor("#fff3c8"));
        p.drawPath(moon.subtracted(bite));
    } else {
        p.setBrush(QColor("#fff7c9"));
        p.drawEllipse(at, 62, 62);
        p.setBrush(QColor("#ffe98a"));
        p.drawEllipse(at, 50, 50);
    }
}

void stars(QPainter& p)
{
    Random r(7);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 220; ++i) {
        // Multiplying the height by a second factor of 0.4 to 1 pulls the stars upwards, so they
        // thin out towards the horizon. Stars that land behind the ridges are painted over later.
        const QPointF at(r.range(0, W), r.range(0, 430) * r.range(0.4, 1.0));
        const double size = r.range(0.6, 2.2);
        p.setBrush(QColor(255, 250, 230, int(r.range(90, 240))));
        p.drawEllipse(at, size, size);
    }
    // A few bright stars with a soft cross.
    Random b(11);
    // The bright stars use a second generator, so changing the number of small stars does not move
    // them. The pen is set again on each round because the dot at the end switches it off.
    for (int i = 0; i < 14; ++i) {
        const QPointF at(b.range(60, W - 60), b.range(30, 300));
        p.setPen(QPen(QColor(255, 248, 214, 170), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at - QPointF(7, 0), at + QPointF(7, 0));
        p.drawLine(at - QPointF(0, 7), at + QPointF(0, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#fffbe6"));
        p.drawEllipse(at, 2.2, 2.2);
    }
}

void cloud(QPainter& p, QPointF at, double scale, const QColor& colour, const QColor& shade)
{
    QPainterPath body;
    body.setFillRule(Qt::WindingFill); // overlapping puffs merge instead of cancelling
    // Each puff is an x offset, a y offset and a radius, all multiplied by scale, with the height
    // flattened to 0.82. At scale 0.7 the second puff lies at (33.6, -15.4) with a half-width of
    // 36.4.
    const double puffs[][3] = {{0, 0, 42}, {48, -22, 52}, {104, -8, 44}, {146, 8, 32}, {-40, 12, 30}, {60, 14, 40}};
    for (const auto& puff : puffs)
        body.addEllipse(at + QPointF(puff[0], puff[1]) * scale, puff[2] * scale, puff[2] * scale * 0.82);
    body = body.simplified();
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    // The shade is the same outline moved down and painted first, so it shows as a darker rim
    // under the cloud.
    p.drawPath(body.translated(0, 7 * scale));
    p.setBrush(colour);
    p.drawPath(body);
}

void clouds(QPainter& p, const Scene& s)
{
    const QColor colour = s.night ? QColor(120, 140, 200, 70) : QColor(255, 255, 255, 235);
    const QColor shade = s.night ? QColor(30, 40, 90, 60) : QColor(196, 222, 240, 200);
    cloud(p, {300, 170}, 1.0, colour, shade);
    cloud(p, {820, 120}, 0.7, colour, shade);
    cloud(p, {1160, 250}, 0.85, colour, shade);
    cloud(p, {1760, 330}, 0.6, colour, shade);
    cloud(p, {80, 330}, 0.55, colour, shade);
}

void mountains(QPainter& p, const Scene& s)
{
    p.setPen(Qt::NoPen);
    QLinearGradient far(0, 300, 0, 520);
    far.setColorAt(0, s.night ? QColor("#2a3877") : QColor("#97bfe0"));
    far.setColorAt(1, s.night ? QColor("#323f7c") : QColor("#c4dcee"));
    p.setBrush(far);
    // The exponential term lifts the far range by 30 pixels at x = 1300 and by about 11 at 220
    // pixels to either side, which makes one broad peak on top of the waves.
    p.drawPath(ground_path([](double x) {
        return ridge(x, 395, 48, 170, 0.2, 26, 61, 2.1) - 30 * std::exp(-std::pow((x - 1300) / 220, 2));
    }));
    // Snow caps by day, moonlit rims by night, on the highest peaks.
    QLinearGradient mid(0, 380, 0, 560);
    mid.setColorAt(0, s.tone("#6f9fbe", 0.7));
    mid.setColorAt(1, s.tone("#8fb7cf", 0.7));
    p.setBrush(mid);
    p.drawPath(ground_path([](double x) { return ridge(x, 455, 30, 140, 1.3, 18, 47, 0.4); }));
}

void hills(QPainter& p, const Scene& s)
{
    p.setPen(Qt::NoPen);
    QLinearGradient back(0, 470, 0, 620);
    back.setColorAt(0, s.tone("#8fcf6c"));
    back.setColorAt(1, s.tone("#6db451"));
    p.setBrush(back);
    p.drawPath(ground_path([](double x) { return hill(x); }));
}

// Here x is the middle of the house and base the level of its foot. The two panes are appended to
// windows by day as well; the caller decides whether they glow.
void house(QPainter& p, const Scene& s, double x, double base, double w, double h, const char* wall, const char* roof,
           bool chimney, std::vector<QRectF>& windows)
{
    p.setPen(Qt::NoPen);
    // The wall goes 6 pixels below base. As paint sets base 8 below the hill line, the wall ends
    // 14 below it, more than the slope can drop across half of the widest house (about 10), so no
    // gap opens at a corner.
    const QRectF body(x - w / 2, base - h, w, h + 6);
    p.setBrush(s.tone(wall));
    p.drawRect(body);
    // A shaded side for depth.
    p.setBrush(QColor(0, 0, 0, s.night ? 40 : 26));
    p.drawRect(QRectF(body.right() - w * 0.22, body.top(), w * 0.22, body.height()));
    // Drawn before the roof, which hides the chimney's lower end. For h = 54 the chimney spans
    // about 6 to 33 pixels above the wall top, while the roof peak is at about 39.
    if (chimney) {
        p.setBrush(s.tone("#9b6a4e"));
        p.drawRect(QRectF(x + w * 0.18, base - h - h * 0.62, w * 0.12, h * 0.5));
    }
    QPainterPath r;
    r.moveTo(x - w / 2 - 9, base - h + 2);
    r.lineTo(x, base - h - h * 0.72);
    r.lineTo(x + w / 2 + 9, base - h + 2);
    r.closeSubpath();
    p.setBrush(s.tone(roof));
    p.drawPath(r);
    // A dark strip along the full roof width, including the 9 pixel overhang on both sides, reads
    // as the shadow under the eave.
    p.setBrush(QColor(0, 0, 0, 30));
    QPainterPath eave;
    eave.addRect(QRectF(x - w / 2 - 9, base - h - 1, w + 18, 5));
    p.drawPath(eave);
    // Door and windows.
    p.setBrush(s.tone("#7a4b33"));
    p.drawRoundedRect(QRectF(x - w * 0.1, base - h * 0.46, w * 0.2, h * 0.46 + 2), 3, 3);
    const QRectF left(x - w * 0.36, base - h * 0.72, w * 0.17, h * 0.24);
    const QRectF right(x + w * 0.19, base - h * 0.72, w * 0.17, h * 0.24);
    // Panes come after the shaded side, so the right one keeps its full colour where the two
    // overlap.
    for (const QRectF& pane : {left, right}) {
        windows.push_back(pane);
        p.setBrush(s.night ? QColor("#ffd56e") : QColor("#6ea3cf"));
        p.drawRect(pane);
        p.setBrush(s.tone("#fdf6e8", 0.5));
        p.drawRect(QRectF(pane.center().x() - 1, pane.top(), 2, pane.height()));
    }
}

// Follows the same convention as house: x is the middle, base the foot, and the single pane is
// appended to windows. The clock face is lit at night but is not in that list, so it gets no halo.
void tower(QPainter& p, const Scene& s, double x, double base, std::vector<QRectF>& windows)
{
    p.setPen(Qt::NoPen);
    p.setBrush(s.tone("#efe1c4"));
    p.drawRect(QRectF(x - 26, base - 190, 52, 196));
    p.setBrush(QColor(0, 0, 0, s.night ? 40 : 24));
    p.drawRect(QRectF(x + 12, base - 190, 14, 196));
    QPainterPath roof;
    roof.moveTo(x - 36, base - 186);
    roof.lineTo(x, base - 262);
    roof.lineTo(x + 36, base - 186);
    roof.closeSubpath();
    p.setBrush(s.tone("#3f74c2"));
    p.drawPath(roof);
    // Flag.
    p.setPen(QPen(s.tone("#6b4a36"), 2.5));
    p.drawLine(QPointF(x, base - 262), QPointF(x, base - 300));
    // The pen was needed for the flagpole; left on, it would outline the flag and the clock face.
    p.setPen(Qt::NoPen);
    QPainterPath flag;
    // The outline is left open, and filling joins its end back to the start along the pole.
    flag.moveTo(x, base - 300);
    flag.quadTo(x + 16, base - 296, x + 30, base - 292);
    flag.lineTo(x, base - 282);
    p.setBrush(s.tone("#f0a32c"));
    p.drawPath(flag);
    // Clock face.
    const QPointF face(x, base - 150);
    p.setBrush(s.night ? QColor("#ffe7a6") : QColor("#fffaf0"));
    p.drawEllipse(face, 15, 15);
    p.setPen(QPen(s.tone("#5a3a28", 0.3), 2.2, Qt::SolidLine, Qt::RoundCap));
    // The long hand points straight up and the short one slightly below the right, so the clock
    // shows about four.
    p.drawLine(face, face + QPointF(0, -10));
    p.drawLine(face, face + QPointF(7, 3));
    p.setPen(Qt::NoPen);
    const QRectF pane(x - 9, base - 100, 18, 26);
    windows.push_back(pane);
    p.setBrush(s.night ? QColor("#ffd56e") : QColor("#6ea3cf"));
    p.drawRoundedRect(pane, 8, 8);
    p.setBrush(s.tone("#7a4b33"));
    p.drawRoundedRect(QRectF(x - 12, base - 40, 24, 44), 10, 10);
}

void windmill(QPainter& p, const Scene& s, double x, double base)
{
    p.setPen(Qt::NoPen);
    QPainterPath body;
    body.moveTo(x - 30, base + 4);
    body.lineTo(x - 18, base - 130);
    body.lineTo(x + 18, base - 130);
    body.lineTo(x + 30, base + 4);
    body.closeSubpath();
    p.setBrush(s.tone("#f4ead6"));
    p.drawPath(body);
    QPainterPath cap;
    cap.moveTo(x - 24, base - 128);
    cap.quadTo(x, base - 170, x + 24, base - 128);
    cap.closeSubpath();
    p.setBrush(s.tone("#c9553c"));
    p.drawPath(cap);
    const QPointF hub(x, base - 138);
    // The sails are drawn around the hub as origin. Without the save and restore pair, everything
    // painted later would be shifted to the hub and turned.
    p.save();
    p.translate(hub);
    p.rotate(18);
    // One sail is drawn pointing up and the axes then turn by 90 degrees, so the four end up at
    // 18, 108, 198 and 288 degrees. The hub circle follows to cover their inner ends.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(s.tone("#8a6247"));
        p.drawRect(QRectF(-2.5, -96, 5, 96));
        p.setBrush(s.tone("#fbf4e6", 0.55));
        p.drawRect(QRectF(2.5, -92, 18, 62));
        p.rotate(90);
    }
    p.restore();
    p.setBrush(s.tone("#6b4a36"));
    p.drawEllipse(hub, 7, 7);
    p.setBrush(s.tone("#7a4b33"));
    p.drawRoundedRect(QRectF(x - 9, base - 34, 18, 38), 8, 8);
}

// All sizes follow from the crown radius r. The top is 2.5 r above base, so r = 46 gives a tree
// about 115 pixels tall, and the crown hangs half an r over the trunk so that no gap shows.
void round_tree(QPainter& p, const Scene& s, double x, double base, double r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(s.tone("#7b5236"));
    p.drawRect(QRectF(x - r * 0.14, base - r * 1.1, r * 0.28, r * 1.1 + 4));
    p.setBrush(s.tone("#3f9a4b"));
    p.drawEllipse(QPointF(x, base - r * 1.55), r, r * 0.95);
    p.setBrush(s.tone("#5bb85a"));
    p.drawEllipse(QPointF(x - r * 0.25, base - r * 1.75), r * 0.62, r * 0.56);
}

void pine(QPainter& p, const Scene& s, double x, double base, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(s.tone("#6d4a33"));
    p.drawRect(QRectF(x - h * 0.04, base - h * 0.22, h * 0.08, h * 0.22 + 4));
    // Tiers go from the top down, each wider than the last and covering the lower edge of the one
    // above. For h = 130 the half-widths are 26, 35.1 and 44.2, and the lowest tier still overlaps
    // the trunk.
    for (int i = 0; i < 3; ++i) {
        const double top = base - h + i * h * 0.22;
        const double half = h * (0.2 + 0.07 * i);
        QPainterPath tier;
        tier.moveTo(x, top);
        tier.lineTo(x + half, top + h * 0.38);
        tier.lineTo(x - half, top + h * 0.38);
        tier.closeSubpath();
        p.setBrush(s.tone(i == 0 ? "#3c8f52" : "#2f7b46"));
        p.drawPath(tier);
    }
}

// Adds a translucent halo of 34 pixels around each pane. Run it after the last building, or a
// later wall would cover a halo; halos of neighbouring panes overlap and add up.
void window_glow(QPainter& p, const std::vector<QRectF>& windows)
{
    p.setPen(Qt::NoPen);
    for (const QRectF& pane : windows) {
        QRadialGradient glow(pane.center(), 34);
        glow.setColorAt(0, QColor(255, 210, 110, 120));
        glow.setColorAt(1, QColor(255, 210, 110, 0));
        p.setBrush(glow);
        p.drawEllipse(pane.center(), 34, 34);
    }
}

void foreground(QPainter& p, const Scene& s)
{
    p.setPen(Qt::NoPen);
    QLinearGradient meadow(0, 600, 0, H);
    meadow.setColorAt(0, s.tone("#79c25a"));
    meadow.setColorAt(1, s.tone("#4f9a3e"));
    p.setBrush(meadow);
    p.drawPath(ground_path([](double x) { return ridge(x, 640, 18, 300, 2.4, 9, 97, 0.3); }));

    // The path from the front left up into the village.
    QPainterPath road;
    // Both ends at the near side start 4 pixels below the canvas, so the closing edge stays out of
    // sight. The far end rises to about y = 570, above the meadow's edge, and therefore lies over
    // the hill.
    road.moveTo(380, H + 4);
    road.cubicTo(560, 700, 820, 640, 1110, 574);
    road.quadTo(1140, 566, 1162, 572);
    road.cubicTo(900, 660, 720, 720, 620, H + 4);
    road.closeSubpath();
    p.setBrush(s.tone("#e8cf9c", 0.55));
    p.drawPath(road);
    p.setBrush(QColor(150, 110, 60, s.night ? 40 : 50));
    // Moving the shape 6 pixels right and subtracting the original leaves a thin strip, which
    // darkens the right edge of the path.
    p.drawPath(road.translated(6, 0).subtracted(road));
}

void lamps(QPainter& p, const Scene& s)
{
    // These are the feet of the posts, set by hand to suit the curve of the path; moving the path
    // means moving them too.
    const QPointF posts[] = {{560, 700}, {800, 640}, {1010, 594}};
    for (const QPointF& at : posts) {
        p.setPen(QPen(s.tone("#4b3a33", 0.4), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at, at - QPointF(0, 70));
        p.setPen(Qt::NoPen);
        // The centre of the light is 78 above the foot and the lantern reaches 8 below it, so it
        // rests on the 70 pixel post. For a foot at y = 700 the post ends at 630, as does the
        // lantern.
        const QPointF light = at - QPointF(0, 78);
        if (s.night) {
            QRadialGradient glow(light, 60);
            glow.setColorAt(0, QColor(255, 214, 120, 150));
            glow.setColorAt(1, QColor(255, 214, 120, 0));
            p.setBrush(glow);
            p.drawEllipse(light, 60, 60);
        }
        p.setBrush(s.night ? QColor("#ffe08a") : QColor("#fff6d6"));
        p.drawRoundedRect(QRectF(light.x() - 8, light.y() - 10, 16, 18), 4, 4);
        p.setBrush(s.tone("#4b3a33", 0.4));
        p.drawRect(QRectF(light.x() - 10, light.y() - 13, 20, 4));
    }
}

void flowers_or_fireflies(QPainter& p, const Scene& s)
{
    Random r(23);
    p.setPen(Qt::NoPen);
    const char* petals[] = {"#ffffff", "#ffd84d", "#ff8fb1", "#b99cff"};
    for (int i = 0; i < 150; ++i) {
        const QPointF at(r.range(0, W), r.range(662, H - 6));
        // The upper bound just under 4 makes the cast yield 0 to 3, which keeps the index inside
        // the four petals.
        const char* petal = petals[int(r.range(0, 3.999))];
        if (s.night) {
            // Night keeps each third round, so 150 rounds give 50 fireflies.
            if (i % 3 != 0)
                continue;
            const QPointF fly = at - QPointF(0, r.range(20, 140));
            QRadialGradient glow(fly, 10);
            glow.setColorAt(0, QColor(220, 255, 150, 200));
            glow.setColorAt(1, QColor(220, 255, 150, 0));
            p.setBrush(glow);
            p.drawEllipse(fly, 10, 10);
        } else {
            p.setBrush(QColor(QString::fromLatin1(petal)));
            p.drawEllipse(at, 3.2, 3.2);
            p.setBrush(QColor("#ffcf3a"));
            p.drawEllipse(at, 1.2, 1.2);
        }
    }
}

// The order of calls is the depth order of the picture. A new element belongs after what it should
// cover and before what should cover it.
QImage paint(bool night)
{
    const Scene s{night};
    QImage image(W, H, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, s);
    if (night)
        stars(p);
    sun_or_moon(p, s);
    clouds(p, s);
    mountains(p, s);

    // Trees behind the village along the hill line.
    Random r(5);
    for (int i = 0; i < 26; ++i) {
        const double x = r.range(620, W);
        // The pines stand 6 pixels below the hill line and are painted before the hills, which
        // hide their feet.
        pine(p, s, x, hill(x) + 6, r.range(48, 80));
    }
    hills(p, s);

    // Filled by the tower and the houses: one pane plus two for each of seven houses, 15 in all.
    std::vector<QRectF> windows;
    struct House
    {
        double x, w, h;
        const char* wall;
        const char* roof;
        bool chimney;
    };
    const House row[] = {
        {980, 78, 54, "#f6e4c1", "#d65a3a", true},  {1090, 64, 46, "#f1dcc0", "#3f7cc4", false},
        {1390, 88, 60, "#f7ecd8", "#e2892d", true}, {1500, 70, 50, "#eed7b3", "#8a5bb8", false},
        {1610, 92, 62, "#f6e4c1", "#d65a3a", true}, {1730, 66, 48, "#f1dcc0", "#3f9a8c", false},
        {1840, 80, 56, "#f7ecd8", "#3f7cc4", true},
    };
    windmill(p, s, 820, hill(820) + 4);
    tower(p, s, 1250, hill(1250) + 6, windows);
    for (const House& h : row)
        house(p, s, h.x, hill(h.x) + 8, h.w, h.h, h.wall, h.roof, h.chimney, windows);
    // Placed after all the buildings but before the near trees, so a tree can stand in front of a
    // glowing window.
    if (night)
        window_glow(p, windows);

    // Trees on the near side of the hill.
    const double trees[][2] = {{120, 46}, {250, 30}, {640, 34}, {1180, 26}, {1330, 30}, {1560, 24}, {1790, 28}};
    for (const auto& t : trees)
        round_tree(p, s, t[0], hill(t[0]) + 30, t[1]);

    foreground(p, s);
    lamps(p, s);
    flowers_or_fireflies(p, s);
    round_tree(p, s, 1720, 712, 44);
    pine(p, s, 1860, 730, 130);
    // Ends painting explicitly, so that the image is handed back with no painter active on it.
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is created, because Qt picks its platform plugin
    // there. Offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The folder is the first argument, or the current one if none is given. It has to exist
    // already, since the writer does not create it.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (const bool night : {false, true}) {
        const QString file = folder + (night ? QStringLiteral("/v0-night.webp") : QStringLiteral("/v0-day.webp"));
        QImageWriter writer(file, "webp");
        writer.setQuality(88);
        // Writing also fails when Qt has no WebP plugin. The run stops at the first failure, so a
        // day picture may already be there when the night one fails.
        if (!writer.write(paint(night))) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(writer.errorString()));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
