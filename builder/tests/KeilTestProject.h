#pragma once
// A project model for the tests of the tool-side project data: a group with
// its project record filled from a project file path and an item attached.
#include <cstring>
#include <string>

#include "builder/KeilProjectItem.h"

namespace keiltest {

struct Project {
    CKivGroup group;
    CKeilProjectItem item;

    explicit Project(const std::string& projectFile) {
        group.SetDataBuff(300);
        SetProjectPathDefault(group.GetKivProject(), projectFile.c_str());
        item.SetKivGroup(&group);
        item.InitCtrl();
        item.InitGroups();
    }

    // Appends a file entry at the end of its group.
    KivItem& Add(std::uint8_t group, const std::string& path, std::uint8_t language) {
        KivItem e{};
        e.nCode = static_cast<std::uint8_t>(group + 0x10);
        KivCopyText(e.szPath, path);
        e.nImage = 5;
        e.nFileType = language;
        const int at = this->group.GetItemIndex(group) + this->group.GetItemChildCount(group) + 1;
        this->group.InsertItem(at, &e, 1);
        return *this->group.GetItem(at);
    }

    int Count(std::uint8_t g) { return group.GetItemChildCount(g); }
    KivItem& File(std::uint8_t g, int i) { return *group.GetItem(g, i); }
};

} // namespace keiltest
