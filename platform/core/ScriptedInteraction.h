#pragma once
// A user-interaction service for tests: answers from a queue and records every
// question. Install it with ScopedInteraction for the length of a test.
#include "platform/core/UserInteraction.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace kiv {

class ScriptedInteraction : public UserInteraction {
  public:
    enum class Kind { Message, OpenFiles, SaveFile, Folder, Colour };
    struct Request {
        Kind kind;
        std::string text;    // message text, or dialog title
        std::string caption; // message caption, or the initial folder of a dialog
        UINT style = 0;      // message style; for a colour dialog the starting colour
        FileDialogRequest file;
        bool multiSelect = false;
        bool answered = false; // false when the queue had no answer for it
    };

    // Answers are taken in order, each by the first request of its kind.
    void AnswerMessage(int id) { messages_.push_back(id); }
    void AnswerFiles(std::vector<std::string> paths) { files_.push_back(std::move(paths)); }
    void AnswerSave(std::string path) { saves_.push_back(std::move(path)); }
    void AnswerFolder(std::string path) { folders_.push_back(std::move(path)); }
    // A colour dialog confirmed with colour; CancelColour queues a cancel.
    void AnswerColour(COLORREF colour) { colours_.push_back(std::int64_t(colour)); }
    void CancelColour() { colours_.push_back(-1); }

    // With no answer queued a message box gives IDCANCEL (IDOK for MB_OK) and
    // a dialog is cancelled; the request is recorded with answered = false.
    int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT style) override;
    std::vector<std::string> OpenFiles(const FileDialogRequest& request, bool multiSelect) override;
    std::string SaveFile(const FileDialogRequest& request) override;
    std::string ChooseFolder(QWidget* owner, std::string_view title, std::string_view initialFolder) override;
    bool ChooseColour(QWidget* owner, COLORREF& colour) override;

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Request> Take() { return std::exchange(requests_, {}); }
    // The texts of the message boxes among requests (the dialogs left out).
    static std::vector<std::string> MessageTexts(const std::vector<Request>& requests) {
        std::vector<std::string> texts;
        for (const Request& r : requests)
            if (r.kind == Kind::Message) texts.push_back(r.text);
        return texts;
    }
    bool AllAnswersUsed() const {
        return messages_.empty() && files_.empty() && saves_.empty() && folders_.empty() && colours_.empty();
    }

  private:
    std::deque<int> messages_;
    std::deque<std::vector<std::string>> files_;
    std::deque<std::string> saves_;
    std::deque<std::string> folders_;
    std::deque<std::int64_t> colours_;
    std::vector<Request> requests_;
};

// Installs a service for the life of the object and restores the previous one.
class ScopedInteraction {
  public:
    explicit ScopedInteraction(UserInteraction& service) : previous_(SetInteraction(&service)) {}
    ~ScopedInteraction() { SetInteraction(previous_); }
    ScopedInteraction(const ScopedInteraction&) = delete;
    ScopedInteraction& operator=(const ScopedInteraction&) = delete;

  private:
    UserInteraction* previous_;
};

} // namespace kiv
