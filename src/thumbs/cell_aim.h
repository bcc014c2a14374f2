#pragma once

#include "thumbs/picture_key.h"

#include <QSize>

#include <mutex>
#include <utility>

namespace pelamira {

// The cell a thumbnail's job makes its picture for, and in which form. The loader changes it while
// the job runs when the cells change meanwhile (a window maximised right after it opened its
// folder), so that a decode already under way is stretched once, for the cells as they are when it
// ends. Shared by the loader's thread and the job's.
class CellAim {
public:
    CellAim(QSize cell, PictureFit fit)
        : cell_(cell)
        , fit_(fit)
    {
    }
    void set(QSize cell, PictureFit fit)
    {
        std::lock_guard lock(mutex_);
        cell_ = cell;
        fit_ = fit;
    }
    std::pair<QSize, PictureFit> get() const
    {
        std::lock_guard lock(mutex_);
        return { cell_, fit_ };
    }

private:
    mutable std::mutex mutex_;
    QSize cell_;
    PictureFit fit_;
};

} // namespace pelamira
