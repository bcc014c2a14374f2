/*
 * Filters the events of watched name boxes: focus-in stores a box's text, Escape restores it, and
 * Return or Enter is delivered first; both then call done_.
 */
#include "app/name_box_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace pelamira {

NameBoxKeys::NameBoxKeys(std::function<void()> done, QObject* parent)
    : QObject(parent)
    , done_(std::move(done))
{
}

void NameBoxKeys::watch(QLineEdit* edit)
{
    edit->installEventFilter(this);
    entered_[edit] = edit->text();
    // The pointer serves only as a map key here, since the line edit is already being destroyed.
    connect(edit, &QObject::destroyed, this, [this, edit] { entered_.erase(edit); });
}

bool NameBoxKeys::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        entered_[edit] = edit->text();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, so that one is ignored; other modified keys pass
    // through.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The box reports the finished name (returnPressed, editingFinished) before the keys go.
        edit->event(event);
        break;
    case Qt::Key_Escape:
        if (!edit->isReadOnly() && edit->text() != entered_[edit])
            edit->setText(entered_[edit]);
        edit->setCursorPosition(0);
        break;
    default:
        return false;
    }
    if (done_)
        done_();
    // Stops normal delivery; otherwise the box would handle Return twice.
    return true;
}

} // namespace pelamira
