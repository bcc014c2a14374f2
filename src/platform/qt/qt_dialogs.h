/*
 * Carries out the Dialogs interface with Qt, using one stored widget as the parent of its boxes.
 */
#pragma once

#include "platform/dialogs.h"

class QWidget;

namespace pelamira {

// The desktop's own folder dialog, message box and file manager.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner = nullptr)
        : owner_(owner)
    {
    }
    void setOwner(QWidget* owner) { owner_ = owner; }

    std::optional<std::string> chooseFolder(const std::string& initialFolder) override;
    void showMessage(const std::string& text) override;
    bool askYesNo(const std::string& question) override;
    bool openInFileManager(const std::string& folder) override;
    bool canShowFolders() override;

private:
    // Not owned and may be null; a widget set here has to stay alive while dialogs can still be
    // opened.
    QWidget* owner_;
};

} // namespace pelamira
