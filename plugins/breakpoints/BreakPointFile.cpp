/*
 * Turns the text of a breakpoint side file into display records. The profile parser splits it into
 * sections and entries, ParseBreakPointValue checks the leading fields, and the remaining text is
 * cut out of the raw value here. Nothing is written to the bit maps; the state stays 0 until the
 * caller sets it.
 */
#include "plugins/breakpoints/BreakPointFile.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "plugin-common/ModuleFunction.h"

#include <cstdio>

namespace kiv::haltlist {

std::vector<BreakPointRecord> ReadBreakPointFile(std::string_view text) {
    std::vector<BreakPointRecord> out;
    const PrivateProfile ini = PrivateProfile::Parse(text);
    for (const std::string& section : ini.Sections()) {
        for (const auto& [key, value] : ini.Entries(section)) {
            kiv::plugin::BreakPointValue v;
            if (!kiv::plugin::ParseBreakPointValue(value, v)) continue;
            BreakPointRecord r;
            r.path = section;
            r.key = key;
            r.line = key;
            if (key.size() > 5 && GbkEqualNoCase(std::string_view(key).substr(0, 5), "LINE "))
                r.line = kiv::plugin::Trim(std::string_view(key).substr(5));
            if (v.enabled) {
                r.bank = std::to_string(v.first);
                char hex[16];
                // Four digits are a minimum: 1FH becomes "001F". An address above FFFFH is still
                // shown, but its addressValue is -1, so it is not set in the maps.
                std::snprintf(hex, sizeof hex, "%04X", unsigned(v.second));
                r.address = hex;
                r.addressValue = v.second <= 0xFFFF ? int(v.second) : -1;
            }
            // The source text: what follows the fourth field.
            std::size_t pos = 0;
            // Each pass moves just behind the next comma. With fewer than four commas pos ends as
            // npos and rest stays empty.
            for (int commas = 0; commas < 4 && pos != std::string::npos; ++commas) {
                pos = value.find(',', pos);
                if (pos != std::string::npos) ++pos;
            }
            if (pos != std::string::npos) {
                std::string rest = kiv::plugin::Trim(std::string_view(value).substr(pos));
                // The size test keeps a single quote character from counting as both opening and
                // closing quote.
                if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                    rest = rest.substr(1, rest.size() - 2);
                r.rest = rest;
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

} // namespace kiv::haltlist
