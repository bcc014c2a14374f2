#pragma once

#include <QFrame>

namespace pelamira {

// A panel with a double one-pixel bevel: raised outside, lowered inside.
class BevelPanel : public QFrame {
public:
    explicit BevelPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelamira
