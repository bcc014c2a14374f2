#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QLineEdit;

namespace pelamira {

// Return and Escape in a category name box end the typing there: Return keeps the new name,
// Escape puts back the name the box held when it was entered. Either way `done` then hands the
// keys back to where they were going before (the grid or a view), so the next digit ticks a
// photo instead of being typed into the name.
class NameBoxKeys : public QObject {
    Q_OBJECT
public:
    explicit NameBoxKeys(std::function<void()> done, QObject* parent = nullptr);

    void watch(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> done_;
    // The text of each box when it was entered.
    std::map<const QLineEdit*, QString> entered_;
};

} // namespace pelamira
