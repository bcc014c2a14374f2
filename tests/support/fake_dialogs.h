#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelamira::test {

// Scripted desktop: folder choices and answers to questions are taken from queues (an empty queue
// cancels, or answers No), messages, questions and file manager calls are recorded. A hook may run
// while a message is "shown".
class FakeDialogs : public Dialogs {
public:
    std::deque<std::optional<std::string>> folderChoices;
    std::vector<std::string> initialFolders;
    std::vector<std::string> messages;
    std::vector<std::string> openedFolders;
    bool showsFolders = true; // what openInFileManager answers
    bool foldersCanShow = true; // what canShowFolders answers
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::function<void(const std::string&)> onMessage;
    // Runs while a question waits for its answer, as the event loop of a modal box does.
    std::function<void(const std::string&)> onQuestion;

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

    bool askYesNo(const std::string& question) override
    {
        questions.push_back(question);
        if (onQuestion)
            onQuestion(question);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool canShowFolders() override { return foldersCanShow; }

    bool openInFileManager(const std::string& folder) override
    {
        openedFolders.push_back(folder);
        return showsFolders;
    }
};

} // namespace pelamira::test
