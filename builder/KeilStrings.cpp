/*
 * Keeps the numbered GBK texts in one constant table, which registration hands to the shared
 * string tables and lookup searches directly, so a lookup works before registration too.
 */
#include "builder/KeilStrings.h"

#include <mutex>

#include "platform/core/StringTable.h"
#include "platform/ui/UserInteraction.h"

namespace {

constexpr kiv::StringEntry kStrings[] = {
    // 项目文件非法，打开失败！
    {53018,
     "\xCF\xEE\xC4\xBF\xCE\xC4\xBC\xFE\xB7\xC7\xB7\xA8\xA3\xAC\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA1"},
};

} // namespace

void RegisterKivKeilStrings() {
    static std::once_flag once;
    std::call_once(once, [] {
        kiv::RegisterStringTable("KivKeil", kStrings);
        kiv::ui::AddMessageModule("KivKeil");
    });
}

const char* KivKeilString(unsigned id) {
    for (const kiv::StringEntry& e : kStrings)
        if (e.number == id) return e.text;
    // An unknown number gives an empty string, never null.
    return "";
}
