/*
 * Answers message boxes and dialogs from queues filled beforehand, one queue per kind of question,
 * and shows nothing on screen. Each call builds a Request from its arguments, takes the front
 * entry of its own queue if there is one, and appends the record to requests_. All kinds share
 * that list, so it keeps the order in which questions came, whatever their kind.
 */
#include "platform/core/ScriptedInteraction.h"

namespace kiv {

int ScriptedInteraction::MessageBox(QWidget*, std::string_view text, std::string_view caption, UINT style) {
    Request r{Kind::Message, std::string(text), std::string(caption), style};
    // The mask drops the icon bits, so MB_OK | MB_ICONERROR still counts as MB_OK.
    int answer = (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    if (!messages_.empty()) {
        answer = messages_.front();
        messages_.pop_front();
        r.answered = true;
    }
    requests_.push_back(std::move(r));
    return answer;
}

std::vector<std::string> ScriptedInteraction::OpenFiles(const FileDialogRequest& request, bool multiSelect) {
    Request r{Kind::OpenFiles, request.title, request.initialFolder, 0, request, multiSelect};
    std::vector<std::string> answer;
    if (!files_.empty()) {
        answer = std::move(files_.front());
        files_.pop_front();
        r.answered = true;
    }
    requests_.push_back(std::move(r));
    return answer;
}

std::string ScriptedInteraction::SaveFile(const FileDialogRequest& request) {
    Request r{Kind::SaveFile, request.title, request.initialFolder, 0, request};
    std::string answer;
    if (!saves_.empty()) {
        answer = std::move(saves_.front());
        saves_.pop_front();
        r.answered = true;
    }
    requests_.push_back(std::move(r));
    return answer;
}

std::string ScriptedInteraction::ChooseFolder(QWidget*, std::string_view title,
                                              std::string_view initialFolder) {
    Request r{Kind::Folder, std::string(title), std::string(initialFolder)};
    std::string answer;
    if (!folders_.empty()) {
        answer = std::move(folders_.front());
        folders_.pop_front();
        r.answered = true;
    }
    requests_.push_back(std::move(r));
    return answer;
}

bool ScriptedInteraction::ChooseColour(QWidget*, COLORREF& colour) {
    Request r{Kind::Colour, {}, {}, colour};
    bool ok = false;
    if (!colours_.empty()) {
        r.answered = true;
        // A queued -1 leaves colour untouched and returns false, yet the request counts as
        // answered. The 64-bit entries keep a cancel apart from any 32-bit colour.
        if (colours_.front() >= 0) {
            colour = COLORREF(colours_.front());
            ok = true;
        }
        colours_.pop_front();
    }
    requests_.push_back(std::move(r));
    return ok;
}

} // namespace kiv
