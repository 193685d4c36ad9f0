// Draws the program's icons, flags and logo into PNG files, and the program's own
// icon for the desktop in the hicolor sizes.
//
//   cmake --build build --target make_icons
//   build/ui/make_icons resources/images resources/icons
//
// Every icon is drawn on a 64 x 64 grid and rendered twice: name.png (32 x 32)
// and name@2x.png (64 x 64, picked up by QIcon on high-density screens). The logo
// is rendered at 230 x 80 and shown at half that size.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Palette shared by the icon drawing functions, the flags' frame aside, and by the mark used for
// the logo and the program's icon.
const QColor blue(0x2F, 0x6F, 0xB3);
const QColor blue_dark(0x1F, 0x4E, 0x82);
const QColor blue_light(0xD6, 0xE6, 0xF6);
const QColor ink(0x2A, 0x37, 0x45);
const QColor gray(0x8A, 0x96, 0xA3);
const QColor gray_light(0xE9, 0xED, 0xF1);
const QColor orange(0xF2, 0x9A, 0x2E);
const QColor orange_dark(0xC9, 0x74, 0x12);
const QColor green(0x3C, 0x9D, 0x5D);
const QColor red(0xD6, 0x45, 0x41);
const QColor yellow(0xF5, 0xC2, 0x2B);

using Draw = std::function<void(QPainter&)>;

// Stroke pen with round caps and joins, used for most outlines. circular_arrow and a few shapes
// build their own pen when they need flat or square ends.
QPen pen(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Switches the painter to fill-only: later shapes are filled with the colour and get no outline.
// Because the pen is off, a setPen is needed again before any line is drawn.
void no_pen(QPainter& p, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
}

// Writes the image as PNG and reports a failure on stderr. It returns false instead of stopping,
// so the caller can go on with the remaining files.
bool save(const QImage& img, const QString& path) {
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Renders one icon at 32 and 64 pixels. The painter is scaled by size / 64, so draw always works
// in 64-unit grid coordinates. At 32 px the factor is 0.5, and the grid point (32, 32) lands on
// pixel (16, 16). Both sizes are attempted even if the first write fails, and the result is false
// if either write failed.
bool render_icon(const QString& dir, const QString& name, const Draw& draw) {
    bool ok = true;
    for (int size : {32, 64}) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are not cleared, so it is filled with transparency first; only
        // what draw paints ends up opaque.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        draw(p);
        // The painter is ended before saving, so all painting is finished on the image.
        p.end();
        const QString file = name + QLatin1String(size == 32 ? ".png" : "@2x.png");
        // save is evaluated before && ok, so an earlier failure never skips this write.
        ok = save(img, QDir(dir).filePath(file)) && ok;
    }
    return ok;
}

// A circular arrow: an arc from start to start + span (degrees, counter-clockwise
// positive as in Qt) with an arrow head at its end.
void circular_arrow(QPainter& p, QPointF c, qreal r, qreal start, qreal span, const QColor& color,
                    qreal width) {
    // Square around the circle. Qt's arc calls take angles relative to it, with 0 at three o'clock
    // and positive counter-clockwise.
    QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Flat cap, so the stroke stops exactly at the arc's end and the head drawn there starts from
    // a clean edge.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, span);
    p.drawPath(arc);
    // The end point of the arc in radians. Screen y grows downward, hence the minus on sin: for
    // start + span = 90 the tip lies straight above the centre at (c.x, c.y - r).
    const qreal end = qDegreesToRadians(start + span);
    const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    // Direction of travel at the end of the arc (screen coordinates).
    const qreal dir = span > 0 ? 1 : -1;
    // Derivative of (cos, -sin) by the angle, flipped for a clockwise span. Example: end at 90
    // degrees with a positive span gives (-1, 0), leftward, which is how a counter-clockwise arc
    // moves across the top.
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    // Outward radial direction at the tip; the head's base spreads along it to both sides of the
    // line.
    const QPointF normal(std::cos(end), -std::sin(end));
    // The head grows with the stroke width: width 6 gives a base half-width of 11.4 and a point
    // 12.54 ahead of the tip.
    const qreal head = width * 1.9;
    QPolygonF tri;
    // Forward point along the tangent first, then the two base corners across the line at the tip.
    tri << tip + tangent * head * 1.1 << tip + normal * head << tip - normal * head;
    no_pen(p, color);
    p.drawPolygon(tri);
}

void draw_radio(QPainter& p) {
    // A mast on a small base, sending waves to both sides.
    no_pen(p, ink);
    QPolygonF mast;
    mast << QPointF(32, 30) << QPointF(41, 58) << QPointF(23, 58);
    p.setPen(pen(ink, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(32, 30), QPointF(23, 58));
    p.drawLine(QPointF(32, 30), QPointF(41, 58));
    p.drawLine(QPointF(27, 46), QPointF(37, 46));
    no_pen(p, red);
    p.drawEllipse(QPointF(32, 26), 6, 6);
    // Two rings around the red light, of radius 14 and 23. Each draws an 80-degree arc to the
    // right (-40 to 40) and one to the left (140 to 220). drawArc takes sixteenths of a degree,
    // hence * 16.
    for (int i = 0; i < 2; ++i) {
        const qreal r = 14 + i * 9;
        QRectF box(32 - r, 26 - r, 2 * r, 2 * r);
        p.setPen(pen(i == 0 ? blue : blue_dark, 4));
        p.setBrush(Qt::NoBrush);
        p.drawArc(box, -40 * 16, 80 * 16);
        p.drawArc(box, 140 * 16, 80 * 16);
    }
}

void draw_save(QPainter& p) {
    // A diskette.
    QPainterPath body;
    // Body with a cut upper-right corner from (46, 8) to (56, 18) and rounded other corners. The
    // path is left open; filling treats it as closed.
    body.moveTo(10, 8);
    body.lineTo(46, 8);
    body.lineTo(56, 18);
    body.lineTo(56, 52);
    body.quadTo(56, 56, 52, 56);
    body.lineTo(12, 56);
    body.quadTo(8, 56, 8, 52);
    body.lineTo(8, 12);
    body.quadTo(8, 8, 12, 8);
    no_pen(p, blue);
    p.drawPath(body);
    no_pen(p, gray_light);
    // Shutter, then its slot, then the label with two lines. Each later shape paints over the
    // earlier ones, so this order must stay.
    p.drawRoundedRect(QRectF(17, 8, 26, 17), 2, 2);
    no_pen(p, blue_dark);
    p.drawRect(QRectF(34, 11, 6, 11));
    no_pen(p, Qt::white);
    p.drawRoundedRect(QRectF(15, 33, 34, 23), 3, 3);
    // no_pen left a white brush set, but lines have no area to fill, so only the pen shows.
    p.setPen(pen(blue_light, 2.5));
    p.drawLine(QPointF(20, 41), QPointF(44, 41));
    p.drawLine(QPointF(20, 48), QPointF(44, 48));
}

// Two layered shapes. The back, with its tab, is drawn first. The face starts lower at y 23 and
// reaches y 54, past the back's bottom at 50, so it covers the back everywhere except the tab and
// a strip along the top.
void folder_shape(QPainter& p, const QColor& back, const QColor& front) {
    QPainterPath tab;
    tab.moveTo(6, 16);
    tab.quadTo(6, 12, 10, 12);
    tab.lineTo(24, 12);
    tab.lineTo(29, 17);
    tab.lineTo(54, 17);
    tab.quadTo(58, 17, 58, 21);
    tab.lineTo(58, 50);
    tab.lineTo(6, 50);
    tab.closeSubpath();
    no_pen(p, back);
    p.drawPath(tab);
    QPainterPath face;
    face.moveTo(6, 26);
    face.quadTo(6, 23, 9, 23);
    face.lineTo(55, 23);
    face.quadTo(58, 23, 58, 26);
    face.lineTo(58, 50);
    face.quadTo(58, 54, 54, 54);
    face.lineTo(10, 54);
    face.quadTo(6, 54, 6, 50);
    face.closeSubpath();
    no_pen(p, front);
    p.drawPath(face);
}

void draw_folder(QPainter& p) {
    folder_shape(p, orange_dark, orange);
}

void draw_load(QPainter& p) {
    // A folder with an arrow coming out of it.
    folder_shape(p, orange_dark, orange);
    no_pen(p, blue);
    // Upward arrow with its point at (32, 4), above the folder, and its shaft reaching down to y
    // 42 into the face. The white outline separates it from the folder behind.
    QPolygonF arrow;
    arrow << QPointF(32, 4) << QPointF(46, 20) << QPointF(37, 20) << QPointF(37, 42) << QPointF(27, 42)
          << QPointF(27, 20) << QPointF(18, 20);
    p.setPen(pen(Qt::white, 2.5));
    p.setBrush(blue);
    p.drawPolygon(arrow);
}

void draw_configurations(QPainter& p) {
    // A panel of three sliders.
    no_pen(p, blue_light);
    p.drawRoundedRect(QRectF(6, 8, 52, 48), 7, 7);
    // x position of each slider's knob on its track from 14 to 50. The rows sit at y 20, 32 and
    // 44, and only the middle knob is orange.
    const qreal knob[3] = {22, 40, 30};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 20 + i * 12;
        p.setPen(pen(blue_dark, 3.5));
        p.drawLine(QPointF(14, y), QPointF(50, y));
        p.setPen(pen(Qt::white, 2));
        p.setBrush(i == 1 ? orange : blue);
        p.drawEllipse(QPointF(knob[i], y), 5.5, 5.5);
    }
}

// Builds all teeth as one closed outline around c, then adds the hole. With odd-even fill the
// hole, lying inside the outline, stays empty. Each tooth runs from a - 0.30 step to a + 0.30 step
// on the inner circle, with its flat top from -0.17 to +0.17 step on the outer circle. With 8
// teeth a step is 45 degrees, so a top spans about 15.3 degrees.
void gear(QPainter& p, QPointF c, qreal outer, qreal inner, qreal hole, int teeth, const QColor& color) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        const qreal pts[4][2] = {{a - step * 0.30, inner},
                                 {a - step * 0.17, outer},
                                 {a + step * 0.17, outer},
                                 {a + step * 0.30, inner}};
        for (int k = 0; k < 4; ++k) {
            const QPointF q(c.x() + pts[k][1] * std::cos(pts[k][0]), c.y() + pts[k][1] * std::sin(pts[k][0]));
            // Only the very first point starts the path; every later point, across all teeth,
            // continues it.
            if (i == 0 && k == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        // The point in the middle of the gap, on the inner circle, joins one tooth to the next.
        const qreal a2 = a + step * 0.5;
        path.lineTo(QPointF(c.x() + inner * std::cos(a2), c.y() + inner * std::sin(a2)));
    }
    path.closeSubpath();
    path.addEllipse(c, hole, hole);
    no_pen(p, color);
    p.drawPath(path);
}

void draw_settings(QPainter& p) {
    gear(p, QPointF(32, 32), 28, 21, 9, 8, ink);
}

void draw_info(QPainter& p) {
    no_pen(p, blue);
    p.drawEllipse(QPointF(32, 32), 27, 27);
    no_pen(p, Qt::white);
    // Dot and stem of an "i" in white on the blue disc.
    p.drawEllipse(QPointF(32, 18.5), 4.5, 4.5);
    p.drawRoundedRect(QRectF(27.5, 27, 9, 23), 3, 3);
}

void draw_text(QPainter& p) {
    // A page with a folded corner and lines of text.
    QPainterPath page;
    page.moveTo(14, 6);
    page.lineTo(40, 6);
    page.lineTo(52, 18);
    page.lineTo(52, 56);
    page.quadTo(52, 58, 50, 58);
    page.lineTo(14, 58);
    page.quadTo(12, 58, 12, 56);
    page.lineTo(12, 8);
    page.quadTo(12, 6, 14, 6);
    p.setPen(pen(gray, 2.5));
    p.setBrush(Qt::white);
    p.drawPath(page);
    // Drawn with the gray pen still set, so the fold gets the same outline as the page.
    QPolygonF fold;
    fold << QPointF(40, 6) << QPointF(40, 18) << QPointF(52, 18);
    p.setBrush(gray_light);
    p.drawPolygon(fold);
    const qreal ends[5] = {34, 44, 40, 44, 30};
    for (int i = 0; i < 5; ++i) {
        p.setPen(pen(i == 0 ? blue_dark : blue, 3));
        p.drawLine(QPointF(19, 18 + i * 8 + (i ? 4 : 0)),
                   QPointF(i == 0 ? 33 : ends[i], 18 + i * 8 + (i ? 4 : 0)));
    }
}

// Disc with a white horizontal bar, which gives a minus. With plus, a vertical bar of the same
// size crosses it at the centre.
void round_sign(QPainter& p, const QColor& color, bool plus) {
    no_pen(p, color);
    p.drawEllipse(QPointF(32, 32), 27, 27);
    no_pen(p, Qt::white);
    p.drawRoundedRect(QRectF(16, 28, 32, 8), 2, 2);
    if (plus)
        p.drawRoundedRect(QRectF(28, 16, 8, 32), 2, 2);
}

void draw_plus(QPainter& p) {
    round_sign(p, green, true);
}
void draw_remove(QPainter& p) {
    round_sign(p, red, false);
}

void draw_lock(QPainter& p) {
    // Flat cap. The legs end at y 30, inside the body drawn next from y 28, so their ends are
    // hidden.
    p.setPen(QPen(gray, 6, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(20, 30);
    shackle.lineTo(20, 21);
    // Half circle of radius 12 around (32, 21). It starts at 180 degrees (the left leg), and the
    // negative span takes it over the top to the right leg at x 44.
    shackle.arcTo(QRectF(20, 9, 24, 24), 180, -180);
    shackle.lineTo(44, 30);
    p.drawPath(shackle);
    no_pen(p, orange);
    p.drawRoundedRect(QRectF(11, 28, 42, 30), 5, 5);
    no_pen(p, orange_dark);
    p.drawEllipse(QPointF(32, 40), 4.5, 4.5);
    p.drawRoundedRect(QRectF(30, 40, 4, 10), 1.5, 1.5);
}

void draw_refresh(QPainter& p) {
    // Two 150-degree arcs half a turn apart, starting at 100 and 280 degrees. They leave two
    // 30-degree gaps for the arrow heads.
    circular_arrow(p, QPointF(32, 32), 20, 100, 150, green, 6);
    circular_arrow(p, QPointF(32, 32), 20, 280, 150, green, 6);
}

void draw_reload(QPainter& p) {
    // One arc from 70 degrees through 290 degrees ends at 0, leaving a 70-degree gap at the upper
    // right, where the head points.
    circular_arrow(p, QPointF(32, 33), 20, 70, 290, blue, 6);
}

void draw_location(QPainter& p) {
    QPainterPath pin;
    pin.moveTo(32, 60);
    // Curves from the point at the bottom up to the left side, then a half circle of radius 20
    // over the top, then back down. The white hole shares that circle's centre (32, 24).
    pin.cubicTo(24, 46, 12, 36, 12, 24);
    pin.arcTo(QRectF(12, 4, 40, 40), 180, -180);
    pin.cubicTo(52, 36, 40, 46, 32, 60);
    no_pen(p, red);
    p.drawPath(pin);
    no_pen(p, Qt::white);
    p.drawEllipse(QPointF(32, 24), 8, 8);
}

void draw_trash(QPainter& p) {
    no_pen(p, ink);
    // Handle and lid first, then the can tapering from 38 wide at the top to 30 at the bottom.
    p.drawRoundedRect(QRectF(25, 5, 14, 7), 2, 2);
    p.drawRoundedRect(QRectF(9, 10, 46, 7), 2, 2);
    QPainterPath can;
    can.moveTo(13, 20);
    can.lineTo(51, 20);
    can.lineTo(47, 56);
    can.quadTo(46.5, 59, 43.5, 59);
    can.lineTo(20.5, 59);
    can.quadTo(17.5, 59, 17, 56);
    can.closeSubpath();
    no_pen(p, gray);
    p.drawPath(can);
    p.setPen(pen(Qt::white, 3));
    for (qreal x : {24.0, 32.0, 40.0})
        p.drawLine(QPointF(x, 27), QPointF(x, 52));
}

void draw_send(QPainter& p) {
    // A paper plane.
    QPolygonF wing;
    // Three triangles sharing the point (26, 38). The two wings meet at the nose (60, 6), and the
    // darker one gives depth.
    wing << QPointF(4, 30) << QPointF(60, 6) << QPointF(26, 38);
    no_pen(p, blue);
    p.drawPolygon(wing);
    QPolygonF low;
    low << QPointF(26, 38) << QPointF(60, 6) << QPointF(44, 56);
    no_pen(p, blue_dark);
    p.drawPolygon(low);
    QPolygonF tail;
    tail << QPointF(26, 38) << QPointF(34, 44) << QPointF(26, 56);
    no_pen(p, ink);
    p.drawPolygon(tail);
}

void draw_timetable(QPainter& p) {
    // A calendar sheet.
    no_pen(p, Qt::white);
    // The white fill from no_pen stays, and the gray pen set here gives the sheet its border.
    p.setPen(pen(gray, 2.5));
    p.drawRoundedRect(QRectF(7, 11, 50, 46), 5, 5);
    no_pen(p, red);
    QPainterPath head;
    // The rounded rectangle gives the top corners. The plain rectangle over its lower half squares
    // off the bottom corners, and simplified merges the two into one outline.
    head.addRoundedRect(QRectF(7, 11, 50, 14), 5, 5);
    head.addRect(QRectF(7, 18, 50, 7));
    p.drawPath(head.simplified());
    p.setPen(pen(ink, 4));
    // Rings at x 20 and 44 that cross the top edge of the sheet.
    p.drawLine(QPointF(20, 6), QPointF(20, 15));
    p.drawLine(QPointF(44, 6), QPointF(44, 15));
    // A 3 x 4 grid of day cells, 10.5 apart across and 8.5 down. Only the cell in row 1, column 2
    // is orange.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            no_pen(p, r == 1 && c == 2 ? orange : blue);
            p.drawRoundedRect(QRectF(13 + c * 10.5, 30 + r * 8.5, 6.5, 5.5), 1, 1);
        }
}

void draw_warning(QPainter& p) {
    QPainterPath tri;
    tri.moveTo(32, 6);
    tri.lineTo(60, 56);
    tri.lineTo(4, 56);
    tri.closeSubpath();
    // Stroking with a wide, round-joined pen in the fill colour rounds the corners and grows the
    // triangle by 3 units on every side.
    p.setPen(QPen(yellow, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(yellow);
    p.drawPath(tri);
    no_pen(p, ink);
    p.drawRoundedRect(QRectF(28.5, 21, 7, 20), 3, 3);
    p.drawEllipse(QPointF(32, 48), 4, 4);
}

void draw_edit(QPainter& p) {
    // A pencil lying from the lower left to the upper right.
    p.save();
    p.translate(32, 32);
    // The pencil is drawn along the x axis around the grid centre, then turned. rotate(-45) moves
    // the tip at x -29 to the lower left.
    p.rotate(-45);
    no_pen(p, orange);
    p.drawRect(QRectF(-16, -7, 30, 14));
    no_pen(p, orange_dark);
    // Lower half of the body in the darker colour, for shading.
    p.drawRect(QRectF(-16, 0, 30, 7));
    no_pen(p, red);
    p.drawRoundedRect(QRectF(18, -7, 10, 14), 3, 3);
    no_pen(p, gray);
    // Ferrule drawn after the eraser, so it covers the eraser's left end from x 18 to 19.
    p.drawRect(QRectF(14, -7, 5, 14));
    QPolygonF tip;
    tip << QPointF(-16, -7) << QPointF(-29, 0) << QPointF(-16, 7);
    no_pen(p, QColor(0xF3, 0xD9, 0xB1));
    p.drawPolygon(tip);
    QPolygonF lead;
    lead << QPointF(-24, -2.8) << QPointF(-29, 0) << QPointF(-24, 2.8);
    no_pen(p, ink);
    p.drawPolygon(lead);
    p.restore();
}

void draw_server(QPainter& p) {
    for (int i = 0; i < 3; ++i) {
        // Three units at y 7, 24 and 41, each 14 high, with 3 units between them.
        const qreal y = 7 + i * 17;
        no_pen(p, i == 1 ? blue : blue_dark);
        p.drawRoundedRect(QRectF(8, y, 48, 14), 3, 3);
        no_pen(p, QColor(0x7C, 0xE0, 0x9A));
        p.drawEllipse(QPointF(16, y + 7), 2.8, 2.8);
        p.setPen(pen(blue_light, 2.5));
        p.drawLine(QPointF(30, y + 7), QPointF(50, y + 7));
    }
}

void draw_user(QPainter& p) {
    no_pen(p, blue);
    p.drawEllipse(QPointF(32, 20), 12, 12);
    QPainterPath body;
    body.moveTo(8, 58);
    body.cubicTo(8, 42, 18, 36, 32, 36);
    body.cubicTo(46, 36, 56, 42, 56, 58);
    body.closeSubpath();
    p.drawPath(body);
}

void draw_tqx(QPainter& p) {
    // A tracker: a box with an antenna and two lights.
    p.setPen(pen(ink, 4));
    // Antenna drawn before the box, so the box covers its lower end.
    p.drawLine(QPointF(44, 22), QPointF(50, 5));
    no_pen(p, ink);
    p.drawRoundedRect(QRectF(8, 20, 48, 36), 6, 6);
    no_pen(p, QColor(0x3E, 0x4D, 0x5D));
    p.drawRoundedRect(QRectF(13, 25, 38, 16), 3, 3);
    no_pen(p, QColor(0x7C, 0xE0, 0x9A));
    p.drawEllipse(QPointF(19, 49), 3, 3);
    no_pen(p, orange);
    p.drawEllipse(QPointF(28, 49), 3, 3);
    p.setPen(pen(blue_light, 2.5));
    p.drawLine(QPointF(18, 33), QPointF(34, 33));
}

void draw_search(QPainter& p) {
    p.setPen(QPen(blue, 6));
    p.setBrush(blue_light);
    // The ring's outer edge reaches radius 19. The handle starts at (40, 40), about 18.4 from the
    // centre, so the two overlap and join.
    p.drawEllipse(QPointF(27, 27), 16, 16);
    p.setPen(QPen(ink, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 40), QPointF(55, 55));
}

// Flags fill a 60 x 40 area at (2, 12), clipped to rounded corners. restore removes the clip
// before the border is drawn, because the 1.5-wide border straddles the edge and the clip would
// cut off its outer half.
void flag_frame(QPainter& p, const std::function<void(QPainter&, const QRectF&)>& fill) {
    const QRectF r(2, 12, 60, 40);
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    p.save();
    p.setClipPath(clip);
    fill(p, r);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 70), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 4, 4);
}

void draw_russia(QPainter& p) {
    flag_frame(p, [](QPainter& q, const QRectF& r) {
        // Three equal bands of 40 / 3 units. The last is 0.5 taller, so the bottom band reaches
        // the edge, and the clip trims anything beyond it.
        const qreal h = r.height() / 3;
        q.fillRect(QRectF(r.left(), r.top(), r.width(), h), Qt::white);
        q.fillRect(QRectF(r.left(), r.top() + h, r.width(), h), QColor(0x00, 0x39, 0xA6));
        q.fillRect(QRectF(r.left(), r.top() + 2 * h, r.width(), h + 0.5), QColor(0xD5, 0x2B, 0x1E));
    });
}

void draw_united_kingdom(QPainter& p) {
    flag_frame(p, [](QPainter& q, const QRectF& r) {
        const QColor navy(0x01, 0x21, 0x69);
        const QColor crimson(0xC8, 0x10, 0x2E);
        q.fillRect(r, navy);
        const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
        // Layers: the field, then the white diagonals, then thinner red diagonals on top, then the
        // white cross 13 wide and the red cross 8 wide. The crosses, drawn last, cover the middle
        // of the diagonals. The ends of the diagonals poke past the field and are trimmed by the
        // clip.
        q.setPen(QPen(Qt::white, 8));
        q.drawLine(tl, br);
        q.drawLine(tr, bl);
        q.setPen(QPen(crimson, 2.7));
        q.drawLine(tl, br);
        q.drawLine(tr, bl);
        const QPointF c = r.center();
        q.fillRect(QRectF(c.x() - 6.5, r.top(), 13, r.height()), Qt::white);
        q.fillRect(QRectF(r.left(), c.y() - 6.5, r.width(), 13), Qt::white);
        q.fillRect(QRectF(c.x() - 4, r.top(), 8, r.height()), crimson);
        q.fillRect(QRectF(r.left(), c.y() - 4, r.width(), 8), crimson);
    });
}

// The program's mark on a 64 x 64 grid: a white "Z" on a blue rounded square, with a
// signal at its upper right corner. The logo and the program's icon show it.
void draw_mark(QPainter& p) {
    no_pen(p, blue);
    // The rounded square fills the whole 64 x 64 grid.
    p.drawRoundedRect(QRectF(0, 0, 64, 64), 14, 14);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath z;
    z.moveTo(16, 16);
    z.lineTo(48, 16);
    z.lineTo(16, 48);
    z.lineTo(48, 48);
    p.drawPath(z);
    // Waves of a signal from the upper right corner.
    p.setPen(QPen(orange, 4, Qt::SolidLine, Qt::RoundCap));
    for (qreal r : {9.0, 17.0})
        p.drawArc(QRectF(64 - r, 2 - r, 2 * r, 2 * r), 190 * 16, 70 * 16);
}

bool render_logo(const QString& dir) {
    QImage img(230, 80, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The mark is drawn at its full 64 x 64 size, offset by (6, 8).
    p.translate(6, 8);
    draw_mark(p);
    // Reset so the text rectangles below are in image pixels, not shifted by the mark's offset.
    p.resetTransform();

    QFont big(QStringLiteral("DejaVu Sans"));
    big.setBold(true);
    big.setPixelSize(38);
    p.setFont(big);
    p.setPen(ink);
    // The name is bottom-aligned on y 48 and the subtitle below is top-aligned from y 48, so the
    // two lines meet at that line.
    p.drawText(QRectF(80, 4, 150, 44), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Zelvo"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setBold(true);
    small.setPixelSize(19);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(small);
    p.setPen(blue);
    p.drawText(QRectF(82, 48, 148, 28), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("TQ UPLOAD"));
    p.end();
    return save(img, QDir(dir).filePath(QStringLiteral("Zelvo_logo.png")));
}

// The program's icon for the desktop, in the sizes of the hicolor theme:
// dir/hicolor/NxN/apps/zelvo_tq_upload.png.
bool render_program_icon(const QString& dir) {
    bool ok = true;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // A margin of 1/32 on each side, as the theme's icons have.
        p.scale(size / 64.0, size / 64.0);
        p.translate(2, 2);
        // Maps the 64-unit grid into 60 units, offset by 2. At 256 px the mark spans pixels 8 to
        // 248.
        p.scale(60 / 64.0, 60 / 64.0);
        draw_mark(p);
        p.end();
        const QString sub = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        // Creates hicolor/NxN/apps under dir before saving. Its result is not checked; a failure
        // shows up as a failed save.
        QDir(dir).mkpath(sub);
        // save runs before && ok, so every size is attempted.
        ok = save(img, QDir(dir).filePath(sub + QStringLiteral("/zelvo_tq_upload.png"))) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is created, so the tool runs without a display. QFont and text
    // drawing need a QGuiApplication to exist.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Wrong usage exits with 2, while failed writes exit with 1.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_DIR [PROGRAM_ICON_DIR]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    const struct {
        const char* name;
        void (*draw)(QPainter&);
    } icons[] = {
        {"radio", draw_radio},
        {"save", draw_save},
        {"load", draw_load},
        {"configurations", draw_configurations},
        {"settings", draw_settings},
        {"info-button", draw_info},
        {"text", draw_text},
        {"plus", draw_plus},
        {"lock", draw_lock},
        {"refresh", draw_refresh},
        {"location", draw_location},
        {"trash", draw_trash},
        {"reload", draw_reload},
        {"folder", draw_folder},
        {"send", draw_send},
        {"timetable", draw_timetable},
        {"warning", draw_warning},
        {"remove", draw_remove},
        {"edit", draw_edit},
        {"server", draw_server},
        {"user", draw_user},
        {"tqx", draw_tqx},
        {"search", draw_search},
        {"russia", draw_russia},
        {"united-kingdom", draw_united_kingdom},
    };
    // Every icon, the logo and the optional program icons are attempted even after a failure; ok
    // only records whether any write failed.
    bool ok = true;
    for (const auto& icon : icons)
        ok = render_icon(dir, QString::fromLatin1(icon.name), icon.draw) && ok;
    ok = render_logo(dir) && ok;
    if (argc == 3)
        ok = render_program_icon(QString::fromLocal8Bit(argv[2])) && ok;
    return ok ? 0 : 1;
}
