#pragma once

#include <optional>
#include <string>

namespace pelamira {

// What the program asks of the desktop: the folder dialog, the message box and the file manager.
// The window gets the real one; tests give it a scripted fake.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Runs the folder dialog on the initial folder; nullopt when the user cancels.
    virtual std::optional<std::string> chooseFolder(const std::string& initialFolder) = 0;
    // Modal box with the text and one OK button, no icon, titled "pelamira"; returns when closed.
    virtual void showMessage(const std::string& text) = 0;
    // Modal box with the question and the buttons Yes and No, titled "pelamira"; true for Yes.
    virtual bool askYesNo(const std::string& question) = 0;
    // Shows the folder in the desktop's file manager; true when something showed it.
    virtual bool openInFileManager(const std::string& folder) = 0;
    // Whether anything is there to show folders, found out at once (openInFileManager may take
    // seconds to start one, or to fail).
    virtual bool canShowFolders() = 0;
};

} // namespace pelamira
