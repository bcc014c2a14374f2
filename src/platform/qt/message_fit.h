#pragma once

#include <QString>

class QFontMetrics;

namespace pelamira {

// Shortens what a message names so that its box fits on the screen, `width` being the widest line
// the box may take. A quoted name (「…」, "…" or “…”) longer than a line is cut in its middle, keeping
// its beginning and its end; a line longer than three lines' worth (a path on a line of its own,
// say) is cut in its middle as well. Shorter lines are left to wrap.
QString fitMessage(const QString& text, const QFontMetrics& metrics, int width);

} // namespace pelamira
