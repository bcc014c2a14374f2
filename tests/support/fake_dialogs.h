#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelamira::test {

// Scripted desktop: folder choices are taken from a queue (an empty queue cancels), messages and
// file manager calls are recorded. A hook may run while a message is "shown".
class FakeDialogs : public Dialogs {
public:
    std::deque<std::optional<std::string>> folderChoices;
    std::vector<std::string> initialFolders;
    std::vector<std::string> messages;
    std::vector<std::string> openedFolders;
    std::function<void(const std::string&)> onMessage;

    std::optional<std::string> chooseFolder(const std::string& initialFolder) override
    {
        initialFolders.push_back(initialFolder);
        if (folderChoices.empty())
            return std::nullopt;
        auto choice = folderChoices.front();
        folderChoices.pop_front();
        return choice;
    }

    void showMessage(const std::string& text) override
    {
        messages.push_back(text);
        if (onMessage)
            onMessage(text);
    }

    void openInFileManager(const std::string& folder) override { openedFolders.push_back(folder); }
};

} // namespace pelamira::test
