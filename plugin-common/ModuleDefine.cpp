/*
 * Binds each word test to its own keyword table, so that plug-ins need not name the tables
 * themselves.
 */
#include "plugin-common/ModuleDefine.h"

#include "platform/core/Keywords.h"

namespace kiv::plugin {

bool IsAsmWord(std::string_view text) {
    return kiv::IsKeywordOf(kiv::kAsmKeywords, text);
}
bool IsCWord(std::string_view text) {
    return kiv::IsKeywordOf(kiv::kCKeywords, text);
}
bool IsPreprocessorWord(std::string_view text) {
    return kiv::IsKeywordOf(kiv::kPreprocessorKeywords, text);
}

} // namespace kiv::plugin
