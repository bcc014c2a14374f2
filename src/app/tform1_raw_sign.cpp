/*
 * Draws a small label on a grid cell whose shot has raw files, naming their extensions. The text
 * is built from the shot, measured to size the rectangle, then painted into it; measuring and
 * painting must use the same font or the text would not fit its background.
 */
#include "app/tform1.h"

#include "platform/paths.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace pelamira {

namespace {

// Below the caption's line (as the sharpest frame's star, on the other side).
constexpr int kCaptionLine = 26;

QFont rawSignFont(QFont font)
{
    font.setPointSize(8);
    font.setBold(true);
    return font;
}

// The folder part is cut off first, so a dot in a folder's name is not taken for an extension:
// "trip.2/a.cr3" gives "CR3" and "trip.2/a" gives an empty string. Only ASCII letters are raised;
// the other bytes of a UTF-8 name stay as they are.
std::string upperExtension(const std::string& path)
{
    const std::string name = afterLastSeparator(path);
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension;
}

} // namespace

QString TForm1::rawSignText(const Shot& shot)
{
    if (shot.raws.empty())
        return {};
    std::string text = "RAW";
    std::string previous;
    // Equal extensions that stand next to each other are named once: a.cr3, b.cr3 and a.dng give
    // "RAW CR3+DNG".
    for (std::size_t i = 0; i < shot.raws.size(); ++i) {
        const std::string extension = upperExtension(shot.raws[i]);
        if (extension == previous)
            continue;
        text += (i == 0 ? " " : "+") + extension;
        previous = extension;
    }
    return QString::fromStdString(text);
}

QRect TForm1::rawSignRect(const QRect& cell, const QString& text)
{
    const QFontMetrics metrics(rawSignFont(QFont()));
    // The text gets 4 pixels of room on either side and 1 above and below.
    return QRect(cell.left() + 6, cell.top() + kCaptionLine, metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
}

void TForm1::drawRawSign(long long photo, const QRect& cell, QPainter& canvas)
{
    const ShotTable& shots = session_->shots();
    // A photo without an entry in the shot table gets no sign.
    if (photo < 0 || static_cast<std::size_t>(photo) >= shots.size())
        return;
    const QString text = rawSignText(shots[static_cast<std::size_t>(photo)]);
    if (text.isEmpty())
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setFont(rawSignFont(QFont()));
    // A sign too wide for a narrow cell is cut 2 pixels short of the cell's right edge, so it
    // cannot run into the neighbouring cell.
    const QRect sign = rawSignRect(cell, text).intersected(cell.adjusted(0, 0, -2, 0));
    QPainterPath pill;
    pill.addRoundedRect(QRectF(sign), 3, 3);
    canvas.fillPath(pill, rawSignColour());
    canvas.setPen(Qt::white);
    canvas.drawText(sign, Qt::AlignCenter, text);
    canvas.restore();
}

} // namespace pelamira
