/*
 * Shortens the lines of a message that are too wide, measuring in the pixels of the given font.
 * Each line is fitted alone: long quoted names are cut first, and the line as a whole only if it
 * is still too long, so the wording around a name survives where possible.
 */
#include "platform/qt/message_fit.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace pelamira {

namespace {

// A line wraps in the box; past this many lines' worth, it is shortened instead.
constexpr int kLinesPerLine = 3;

QString fitQuoted(QString line, const QFontMetrics& metrics, int width)
{
    static const std::pair<QString, QString> quotes[] = {
        { QStringLiteral("「"), QStringLiteral("」") },
        { QStringLiteral("\""), QStringLiteral("\"") },
        { QStringLiteral("“"), QStringLiteral("”") },
    };
    for (const auto& [open, close] : quotes) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = line.indexOf(open, from);
            if (start < 0)
                break;
            const qsizetype end = line.indexOf(close, start + open.size());
            // An opening mark without its partner is left alone, and the search goes on with the
            // next kind of quote.
            if (end < 0)
                break;
            const qsizetype inside = start + open.size();
            const QString name = line.mid(inside, end - inside);
            QString shown = name;
            if (metrics.horizontalAdvance(name) > width)
                shown = metrics.elidedText(name, Qt::ElideMiddle, width);
            line.replace(inside, name.size(), shown);
            // Continues behind the closing mark, counted from the shortened name. With plain
            // quotes, whose two marks are the same, the closing one would otherwise open a false
            // name: in "a" and "b", the text between them.
            from = inside + shown.size() + close.size();
        }
    }
    return line;
}

} // namespace

QString fitMessage(const QString& text, const QFontMetrics& metrics, int width)
{
    width = std::max(width, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) <= width)
            continue;
        line = fitQuoted(line, metrics, width);
        // At a width of 400, a line of up to 1200 is left to wrap, and a longer one is cut to
        // 1200.
        if (metrics.horizontalAdvance(line) > kLinesPerLine * width)
            line = metrics.elidedText(line, Qt::ElideMiddle, kLinesPerLine * width);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace pelamira
